package dev.kesp;

/**
 * The CPU's thermal headroom, from the SoC's thermal driver, for Kotlin and Java.
 *
 * <p>Every method reads the driver fresh on each call, keeps no state and takes no locks: call
 * them from any thread, as often as every frame. None of them throws: where the native library
 * cannot be loaded (an ABI the app does not ship, a library left out of the APK), {@link
 * #isAvailable()} is false, {@link #score()} is 0 and {@link #scoreOrNull()} is null on every
 * call, and {@link #loadError()} says why.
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

  private static native int nativeScore();

  private static native int nativeScoreOrNone();

  private static native boolean nativeIsAvailable();
}
