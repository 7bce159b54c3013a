// SPDX-License-Identifier: Apache-2.0
/**
 * Loads libkesp_jni.so with no dev.kesp.Kesp on the class path, as after a shrinker renamed the
 * class: the load itself must fail. Prints what it threw, or "loaded".
 */
public final class LoadAlone {
  private LoadAlone() {}

  public static void main(String[] args) {
    try {
      System.loadLibrary("kesp_jni");
      System.out.println("loaded");
    } catch (LinkageError e) {
      System.out.println(e.getClass().getName());
    }
  }
}
