// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import androidx.annotation.NonNull;
import java.util.Arrays;

/**
 * A reading the caller keeps and {@link Kesp#read(MutableKespReading)} fills again on each call,
 * so that a caller reading every frame allocates nothing. Its getters mean what {@link
 * KespReading}'s do.
 *
 * <p>Not safe for use from several threads at once, as any plain mutable object: keep one per
 * thread, or hand {@link #toReading()}'s immutable copy to other threads.
 */
public final class MutableKespReading {
  // The reading's fields in the order libkesp_jni.so writes them.
  static final int STATUS = 0;
  static final int ENTRY = 1;
  static final int ERROR = 2;
  static final int TEMPERATURE = 3;
  static final int LIMIT = 4;
  static final int HEADROOM = 5;
  static final int SCORE = 6;
  static final int TIME = 7;
  static final int SOURCE = 8;
  static final int PLATFORM_STATUS = 9;
  // The platform's headroom, a double, by its bits.
  static final int PLATFORM_HEADROOM = 10;
  static final int FIELDS = 11;

  // KespStatus.NOT_LOADED's ordinal and KESP_PLATFORM_STATUS_NONE, the C library's values.
  private static final int NOT_LOADED = 9;
  static final int NO_PLATFORM_STATUS = -2;

  final long[] fields = new long[FIELDS];

  /**
   * A reading that holds no reading yet: status {@link KespStatus#NOT_LOADED}, every number 0,
   * until the first {@link Kesp#read(MutableKespReading)}.
   */
  public MutableKespReading() {
    notLoaded(fields, 0);
  }

  /** A reading of no source: NOT_LOADED, or the status given, at `timeNanos`. */
  static void notLoaded(long[] fields, long timeNanos) {
    none(fields, NOT_LOADED, timeNanos);
  }

  static void none(long[] fields, int status, long timeNanos) {
    Arrays.fill(fields, 0);
    fields[STATUS] = status;
    fields[TIME] = timeNanos;
    fields[PLATFORM_STATUS] = NO_PLATFORM_STATUS;
    fields[PLATFORM_HEADROOM] = Double.doubleToRawLongBits(Double.NaN);
  }

  /**
   * Reads both entries into `fields`: the native library's reading, or a NOT_LOADED one stamped
   * with the same clock when the library is not loaded. Never throws, and touches no other class
   * of the library's when the library is not loaded.
   */
  static void read(long[] fields) {
    try {
      if (Kesp.loadError() == null) {
        Kesp.nativeRead(fields);
        return;
      }
    } catch (Throwable e) {
      // An Error of the VM on the way (a call made with the stack nearly exhausted): no reading
      // this time, and nothing kept.
    }
    notLoaded(fields, System.nanoTime());
  }

  /** See {@link KespReading#status()}. */
  public @NonNull KespStatus status() {
    return KespStatus.of(fields[STATUS]);
  }

  /** See {@link KespReading#entry()}. */
  public @NonNull KespEntry entry() {
    return KespEntry.of(fields[ENTRY]);
  }

  /** See {@link KespReading#error()}. */
  public int error() {
    return (int) fields[ERROR];
  }

  /** See {@link KespReading#temperature()}. */
  public int temperature() {
    return (int) fields[TEMPERATURE];
  }

  /** See {@link KespReading#limit()}. */
  public int limit() {
    return (int) fields[LIMIT];
  }

  /** See {@link KespReading#headroom()}. */
  public int headroom() {
    return (int) fields[HEADROOM];
  }

  /** See {@link KespReading#score()}. */
  public int score() {
    return (int) fields[SCORE];
  }

  /** See {@link KespReading#timeNanos()}. */
  public long timeNanos() {
    return fields[TIME];
  }

  /** See {@link KespReading#source()}. */
  public @NonNull KespSource source() {
    return KespSource.of(fields[SOURCE]);
  }

  /** See {@link KespReading#platformStatus()}. */
  public int platformStatus() {
    return (int) fields[PLATFORM_STATUS];
  }

  /** See {@link KespReading#platformHeadroom()}. */
  public double platformHeadroom() {
    return Double.longBitsToDouble(fields[PLATFORM_HEADROOM]);
  }

  /** An immutable copy of this reading as it is now. */
  public @NonNull KespReading toReading() {
    return new KespReading(fields);
  }

  @Override
  public @NonNull String toString() {
    return KespReading.describe(fields);
  }
}
