// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import androidx.annotation.NonNull;
import androidx.annotation.Nullable;
import java.io.Closeable;

/**
 * Readings on the app's own system trace: the score, the status, the source, the temperature, the
 * headroom and, with a trend, the seconds left, each a counter track of the app's process beside
 * its frames, while a system trace records the app (API 29 and later; docs/trace.md names the
 * tracks and the trace config). {@link Kesp#trace()} opens one; share it between threads, and
 * close it when done. While the trace is off, a reading traced costs a memory read and writes
 * nothing. Nothing throws.
 */
public final class KespTrace implements Closeable {
  /** What {@link #reading} did: kesp_trace_reading()'s answer, by ordinal. */
  public enum Status {
    /** The reading's counters were written. */
    WRITTEN,
    /** No system trace records the app: nothing written. */
    OFF,
    /** The platform has no trace counters (below API 29): nothing written. */
    UNSUPPORTED,
    /** A closed trace, or a null reading: nothing written. */
    INVALID,
    /** The native library is not loaded: nothing written. */
    NOT_LOADED;

    private static final Status[] VALUES = values();

    // A later library's value that this class does not know wrote nothing it can name.
    static @NonNull Status of(int code) {
      return code >= 0 && code < VALUES.length ? VALUES[code] : OFF;
    }
  }

  // What the native side takes for the trend: none (the counters without the seconds left), or
  // the C library's RISING, or any other status, which has no seconds left.
  private static final int NO_TREND = -1;
  private static final int RISING = 0;
  private static final int NOT_RISING = 1;

  // The native state's address; 0 once closed or when none could be had.
  private long handle;
  private final boolean supported;

  private KespTrace(long handle) {
    this.handle = handle;
    this.supported = handle != 0 && Kesp.nativeTraceSupported(handle);
  }

  static @NonNull KespTrace open() {
    if (Kesp.loadError() != null) {
      return new KespTrace(0);
    }
    try {
      return new KespTrace(Kesp.nativeTraceOpen());
    } catch (Throwable e) {
      return new KespTrace(0); // an Error of the VM on the way: a trace that writes nothing
    }
  }

  /** Whether this device has trace counters at all (API 29 and later), asked once at open. */
  public boolean isSupported() {
    return supported;
  }

  /**
   * Puts the reading, and where {@code trend} is not null its seconds left, on the counters while
   * a system trace records the app. Never throws.
   */
  public synchronized @NonNull Status reading(
      @Nullable KespReading reading, @Nullable KespTrend trend) {
    if (Kesp.loadError() != null) {
      return Status.NOT_LOADED;
    }
    if (handle == 0 || reading == null) {
      return Status.INVALID;
    }
    try {
      return Status.of(
          Kesp.nativeTraceReading(
              handle,
              reading.statusCode(),
              reading.score(),
              reading.sourceCode(),
              reading.temperature(),
              reading.headroom(),
              trend == null
                  ? NO_TREND
                  : trend.status() == KespTrendStatus.RISING ? RISING : NOT_RISING,
              trend == null ? Double.POSITIVE_INFINITY : trend.secondsLeft()));
    } catch (Throwable e) {
      return Status.INVALID; // an Error of the VM on the way: nothing written
    }
  }

  // The native state for a native call of this package that traces on it (a watcher's tick),
  // made while the caller holds this object's lock; 0 when closed.
  long handle() {
    return handle;
  }

  /** Releases the native state; a reading traced after it is {@link Status#INVALID}. */
  @Override
  public synchronized void close() {
    if (handle != 0) {
      Kesp.nativeTraceClose(handle);
      handle = 0;
    }
  }

  @Override
  public synchronized @NonNull String toString() {
    return "KespTrace supported=" + supported + (handle == 0 ? " closed" : "");
  }
}
