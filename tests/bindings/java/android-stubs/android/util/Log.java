// SPDX-License-Identifier: Apache-2.0
package android.util;

/**
 * The one method of Android's Log that a block of the docs calls, so that the block compiles here
 * as it stands; never run.
 */
public final class Log {
  private Log() {}

  public static int w(String tag, String msg, Throwable tr) {
    return 0;
  }
}
