package dev.kesp;

import androidx.annotation.Nullable;

/**
 * The CPU's thermal headroom, from the SoC's thermal driver, for Kotlin and Java.
 *
 * <p>Every method reads the driver fresh on each call, keeps no state of the driver and takes no
 * locks: call them from any thread, as often as every frame. None of them throws: where the native
 * library cannot be loaded (an ABI the app does not ship, a library left out of the APK), {@link
 * #isAvailable()} is false, {@link #score()} is 0 and {@link #scoreOrNull()} is null on every
 * call, and {@link #loadError()} says why.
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
   * Whether this process can open both of the driver's entries for reading right now: false on
   * a device without the driver, where the app's security policy refuses them, or when the
   * native library is not loaded. Writes nothing and leaves no file open.
   */
  public static boolean isAvailable() {
    try {
      return library() == null && nativeIsAvailable();
    } catch (Throwable e) {
      return false;
    }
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

  private static native int nativeScore();

  private static native int nativeScoreOrNone();

  private static native boolean nativeIsAvailable();
}
