// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;
import dev.kesp.KespReading;
import dev.kesp.KespStatus;

/** An app whose code calls only Kesp.read(), for the shrinker to strip the rest. */
public final class ReadOnly {
  private ReadOnly() {}

  public static void main(String[] args) {
    final KespReading reading = Kesp.read();
    // Whether the status is READING, and no string concatenation: the test's ProGuard is shown
    // no JDK, so it would turn the enum into an int that reaches print(Object), find no
    // ordinal() or name() on it, and break a StringBuilder chain whose methods it cannot see.
    System.out.print(reading.status() == KespStatus.READING);
    System.out.print(' ');
    System.out.println(reading.score());
  }
}
