// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

/**
 * Why a {@link KespReading} has numbers, or why it has none.
 *
 * <p>Each constant's {@link #ordinal()} is the C library's value of the same name, fixed for good;
 * later versions only add constants at the end. Of the failures, {@link #MISSING}, {@link
 * #REFUSED}, {@link #UNOPENABLE} and {@link #UNREADABLE} come with the errno of the failed call in
 * {@link KespReading#error()}, and every failure names the entry it concerns in {@link
 * KespReading#entry()}.
 */
public enum KespStatus {
  /** Both entries gave a reading of zero or more: the reading's numbers and score hold. */
  READING,
  /** The entry does not exist (ENOENT, ENOTDIR): a device without this thermal driver. */
  MISSING,
  /** The process may not open the entry (EACCES, EPERM): permissions or a security policy. */
  REFUSED,
  /** Opening the entry failed for another reason (ENXIO, EMFILE, ENFILE, ...). */
  UNOPENABLE,
  /** The entry opened but could not be read (EISDIR for a directory, EIO). */
  UNREADABLE,
  /** The entry's text holds no reading of its format: empty, not a number, too few fields. */
  NO_NUMBER,
  /** The entry's reading does not fit a signed 32-bit integer. */
  OUT_OF_RANGE,
  /**
   * The entry's reading is below zero, the driver's "unavailable"; the value is kept in {@link
   * KespReading#temperature()} or {@link KespReading#limit()}.
   */
  NEGATIVE,
  /**
   * The C call's arguments were refused. Never given by this class's methods, which always pass
   * valid ones; it is here so that every ordinal is the C library's value.
   */
  INVALID,
  /**
   * The native library could not be loaded ({@link Kesp#loadError()} says why): no entry was read,
   * and every number of the reading is 0.
   */
  NOT_LOADED,
  /**
   * The platform's thermal service is not ready yet (its manager is null, as just after boot): no
   * source gave a reading this time; ask again later. Only a {@link KespSources} reading gives it.
   */
  NOT_READY;

  private static final KespStatus[] BY_CODE = values();

  /** The constant for the C library's value; one this class does not know reads as no reading. */
  static KespStatus of(long code) {
    return code >= 0 && code < BY_CODE.length ? BY_CODE[(int) code] : UNREADABLE;
  }
}
