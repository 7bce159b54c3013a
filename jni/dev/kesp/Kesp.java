package dev.kesp;

/**
 * The CPU's thermal headroom, from the SoC's thermal driver, for Kotlin and Java.
 *
 * <p>Both methods read the driver fresh on every call, keep no state and take no locks: call
 * them from any thread, as often as every frame.
 */
public final class Kesp {
  static {
    // libkesp.so first, by name: not every Android release's loader finds a library's
    // dependencies in the app's own directory, and this way libkesp_jni.so's one is
    // already loaded when it is.
    System.loadLibrary("kesp");
    System.loadLibrary("kesp_jni");
  }

  private Kesp() {}

  /**
   * The thermal headroom score, from -2 (well above the thermal limit) to 9 (far below it);
   * higher means more headroom.
   *
   * <p>0 is also what every failure gives, and an entry that cannot be opened also writes a
   * line to standard error; use {@link #isAvailable()} once at start-up to tell the two apart.
   */
  public static native int score();

  /**
   * Whether this process can open both of the driver's entries for reading right now: false on
   * a device without the driver, or where the app's security policy refuses them. Writes
   * nothing and leaves no file open.
   */
  public static native boolean isAvailable();
}
