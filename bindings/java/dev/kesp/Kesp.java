// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import android.content.Context;
import androidx.annotation.NonNull;
import androidx.annotation.Nullable;
import java.util.Objects;
import java.util.concurrent.Executor;

/**
 * The CPU's thermal headroom, from the SoC's thermal driver, for Kotlin and Java; and with {@link
 * #sources(Context)}, the platform's thermal headroom where the driver is absent.
 *
 * <p>Every method reads the driver fresh on each call, keeps no state of the driver and takes no
 * locks: call them from any thread, as often as every frame. None of them throws: where the native
 * library cannot be loaded (an ABI the app does not ship, a library left out of the APK), {@link
 * #isAvailable()} is false, {@link #score()} is 0 and {@link #scoreOrNull()} is null on every
 * call, and {@link #loadError()} says why.
 *
 * <p>{@link #read()} gives the reading with its reason and {@link #trend()} where the temperature
 * is going, with the same guarantees. The watchers of {@link #watch(Executor, long, long,
 * KespWatcher.Listener)} are the exception: they are read on one thread of the library, which runs
 * while a watcher is open and a short while after, and bad arguments to it throw.
 */
public final class Kesp {
  /** What the native side returns from {@link #nativeScoreOrNone()} when there is no reading. */
  private static final int NO_READING = Integer.MIN_VALUE;

  // The outcome of loading libkesp_jni.so, which the first call of any method attempts. These are
  // plain fields, not a static initializer: an Error thrown through an initializer (a
  // StackOverflowError of a first call made deep in a stack) would leave the class unusable for
  // the rest of the process, and this class has no initializer at all.

  /** True once the library is loaded, for good. */
  private static volatile boolean loaded;

  /**
   * What loading threw when the library cannot be loaded in this process, for good: a
   * LinkageError (UnsatisfiedLinkError for a missing library or a wrong ABI, the error of
   * JNI_OnLoad for a class it cannot register with) or a SecurityException. Null otherwise.
   */
  private static volatile Throwable loadFailure;

  private Kesp() {}

  /**
   * Null when libkesp_jni.so is loaded, loading it first if no call has yet; otherwise why it is
   * not. Anything else that loading throws (an Error of the VM, such as StackOverflowError or
   * OutOfMemoryError) passes through to the caller and is not kept, so the next call loads again.
   */
  private static Throwable library() {
    if (loaded) {
      return null;
    }
    final Throwable failure = loadFailure;
    if (failure != null) {
      return failure;
    }
    try {
      System.loadLibrary("kesp_jni");
    } catch (LinkageError e) {
      return keep(e);
    } catch (SecurityException e) {
      // Two handlers rather than one for both: the one frame type of a multi-catch, the two
      // types' common superclass, is what a shrinker without the JDK's classes gets wrong.
      return keep(e);
    }
    loaded = true;
    return null;
  }

  private static Throwable keep(Throwable failure) {
    loadFailure = failure;
    return failure;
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
    try {
      return library() == null ? nativeScore() : 0;
    } catch (Throwable e) {
      // An Error of the VM on the way (a call made with the stack nearly exhausted): no reading
      // this time, and nothing kept.
      return 0;
    }
  }

  /**
   * The score as {@link #score()} gives it, or null where there is no reading: an entry that
   * cannot be opened, or one that holds no valid reading, or no native library. Reads the
   * entries and writes the same diagnostic as {@link #score()}.
   */
  public static @Nullable Integer scoreOrNull() {
    try {
      if (library() != null) {
        return null;
      }
      final int score = nativeScoreOrNone();
      return score == NO_READING ? null : Integer.valueOf(score);
    } catch (Throwable e) {
      return null;
    }
  }

  /**
   * Whether kesp answers at all on this device: true where a {@link #sources(Context)} reading
   * would come from some source now, the thermal driver or the platform's thermal API (API 30 and
   * later); false on a device with neither, or when the native library is not loaded. {@link
   * #availableSource()} says which. May load libandroid.so and make binder calls: ask it once, at
   * start-up. Writes nothing and leaves no file open.
   */
  public static boolean isAvailable() {
    try {
      return library() == null && nativeAvailable() != 0;
    } catch (Throwable e) {
      return false;
    }
  }

  /**
   * The source {@link #isAvailable()} found, {@link KespSource#NONE} where it is false. The
   * platform's headroom is told only from API 31, where the NDK has it; on API 30 this says
   * {@link KespSource#PLATFORM_STATUS}, which a {@link #sources(Context)} reading given a Context
   * improves on with PowerManager's headroom.
   */
  public static @NonNull KespSource availableSource() {
    try {
      return library() == null ? KespSource.of(nativeAvailable()) : KespSource.NONE;
    } catch (Throwable e) {
      return KespSource.NONE;
    }
  }

  /**
   * Readings from whichever source answers (see {@link KespSources}): the driver, else the
   * platform's thermal API; on API 30, where the NDK has no headroom call, {@code context}'s
   * PowerManager gives the headroom, and without a Context the platform's status alone does.
   * Never throws; without the native library every reading is {@link KespStatus#NOT_LOADED}.
   */
  public static @NonNull KespSources sources(@Nullable Context context) {
    return new KespSources(KespSources.DRIVER | KespSources.PLATFORM, null, 0, context);
  }

