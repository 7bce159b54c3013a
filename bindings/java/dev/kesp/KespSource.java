// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

/**
 * Which source gave a {@link KespReading}: the thermal driver, the platform's thermal API (its
 * headroom, or its status alone), a thermal zone, or none.
 *
 * <p>Each constant's {@link #ordinal()} is the C library's value of the same name, fixed for good;
 * later versions only add constants at the end, which this version reads as {@link #NONE}.
 */
public enum KespSource {
  /** No source gave a reading. */
  NONE,
  /** The SoC driver's two entries: the CPU's temperature against its limit. */
  DRIVER,
  /**
   * The platform's thermal headroom (API 31 and later, or API 30 through the app's {@code
   * PowerManager}): the skin's headroom to the platform's SEVERE threshold, not the CPU's.
   */
  PLATFORM_HEADROOM,
  /** The platform's thermal status alone (API 30 and later), mapped to a fixed headroom. */
  PLATFORM_STATUS,
  /** The thermal zone the app opted in to, against the limit it gave. */
  ZONE;

  private static final KespSource[] BY_CODE = values();

  /** The constant for the C library's value; one this class does not know reads as NONE. */
  static KespSource of(long code) {
    return code >= 0 && code < BY_CODE.length ? BY_CODE[(int) code] : NONE;
  }
}
