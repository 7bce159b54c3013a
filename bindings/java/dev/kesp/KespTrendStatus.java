// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

/**
 * What a {@link KespTrend} can say after a sample. Each constant's {@link #ordinal()} is the C
 * library's value of the same name, fixed for good; later versions only add constants at the end.
 * A value of a later library than this class knows reads, as {@code kesp_read.h} says every
 * binding reads one, as {@link #NOISY}: the sample was taken, with no direction named and no
 * seconds left.
 */
public enum KespTrendStatus {
  /**
   * Rising towards the limit: {@link KespTrend#rate()} is above 0 and {@link
   * KespTrend#secondsLeft()} is the estimate (0 when the temperature is already at the limit).
   */
  RISING,
  /** Neither rising nor falling measurably. */
  FLAT,
  /** Falling: {@link KespTrend#rate()} is below 0. */
  FALLING,
  /**
   * No direction can be told from the readings yet: they scatter too much, or the temperature has
   * just changed course.
   */
  NOISY,
  /** Not yet enough samples, or not over a long enough time, for an estimate. */
  TOO_FEW,
  /** The sample had no reading (a status other than READING, or a negative value): not taken. */
  NO_READING,
  /** The sample's time was not after the previous sample's: not taken, the results unchanged. */
  INVALID,
  /** The native library could not be loaded ({@link Kesp#loadError()} says why). */
  NOT_LOADED,
  /**
   * Rising, but levelling off towards a plateau below the limit: {@link KespTrend#rate()} is above
   * 0 (the rise now) and {@link KespTrend#secondsLeft()} is infinite.
   */
  LEVELLING;

  private static final KespTrendStatus[] BY_CODE = values();

  /** The constant for the C library's value; one this class does not know reads as NOISY. */
  static KespTrendStatus of(int code) {
    return code >= 0 && code < BY_CODE.length ? BY_CODE[code] : NOISY;
  }
}
