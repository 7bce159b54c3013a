package dev.kesp;

import java.util.Objects;
import java.util.concurrent.Executor;
import java.util.concurrent.TimeUnit;

/**
 * The CPU's thermal headroom, from the SoC's thermal driver, for Kotlin and Java.
 *
 * <p>Every method reads the driver fresh on each call, keeps no state and takes no locks: call
 * them from any thread, as often as every frame. None of them throws: where the native library
 * cannot be loaded (an ABI the app does not ship, a library left out of the APK), {@link
 * #isAvailable()} is false, {@link #score()} is 0 and {@link #scoreOrNull()} is null on every
 * call, and {@link #loadError()} says why.
 *
 * <p>{@link #read()} gives the reading with its reason and {@link #trend()} where the temperature
 * is going, with the same guarantees. The watchers of {@link #watch(Executor, long, long,
 * KespWatcher.Listener)} are the exception: they are read on one thread of the library, which runs
 * only while a watcher is open, and bad arguments to it throw.
 */
public final class Kesp {
  /** What the native side returns from {@link #nativeScoreOrNone()} when there is no reading. */
  private static final int NO_READING = Integer.MIN_VALUE;

  private Kesp() {}

  /**
   * Loads libkesp_jni.so on the first use of any method, once. The outcome is kept rather than
   * thrown: an app's standard error goes nowhere, and a throwing static initializer would leave
   * the class unusable for good.
   */
  private static final class Library {
    static final Throwable LOAD_ERROR = load();

    private Library() {}

    private static Throwable load() {
      try {
        System.loadLibrary("kesp_jni");
        return null;
      } catch (Throwable e) {
        // UnsatisfiedLinkError for a missing library or a wrong ABI, a LinkageError from
        // JNI_OnLoad for a class it cannot register with, SecurityException where loading is
        // refused: whichever it is, the class answers "no reading" from then on.
        return e;
      }
    }
  }

  /**
   * The thermal headroom score, from -2 (well above the thermal limit) to 9 (far below it);
   * higher means more headroom.
   *
   * <p>0 is also what every failure gives, and an entry that cannot be opened also writes a line
   * to standard error; use {@link #isAvailable()} once at start-up, or {@link #scoreOrNull()},
   * to tell the two apart. 0, silently, when the native library is not loaded.
   */
  public static int score() {
    return Library.LOAD_ERROR == null ? nativeScore() : 0;
  }

  /**
   * The score as {@link #score()} gives it, or null where there is no reading: an entry that
   * cannot be opened, or one that holds no valid reading, or no native library. Reads the
   * entries and writes the same diagnostic as {@link #score()}.
   */
  public static Integer scoreOrNull() {
    if (Library.LOAD_ERROR != null) {
      return null;
    }
    final int score = nativeScoreOrNone();
    return score == NO_READING ? null : Integer.valueOf(score);
  }

  /**
   * Whether this process can open both of the driver's entries for reading right now: false on
   * a device without the driver, where the app's security policy refuses them, or when the
   * native library is not loaded. Writes nothing and leaves no file open.
   */
  public static boolean isAvailable() {
    return Library.LOAD_ERROR == null && nativeIsAvailable();
  }

  /**
   * Why the native library could not be loaded (the error that loading it threw), or null when
   * it is loaded. Loading happens once, on the first use of any method of this class.
   */
  public static Throwable loadError() {
    return Library.LOAD_ERROR;
  }

  /**
   * A reading of both entries, with why there is none when there is not: never null, never
   * throws. Without the native library its status is {@link KespStatus#NOT_LOADED}. Writes no
   * diagnostic.
   */
  public static KespReading read() {
    final long[] fields = new long[MutableKespReading.FIELDS];
    MutableKespReading.read(fields);
    return new KespReading(fields);
  }

  /**
   * {@link #read()} into a reading the caller keeps, allocating nothing; returns {@code into}.
   *
   * @throws NullPointerException if {@code into} is null
   */
  public static MutableKespReading read(MutableKespReading into) {
    MutableKespReading.read(into.fields);
    return into;
  }

  /** A new, empty trend, to feed with readings. Never throws. */
  public static KespTrend trend() {
    return new KespTrend();
  }

  /**
   * {@link #watch(Executor, long, long, KespWatcher.Listener)} with a rise dwell time of {@link
   * KespWatcher#DEFAULT_RISE_DWELL_MILLIS}.
   */
  public static KespWatcher watch(
      Executor executor, long periodMillis, KespWatcher.Listener listener) {
    return watch(executor, periodMillis, KespWatcher.DEFAULT_RISE_DWELL_MILLIS, listener);
  }

  /**
   * Starts watching: a reading every {@code periodMillis}, the first at once, and a report to
   * {@code listener}, run on {@code executor}, when the score drops, when a higher score has held
   * for {@code riseDwellMillis}, and when the status changes (see {@link KespWatcher}). Close the
   * watcher to stop it.
   *
   * @throws NullPointerException if {@code executor} or {@code listener} is null
   * @throws IllegalArgumentException if {@code periodMillis} is not above 0 or {@code
   *     riseDwellMillis} is below 0
   */
  public static KespWatcher watch(
      Executor executor, long periodMillis, long riseDwellMillis, KespWatcher.Listener listener) {
    Objects.requireNonNull(executor, "executor");
    Objects.requireNonNull(listener, "listener");
    if (periodMillis <= 0) {
      throw new IllegalArgumentException("periodMillis must be above 0: " + periodMillis);
    }
    if (riseDwellMillis < 0) {
      throw new IllegalArgumentException("riseDwellMillis must not be below 0: " + riseDwellMillis);
    }
    final KespWatcher watcher =
        new KespWatcher(
            executor,
            TimeUnit.MILLISECONDS.toNanos(periodMillis),
            TimeUnit.MILLISECONDS.toNanos(riseDwellMillis),
            listener);
    WatchThread.add(watcher);
    return watcher;
  }

  private static native int nativeScore();

  private static native int nativeScoreOrNone();

  private static native boolean nativeIsAvailable();

  // The reading's fields, in MutableKespReading's order.
  static native void nativeRead(long[] fields);

  // The trend's native state: its size in 64-bit words, and the calls on it, which return the
  // trend's status as the C library gives it.
  static native int nativeTrendWords();

  static native int nativeTrendInit(long[] state);

  static native int nativeTrendAdd(
      long[] state, int readingStatus, int temperature, int limit, long timeNanos);
}
