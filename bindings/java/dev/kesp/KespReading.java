// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import androidx.annotation.NonNull;
import androidx.annotation.Nullable;
import java.util.Objects;

/**
 * One reading, immutable: why there is a reading or none ({@link #status()}), the numbers the
 * score comes from, when they were taken, and which source gave them ({@link #source()}). {@link
 * Kesp#read()} reads the thermal driver and gives a new one on each call, {@link
 * Kesp#read(MutableKespReading)} fills one the caller keeps, and {@link KespSources#read()} reads
 * whichever source answers.
 *
 * <p>Temperatures, limits and headroom are in the driver's unit, millidegrees Celsius on the
 * devices the library targets. Safe to share between threads.
 */
public final class KespReading {
  private final KespStatus status;
  // The C library's value, a later library's too, as the system trace's counter carries it.
  private final int statusCode;
  private final KespEntry entry;
  private final int error;
  private final int temperature;
  private final int limit;
  private final int headroom;
  private final int score;
  private final long timeNanos;
  // The C library's value: the enum is made when asked, so that an app that never asks keeps no
  // KespSource class when it shrinks.
  private final int sourceCode;
  private final int platformStatus;
  private final double platformHeadroom;

  KespReading(long[] fields) {
    status = KespStatus.of(fields[MutableKespReading.STATUS]);
    statusCode = (int) fields[MutableKespReading.STATUS];
    entry = KespEntry.of(fields[MutableKespReading.ENTRY]);
    error = (int) fields[MutableKespReading.ERROR];
    temperature = (int) fields[MutableKespReading.TEMPERATURE];
    limit = (int) fields[MutableKespReading.LIMIT];
    headroom = (int) fields[MutableKespReading.HEADROOM];
    score = (int) fields[MutableKespReading.SCORE];
    timeNanos = fields[MutableKespReading.TIME];
    sourceCode = (int) fields[MutableKespReading.SOURCE];
    platformStatus = (int) fields[MutableKespReading.PLATFORM_STATUS];
    platformHeadroom = Double.longBitsToDouble(fields[MutableKespReading.PLATFORM_HEADROOM]);
  }

  /**
   * {@link KespStatus#READING} when both entries gave a reading; otherwise why there is none, for
   * the entry {@link #entry()} names. Never null.
   */
  public @NonNull KespStatus status() {
    return status;
  }

  /**
   * The entry the status concerns, the first (sensor first) that gave no reading; {@link
   * KespEntry#NONE} for a reading or when the native library is not loaded. Never null.
   */
  public @NonNull KespEntry entry() {
    return entry;
  }

  /**
   * The errno of the failed open or read for {@link KespStatus#MISSING}, {@link
   * KespStatus#REFUSED}, {@link KespStatus#UNOPENABLE} and {@link KespStatus#UNREADABLE}; else 0.
   */
  public int error() {
    return error;
  }

  /** The sensor's reading when it gave one (a negative one too), else 0. */
  public int temperature() {
    return temperature;
  }

  /** The limit entry's reading when it gave one (a negative one too), else 0. */
  public int limit() {
    return limit;
  }

  /** The limit minus the temperature for a {@link KespStatus#READING}, else 0. */
  public int headroom() {
    return headroom;
  }

  /**
   * The score {@link Kesp#score()} gives for these readings, from -2 to 9, for a {@link
   * KespStatus#READING}; else 0.
   */
  public int score() {
    return score;
  }

  /**
   * When the temperature was taken, in nanoseconds on the monotonic clock ({@code
   * CLOCK_MONOTONIC}), the clock of {@link System#nanoTime()} on Android and on Linux's JVMs;
   * without the native library, {@link System#nanoTime()} at the call. Only differences between
   * two times mean anything.
   */
  public long timeNanos() {
    return timeNanos;
  }

  /**
   * Which source gave the reading: {@link KespSource#DRIVER} for a reading of {@link Kesp#read()},
   * any source for one of {@link KespSources#read()}, {@link KespSource#NONE} when there is none.
   * For a platform source, {@link #temperature()} and {@link #limit()} are on the platform's scale
   * (the limit 30000 at its SEVERE threshold), and the score is the skin's headroom to SEVERE, not
   * the CPU's to its limit. Never null.
   */
  public @NonNull KespSource source() {
    return KespSource.of(sourceCode);
  }

  // The C library's value of the source, as the native trend and watcher take it.
  int sourceCode() {
    return sourceCode;
  }

