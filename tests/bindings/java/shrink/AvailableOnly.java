// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;

/** An app whose code calls only Kesp.isAvailable(), for the shrinker to strip the rest. */
public final class AvailableOnly {
  private AvailableOnly() {}

  public static void main(String[] args) {
    System.out.println(Kesp.isAvailable());
  }
}
