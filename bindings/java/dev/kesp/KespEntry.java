package dev.kesp;

/** Which of the thermal driver's two entries a {@link KespReading}'s status concerns. */
public enum KespEntry {
  /** Neither: the status is {@link KespStatus#READING} or {@link KespStatus#NOT_LOADED}. */
  NONE,
  /** The CPU temperature's entry, read first. */
  SENSOR,
  /** The thermal limits' entry, read second whatever the sensor gave. */
  LIMIT;

  private static final KespEntry[] BY_CODE = values();

  /** The constant for the C library's value, whose ordinals these are; NONE for an unknown one. */
  static KespEntry of(long code) {
    return code >= 0 && code < BY_CODE.length ? BY_CODE[(int) code] : NONE;
  }
}
