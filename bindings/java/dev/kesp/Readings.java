// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

/**
 * Where a watcher's readings come from: the driver's (Kesp.read()) or a KespSources'. A class of
 * its own, so that an app that never opens a KespSources loses that class and its natives when it
 * shrinks.
 */
abstract class Readings {
  /** The driver's two entries. */
  static final Readings DRIVER =
      new Readings() {
        @Override
        void readInto(long[] fields) {
          MutableKespReading.read(fields);
        }

        @Override
        long watch(long[] state, long[] fields, boolean read, long trace) {
          return read
              ? Kesp.nativeWatchTick(state, fields, 0, null, true, 0, 0, 0, 0, 0, 0, trace)
              : add(state, fields, trace);
        }
      };

  /** A reading into `fields`, in MutableKespReading's order; never throws. */
  abstract void readInto(long[] fields);

  /**
   * One tick of the native watcher `state`, in one native call where the readings are the
   * library's: with `read`, a reading into `fields` first; without, the reading `fields` holds
   * (another watcher's of this tick). With a trace's handle (0 for none), the reading on its
   * counters too. Returns Kesp.nativeWatchTick's answer.
   */
  long watch(long[] state, long[] fields, boolean read, long trace) {
    if (read) {
      readInto(fields);
    }
    return add(state, fields, trace);
  }

  /** The reading `fields` holds to the native watcher `state`, in one native call. */
  static long add(long[] state, long[] fields, long trace) {
    return Kesp.nativeWatchTick(
        state,
        null,
        0,
        null,
        false,
        (int) fields[MutableKespReading.STATUS],
        (int) fields[MutableKespReading.SCORE],
        fields[MutableKespReading.TIME],
        (int) fields[MutableKespReading.SOURCE],
        (int) fields[MutableKespReading.TEMPERATURE],
        (int) fields[MutableKespReading.HEADROOM],
        trace);
  }
}
