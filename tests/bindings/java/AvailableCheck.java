// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;

/**
 * Asks {@code Kesp.isAvailable()} and {@code Kesp.availableSource()} once, as an app asks at
 * start, and prints the answer as every binding's reader of tests/abi/sources/available_test.sh
 * prints it: {@code available=true|false source=N}, N the source's ordinal, the C library's value.
 */
public final class AvailableCheck {
  private AvailableCheck() {}

  public static void main(String[] args) {
    System.out.println(
        "available=" + Kesp.isAvailable() + " source=" + Kesp.availableSource().ordinal());
  }
}
