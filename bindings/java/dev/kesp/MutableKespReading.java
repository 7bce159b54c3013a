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
  static final int FIELDS = 8;

  // KespStatus.NOT_LOADED's ordinal, the C library's value.
  private static final int NOT_LOADED = 9;

  final long[] fields = new long[FIELDS];

  /**
   * A reading that holds no reading yet: status {@link KespStatus#NOT_LOADED}, every number 0,
   * until the first {@link Kesp#read(MutableKespReading)}.
   */
  public MutableKespReading() {
    fields[STATUS] = NOT_LOADED;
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
    Arrays.fill(fields, 0);
    fields[STATUS] = NOT_LOADED;
    fields[TIME] = System.nanoTime();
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

  /** An immutable copy of this reading as it is now. */
  public @NonNull KespReading toReading() {
    return new KespReading(fields);
  }

  @Override
  public @NonNull String toString() {
    return KespReading.describe(
        status(), entry(), error(), temperature(), limit(), headroom(), score(), timeNanos());
  }
}
