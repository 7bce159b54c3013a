// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

/**
 * Where a watcher's readings come from: the driver's (Kesp.read()) or a KespSources'. An interface,
 * so that an app that never opens a KespSources loses that class and its natives when it shrinks.
 */
interface Readings {
  /** The driver's two entries. */
  Readings DRIVER =
      new Readings() {
        @Override
        public void readInto(long[] fields) {
          MutableKespReading.read(fields);
        }
      };

  /** A reading into `fields`, in MutableKespReading's order; never throws. */
  void readInto(long[] fields);
}
