// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

/**
 * Which source a {@link KespReading}'s status concerns: one of the thermal driver's two entries,
 * or for a {@link KespSources} reading the platform's thermal API or the thermal zone.
 */
public enum KespEntry {
  /** Neither: the status is {@link KespStatus#READING} or {@link KespStatus#NOT_LOADED}. */
  NONE,
  /** The CPU temperature's entry, read first. */
  SENSOR,
  /** The thermal limits' entry, read second whatever the sensor gave. */
  LIMIT,
  /** The platform's thermal API, asked when the driver gave no reading. */
  PLATFORM,
  /** The thermal zone the app opted in to. */
  ZONE;

  private static final KespEntry[] BY_CODE = values();

  /** The constant for the C library's value, whose ordinals these are; NONE for an unknown one. */
  static KespEntry of(long code) {
    return code >= 0 && code < BY_CODE.length ? BY_CODE[(int) code] : NONE;
  }
}