  /**
   * {@link #sources(Context)}, and where neither the driver nor the platform gives a reading, the
   * first thermal zone ({@code /sys/class/thermal/thermal_zone<N>}) whose type starts with {@code
   * zoneType}, scored against {@code zoneLimit} (millidegrees Celsius). Recent releases' security
   * policy refuses an app the zones: such a reading says {@link KespStatus#REFUSED} for {@link
   * KespEntry#ZONE}.
   *
   * @throws NullPointerException if {@code zoneType} is null
   */
  public static @NonNull KespSources sources(
      @Nullable Context context, @NonNull String zoneType, int zoneLimit) {
    Objects.requireNonNull(zoneType, "zoneType");
    return new KespSources(
        KespSources.DRIVER | KespSources.PLATFORM | KespSources.ZONE, zoneType, zoneLimit, context);
  }

  /**
   * Null when the native library is loaded; otherwise why it is not: the LinkageError or
   * SecurityException that loading it threw, the same on every later call. The first call of any
   * method of this class loads it. Should an Error of the VM (such as StackOverflowError) strike
   * while this very call loads it, that Error is returned, and the next call loads again.
   */
  public static @Nullable Throwable loadError() {
    try {
      return library();
    } catch (Throwable e) {
      return e;
    }
  }

  /**
   * A reading of the driver's two entries, with why there is none when there is not: never null,
   * never throws. {@link #sources(Context)} reads whichever source answers. Without the native library its status is {@link KespStatus#NOT_LOADED}. Writes no
   * diagnostic.
   */
  public static @NonNull KespReading read() {
    final long[] fields = new long[MutableKespReading.FIELDS];
    MutableKespReading.read(fields);
    return new KespReading(fields);
  }

  /**
   * {@link #read()} into a reading the caller keeps, allocating nothing; returns {@code into}.
   *
   * @throws NullPointerException if {@code into} is null
   */
  public static @NonNull MutableKespReading read(@NonNull MutableKespReading into) {
    MutableKespReading.read(into.fields);
    return into;
  }

  /** A new, empty trend, to feed with readings. Never throws. */
  public static @NonNull KespTrend trend() {
    return new KespTrend();
  }

  /**
   * {@link #watch(Executor, long, long, KespWatcher.Listener)} with a rise dwell time of {@link
   * KespWatcher#DEFAULT_RISE_DWELL_MILLIS}.
   */
  public static @NonNull KespWatcher watch(
      @NonNull Executor executor, long periodMillis, @NonNull KespWatcher.Listener listener) {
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
  public static @NonNull KespWatcher watch(
      @NonNull Executor executor,
      long periodMillis,
      long riseDwellMillis,
      @NonNull KespWatcher.Listener listener) {
    return KespWatcher.start(executor, periodMillis, riseDwellMillis, listener, Readings.DRIVER);
  }

  /**
   * Opens the system trace's counters for readings (API 29 and later): see {@link KespTrace}.
   * Never throws; without the native library every reading traced is {@link
   * KespTrace.Status#NOT_LOADED}.
   */
  public static @NonNull KespTrace trace() {
    return KespTrace.open();
  }

  private static native int nativeScore();

  private static native int nativeScoreOrNone();

  // kesp_available(): the source, KespSource's ordinal.
  private static native int nativeAvailable();

  // The sources' native state: opened (0 when kesp_sources_init() refused), read with an optional
  // PlatformHeadroom hook, and freed.
  static native long nativeSourcesOpen(int flags, String zoneType, int zoneLimit);

  static native void nativeSourcesRead(long handle, long[] fields, Object hook);

  static native void nativeSourcesClose(long handle);

  // The reading's fields, in MutableKespReading's order.
  static native void nativeRead(long[] fields);

  // The trend's native state: its size in 64-bit words, and the calls on it, which return the
  // trend's status as the C library gives it.
  static native int nativeTrendWords();

  static native int nativeTrendInit(long[] state);

  static native int nativeTrendAdd(
      long[] state, boolean reading, int temperature, int limit, long timeNanos, int source);

  // The watcher's native state likewise.
  static native int nativeWatchWords();

  static native int nativeWatchInit(long[] state, long riseDwellNanos);

  // One tick of a watcher, one native call: with `read` a reading of the driver (sources 0) or of
  // the KespSources state at `sources`, with its hook, into `fields`; without, the reading of that
  // status, score, time, source, temperature and headroom. With a trace (a KespTrace's handle,
  // its lock held; 0 for none), the reading on its counters. Then the reading to the watcher:
  // returns the C library's event in the low 32 bits and the score to report in the high 32.
  static native long nativeWatchTick(
      long[] state,
      long[] fields,
      long sources,
      Object hook,
      boolean read,
      int status,
      int score,
      long timeNanos,
      int source,
      int temperature,
      int headroom,
      long trace);

  // The system trace's native state: opened (0 when none could be had), asked whether the
  // platform has counters, given a reading's traced fields (trendStatus -1: no trend), closed.
  static native long nativeTraceOpen();

  static native boolean nativeTraceSupported(long handle);

  static native int nativeTraceReading(
      long handle,
      int status,
      int score,
      int source,
      int temperature,
      int headroom,
      int trendStatus,
      double secondsLeft);

  static native void nativeTraceClose(long handle);
}
