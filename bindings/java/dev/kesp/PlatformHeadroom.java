// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import android.content.Context;
import android.os.PowerManager;

/**
 * The headroom hook of a {@link KespSources} given a Context: PowerManager's thermal headroom, for
 * API 30, whose NDK has no headroom call. libkesp_jni.so calls {@link #headroom(int)} on the thread
 * that reads, inside the read, when the C library decides to ask (at most once a second); it is
 * the only caller, so the shrinker rules keep the method by name.
 */
final class PlatformHeadroom {
  private final PowerManager manager;

  private PlatformHeadroom(PowerManager manager) {
    this.manager = manager;
  }

  /**
   * The hook of this Context's PowerManager, or null where it has none. The application's context
   * is kept rather than an Activity's, which the manager would otherwise hold on to.
   */
  static PlatformHeadroom of(Context context) {
    try {
      final Context application = context.getApplicationContext();
      final Object service =
          (application != null ? application : context).getSystemService(Context.POWER_SERVICE);
      return service instanceof PowerManager ? new PlatformHeadroom((PowerManager) service) : null;
    } catch (Throwable e) {
      // A Context that cannot give its services yet (or a broken one): no hook, the status alone.
      return null;
    }
  }

  /**
   * The headroom `forecastSeconds` ahead, or NaN; never throws. PowerManager answers NaN to a call
   * within 500 ms of its last answer (the app's own calls count too): the C library then keeps
   * the last headroom it was given for a while before it falls back to the status, so this
   * passes NaN on as it comes.
   */
  float headroom(int forecastSeconds) {
    try {
      return manager.getThermalHeadroom(forecastSeconds);
    } catch (Throwable e) {
      // Below API 30 the method does not exist (NoSuchMethodError), and a dead service throws.
      return Float.NaN;
    }
  }
}
