// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;

/** An app's JVM check: the score Kesp gives is args[0] ("none": no reading). */
public final class JvmCheck {
  private JvmCheck() {}

  public static void main(String[] args) {
    Integer score = Kesp.scoreOrNull();
    String seen = Kesp.loadError() != null ? "not loaded" : String.valueOf(score);
    if (!seen.equals("none".equals(args[0]) ? "null" : args[0])) {
      System.err.println("JvmCheck: expected " + args[0] + ", saw " + seen);
      System.exit(1);
    }
  }
}
