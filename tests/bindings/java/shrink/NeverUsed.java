// SPDX-License-Identifier: Apache-2.0
/** An app that ships kesp but never calls it: its shrinker must drop the class whole. */
public final class NeverUsed {
  private NeverUsed() {}

  public static void main(String[] args) {
    System.out.println("no kesp here");
  }
}
