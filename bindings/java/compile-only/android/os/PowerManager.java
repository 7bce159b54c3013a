// SPDX-License-Identifier: Apache-2.0
package android.os;

/**
 * Compile-only stand-in for the platform's class, with the one member dev.kesp.KespSources calls
 * (API 30). It is never packed: an app runs against the platform's own.
 */
public final class PowerManager {
  private PowerManager() {}

  public float getThermalHeadroom(int forecastSeconds) {
    throw new UnsupportedOperationException("compile-only");
  }
}
