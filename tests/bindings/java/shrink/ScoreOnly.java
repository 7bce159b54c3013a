// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;

/** An app whose code calls only Kesp.score(), for the shrinker to strip the rest of the class. */
public final class ScoreOnly {
  private ScoreOnly() {}

  public static void main(String[] args) {
    System.out.println(Kesp.score());
  }
}