  // The C library's value of the status, as the native trace takes it.
  int statusCode() {
    return statusCode;
  }

  /**
   * The platform's thermal status as last asked, from -1 (its ERROR) to 6 (SHUTDOWN), or -2 when
   * the platform was not asked or gave nothing.
   */
  public int platformStatus() {
    return platformStatus;
  }

  /**
   * The platform's raw thermal headroom as last asked (1.0 at its SEVERE threshold), or NaN when
   * it was not asked or gave none.
   */
  public double platformHeadroom() {
    return platformHeadroom;
  }

  @Override
  public boolean equals(@Nullable Object other) {
    if (!(other instanceof KespReading)) {
      return false;
    }
    final KespReading that = (KespReading) other;
    return status == that.status
        && entry == that.entry
        && error == that.error
        && temperature == that.temperature
        && limit == that.limit
        && headroom == that.headroom
        && score == that.score
        && timeNanos == that.timeNanos
        && sourceCode == that.sourceCode
        && platformStatus == that.platformStatus
        && Double.compare(platformHeadroom, that.platformHeadroom) == 0;
  }

  @Override
  public int hashCode() {
    int hash = Objects.hashCode(status);
    hash = 31 * hash + Objects.hashCode(entry);
    hash = 31 * hash + error;
    hash = 31 * hash + temperature;
    hash = 31 * hash + limit;
    hash = 31 * hash + headroom;
    hash = 31 * hash + score;
    hash = 31 * hash + (int) (timeNanos ^ (timeNanos >>> 32));
    hash = 31 * hash + sourceCode;
    hash = 31 * hash + platformStatus;
    final long bits = Double.doubleToLongBits(platformHeadroom);
    return 31 * hash + (int) (bits ^ (bits >>> 32));
  }

  /**
   * For logs: the status and score, the numbers, and for a failure the entry and errno, as in
   * {@code READING score=5 temperature=45000 limit=85000 headroom=40000 time=123456789}; a
   * reading of the platform or a zone adds its source, and the platform's status and headroom.
   */
  @Override
  public @NonNull String toString() {
    return describe(
        status,
        entry,
        error,
        temperature,
        limit,
        headroom,
        score,
        timeNanos,
        sourceCode,
        platformStatus,
        platformHeadroom);
  }

  static String describe(long[] fields) {
    return describe(
        KespStatus.of(fields[MutableKespReading.STATUS]),
        KespEntry.of(fields[MutableKespReading.ENTRY]),
        (int) fields[MutableKespReading.ERROR],
        (int) fields[MutableKespReading.TEMPERATURE],
        (int) fields[MutableKespReading.LIMIT],
        (int) fields[MutableKespReading.HEADROOM],
        (int) fields[MutableKespReading.SCORE],
        fields[MutableKespReading.TIME],
        (int) fields[MutableKespReading.SOURCE],
        (int) fields[MutableKespReading.PLATFORM_STATUS],
        Double.longBitsToDouble(fields[MutableKespReading.PLATFORM_HEADROOM]));
  }

  static String describe(
      KespStatus status,
      KespEntry entry,
      int error,
      int temperature,
      int limit,
      int headroom,
      int score,
      long timeNanos,
      int source,
      int platformStatus,
      double platformHeadroom) {
    // The enums' methods of java.lang.Enum are called through the JDK's classes, never named on
    // an enum of this library: a shrinker that is not shown the platform's classes cannot find
    // them there, and refuses the app.
    final StringBuilder text = new StringBuilder(String.valueOf(status));
    if (status == KespStatus.READING) {
      text.append(" score=").append(score);
    } else if (entry != KespEntry.NONE) {
      text.append(" entry=").append(String.valueOf(entry));
      if (error != 0) {
        text.append(" error=").append(error);
      }
    }
    text.append(" temperature=")
        .append(temperature)
        .append(" limit=")
        .append(limit)
        .append(" headroom=")
        .append(headroom)
        .append(" time=")
        .append(timeNanos);
    // A driver's reading reads as it always has; only another source's says which it was.
    // By the C library's values: DRIVER is 1, NONE 0.
    if (source > 1) {
      text.append(" source=").append(String.valueOf(KespSource.of(source)));
    }
    if (platformStatus != MutableKespReading.NO_PLATFORM_STATUS) {
      text.append(" platform_status=").append(platformStatus);
    }
    if (!Double.isNaN(platformHeadroom)) {
      text.append(" platform_headroom=").append(platformHeadroom);
    }
    return text.toString();
  }
}
