// SPDX-License-Identifier: Apache-2.0
package android.content;

/**
 * Android's Context as far as kesp and the docs' blocks call it: its system services by name. A
 * test makes one with {@link #withPowerManager}; the docs' blocks are only compiled.
 */
public abstract class Context {
  public static final String POWER_SERVICE = "power";

  public abstract Context getApplicationContext();

  public abstract Object getSystemService(String name);

  /** A Context whose one service is `manager`, as an app's is on API 30 and later. */
  public static Context withPowerManager(final Object manager) {
    return new Context() {
      @Override
      public Context getApplicationContext() {
        return this;
      }

      @Override
      public Object getSystemService(String name) {
        return POWER_SERVICE.equals(name) ? manager : null;
      }
    };
  }
}
