// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import androidx.annotation.NonNull;

/**
 * Where the temperature is going: fed successive readings, it gives the temperature's rate of
 * change and, while the temperature rises towards the limit, the estimated seconds until it
 * reaches the limit in force. {@link Kesp#trend()} makes one.
 *
 * <p>The estimate is the native library's, the one every binding of it uses; this object owns its
 * fixed-size state in a Java array, so there is nothing to free. Feed it every reading you take,
 * at any rate from about one a second up, regular or not. Its methods never throw, allocate
 * nothing and are synchronized on the trend: share one between threads only if every feed of it
 * is in the order of the readings' times.
 */
public final class KespTrend {
  // Where the results lie in the native state, as 64-bit words: rate and seconds_left, which
  // libkesp_jni.so checks at its build.
  private static final int RATE = 1;
  private static final int SECONDS_LEFT = 2;

  /** The native state, or null when the native library is not loaded. */
  private final long[] state;

  private KespTrendStatus status;

  KespTrend() {
    if (Kesp.loadError() == null) {
      state = new long[Kesp.nativeTrendWords()];
      status = KespTrendStatus.of(Kesp.nativeTrendInit(state));
    } else {
      state = null;
      status = KespTrendStatus.NOT_LOADED;
    }
  }

  /**
   * Takes a reading: a {@link KespStatus#READING} is a sample; any other status is not taken and
   * gives {@link KespTrendStatus#NO_READING}. Returns the new status. Never throws but for a null
   * reading: should an Error of the VM strike on the way, the sample is not taken and the call
   * gives NO_READING.
   *
   * @throws NullPointerException if {@code reading} is null
   */
  public @NonNull KespTrendStatus add(@NonNull KespReading reading) {
    return add(
        reading.status(),
        reading.temperature(),
        reading.limit(),
        reading.timeNanos(),
        reading.sourceCode());
  }

  /**
   * {@link #add(KespReading)} for a reading the caller keeps.
   *
   * @throws NullPointerException if {@code reading} is null
   */
  public @NonNull KespTrendStatus add(@NonNull MutableKespReading reading) {
    return add(
        reading.status(),
        reading.temperature(),
        reading.limit(),
        reading.timeNanos(),
        (int) reading.fields[MutableKespReading.SOURCE]);
  }

  /**
   * Takes a sample of the caller's own: the temperature and the limit in force, in the driver's
   * unit, at {@code timeNanos} on the clock of {@link KespReading#timeNanos()}, after the previous
   * sample's time. A negative temperature or limit is no reading. Returns the new status.
   */
  public @NonNull KespTrendStatus add(int temperature, int limit, long timeNanos) {
    return add(KespStatus.READING, temperature, limit, timeNanos, 0);
  }

  // `source` is the C library's value, 0 (none said) for the caller's own sample: a reading of
  // another source than the last is on another scale, and the native trend starts afresh from it.
  private synchronized KespTrendStatus add(
      KespStatus readingStatus, int temperature, int limit, long timeNanos, int source) {
    if (state == null) {
      return status;
    }
    try {
      status =
          KespTrendStatus.of(
              Kesp.nativeTrendAdd(
                  state,
                  readingStatus == KespStatus.READING,
                  temperature,
                  limit,
                  timeNanos,
                  source));
      return status;
    } catch (Throwable e) {
      // An Error of the VM on the way (a call made with the stack nearly exhausted): nothing was
      // taken, and the trend is as it was.
      return KespTrendStatus.NO_READING;
    }
  }

  /** Forgets every sample, as a new trend: the status becomes TOO_FEW (NOT_LOADED without the library). */
  public synchronized void reset() {
    if (state != null) {
      status = KespTrendStatus.of(Kesp.nativeTrendInit(state));
    }
  }

  /** The status after the last sample: TOO_FEW before the first, NOT_LOADED without the library. */
  public synchronized @NonNull KespTrendStatus status() {
    return status;
  }

  /**
   * The temperature's rate of change in driver units per second (millidegrees Celsius per second
   * on the devices the library targets), for RISING, FLAT, FALLING, NOISY and LEVELLING; else 0.
   */
  public synchronized double rate() {
    return state == null ? 0 : Double.longBitsToDouble(state[RATE]);
  }

  /**
   * For RISING, the estimated seconds until the temperature reaches the latest sample's limit (0
   * when it is already there): the headroom over the rate or, where the readings bend towards a
   * plateau past the limit, the time the curve takes to reach it; a limit that drops shortens it
   * at once. {@link Double#POSITIVE_INFINITY} for every other status, NOISY included (which a
   * status of a later library reads as).
   */
  public synchronized double secondsLeft() {
    return state == null || status == KespTrendStatus.NOISY
        ? Double.POSITIVE_INFINITY
        : Double.longBitsToDouble(state[SECONDS_LEFT]);
  }

  @Override
  public synchronized @NonNull String toString() {
    return status + " rate=" + rate() + " secondsLeft=" + secondsLeft();
  }
}
