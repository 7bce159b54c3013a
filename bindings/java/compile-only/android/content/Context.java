// SPDX-License-Identifier: Apache-2.0
package android.content;

/**
 * Compile-only stand-in for the platform's class, with the members dev.kesp.KespSources calls. It
 * is never packed: an app runs against the platform's own.
 */
public abstract class Context {
  public static final String POWER_SERVICE = "power";

  public abstract Context getApplicationContext();

  public abstract Object getSystemService(String name);
}
