// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;
import java.io.File;
import java.util.TreeSet;
import java.util.concurrent.CountDownLatch;

/** Calls dev.kesp.Kesp as an app would, for the tests on the simulated device. */
public final class KespCheck {
  private KespCheck() {}

  public static void main(String[] args) throws InterruptedException {
    switch (args[0]) {
      case "score":
        System.out.println(Kesp.score());
        break;
      case "or-null":
        System.out.println(Kesp.scoreOrNull());
        break;
      case "every":
        every(Integer.parseInt(args[1]));
        break;
      case "available":
        available(Integer.parseInt(args[1]));
        break;
      case "threads":
        threads(Integer.parseInt(args[1]), Integer.parseInt(args[2]));
        break;
      case "follow":
        follow(Integer.parseInt(args[1]), Integer.parseInt(args[2]));
        break;
      case "deep":
        deep();
        break;
      default:
        throw new IllegalArgumentException("unknown command: " + args[0]);
    }
  }

  /**
   * Prints, for each of `calls` calls of every method, score(), isAvailable(), scoreOrNull() and
   * the class of loadError() (or null): one line a call, for the tests of a missing library.
   */
  private static void every(int calls) {
    for (int i = 0; i < calls; ++i) {
      final Throwable error = Kesp.loadError();
      System.out.println(
          Kesp.score()
              + " "
              + Kesp.isAvailable()
              + " "
              + Kesp.scoreOrNull()
              + " "
              + (error == null ? "null" : error.getClass().getName()));
    }
  }

  // The deep-stack first use: where the stack overflowed, and what the first calls made while it
  // unwound did.
  private static int deepest = -1;
  private static int firstScore = Integer.MIN_VALUE;
  private static int firstScoreAt;
  private static int callsThrown;
  private static int callsZero;

  /**
   * Recurses until StackOverflowError, then, in each frame on the way back up, makes the first
   * call of the class (the library not yet loaded) until one gives a score that is not 0: the
   * frames nearest the deepest throw on the call itself, later ones reach into the loading at
   * every depth in turn. Prints that score, then what every method answers from a shallow stack.
   */
  private static void deep() {
    // The class itself is loaded first, as it would be from an app's dex: reading it from a jar
    // deep in the stack could leave the JDK's own jar classes failed, which is not the case here.
    try {
      Class.forName("dev.kesp.Kesp");
    } catch (ClassNotFoundException e) {
      throw new IllegalStateException(e);
    }
    try {
      recurse(0);
    } catch (StackOverflowError e) {
      // The end of the unwinding.
    }
    System.err.println(
        "deep: overflowed at "
            + deepest
            + " frames; first calls: "
            + callsThrown
            + " threw, "
            + callsZero
            + " gave 0, then a score "
            + (deepest - firstScoreAt)
            + " frames up");
    System.out.println(firstScore == Integer.MIN_VALUE ? "no score" : String.valueOf(firstScore));
    every(3);
  }

  private static void recurse(int depth) {
    try {
      recurse(depth + 1);
    } catch (StackOverflowError e) {
      if (deepest < 0) {
        deepest = depth;
      }
      if (firstScore == Integer.MIN_VALUE) {
        try {
          final int score = Kesp.score();
          if (score != 0) {
            firstScore = score;
            firstScoreAt = depth;
          } else {
            ++callsZero;
          }
        } catch (Throwable t) {
          ++callsThrown;
        }
      }
      throw e;
    }
  }

  /** Prints isAvailable(), and how many descriptors `calls` further calls left open. */
  private static void available(int calls) {
    final boolean available = Kesp.isAvailable();
    final int before = openDescriptors();
    for (int i = 0; i < calls; ++i) {
      if (Kesp.isAvailable() != available) {
        throw new IllegalStateException("isAvailable() changed on an unchanged device");
      }
    }
    System.out.println(available + " " + (openDescriptors() - before));
  }

  private static int openDescriptors() {
    final String[] descriptors = new File("/proc/self/fd").list();
    if (descriptors == null) {
      throw new IllegalStateException("cannot list /proc/self/fd");
    }
    return descriptors.length;
  }

  /**
   * Calls score() every millisecond until it gives `last` or `timeoutMs` pass, as an app that
   * watches the score; prints each score it saw in turn, then the milliseconds between changes.
   * Without the library, whose every score is 0, it says so and exits 1: a run that found no
   * library tested nothing.
   */
  private static void follow(int last, int timeoutMs) throws InterruptedException {
    if (Kesp.loadError() != null) {
      System.err.println("KespCheck: libkesp_jni.so is not loaded: " + Kesp.loadError());
      System.exit(1);
    }
    final long end = System.nanoTime() + timeoutMs * 1_000_000L;
    final StringBuilder scores = new StringBuilder();
    final StringBuilder gaps = new StringBuilder();
    int score = Kesp.score();
    scores.append(score);
    long changed = -1;
    while (score != last && System.nanoTime() < end) {
      Thread.sleep(1);
      final int now = Kesp.score();
      if (now == score) {
        continue;
      }
      final long at = System.nanoTime();
      if (changed >= 0) {
        gaps.append(gaps.length() == 0 ? "" : " ").append((at - changed) / 1_000_000L);
      }
      changed = at;
      score = now;
      scores.append(' ').append(score);
    }
    System.out.println(scores + "/" + gaps);
  }

  /** Prints how many calls `threads` threads, released at once, made, and every score they got. */
  private static void threads(int threads, final int calls) throws InterruptedException {
    final CountDownLatch start = new CountDownLatch(1);
    final int[][] scores = new int[threads][calls];
    final int[] made = new int[threads];
    final Thread[] running = new Thread[threads];
    for (int t = 0; t < threads; ++t) {
      final int me = t;
      running[t] =
          new Thread(
              () -> {
                try {
                  start.await();
                } catch (InterruptedException e) {
                  Thread.currentThread().interrupt();
                  return;
                }
                for (int i = 0; i < calls; ++i) {
                  scores[me][i] = Kesp.score();
                  made[me] = i + 1;
                }
              });
      running[t].start();
    }
    start.countDown();
    final TreeSet<Integer> seen = new TreeSet<>();
    int total = 0;
    for (int t = 0; t < threads; ++t) {
      running[t].join();
      for (int i = 0; i < made[t]; ++i) {
        seen.add(scores[t][i]);
      }
      total += made[t];
    }
    System.out.println(total + " " + seen);
  }
}
