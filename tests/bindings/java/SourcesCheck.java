// SPDX-License-Identifier: Apache-2.0
import android.content.Context;
import android.os.PowerManager;
import dev.kesp.Kesp;
import dev.kesp.KespReading;
import dev.kesp.KespSources;
import dev.kesp.KespWatcher;
import dev.kesp.KespStatus;
import java.util.Locale;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.locks.LockSupport;

/**
 * Reads dev.kesp.KespSources as an app would and prints each reading that differs from the one
 * before, in the line the C table's reader (tests/abi/sources/print_sources.c) prints, so that
 * the same table's rows hold this binding to the same source, status and score:
 *
 * <pre>
 *   source=S status=T entry=E error=N score=C platform_status=P platform_headroom=H
 * </pre>
 *
 * <p>Usage: SourcesCheck [--context] [--watch] [--zone TYPE LIMIT] [--reads N --hz F]. With
 * --context the state is given an app's Context, whose PowerManager (the tests' stub, answering
 * from the simulated platform's files) gives the headroom on API 30. With --watch the readings
 * are a watcher's on the state (a period of 1/F s, no rise dwell), for as long as N reads take,
 * and the lines its reports' readings: the same lines, as every change is reported at once.
 * With --closing instead, four threads read one state while it is closed under them, and it
 * prints what they saw: readings until the close, INVALID after it, and no crash. Exits 2 for a
 * bad command line.
 */
public final class SourcesCheck {
  private SourcesCheck() {}

  public static void main(String[] args) {
    boolean context = false;
    boolean watch = false;
    String zoneType = null;
    int zoneLimit = 0;
    long reads = 1;
    long hz = 60;
    try {
      for (int at = 0; at < args.length; ++at) {
        switch (args[at]) {
          case "--help":
            System.out.println("usage: SourcesCheck [--context] [--zone TYPE LIMIT] [--reads N --hz F]");
            return;
          case "--context":
            context = true;
            break;
          case "--watch":
            watch = true;
            break;
          case "--closing":
            closing();
            return;
          case "--zone":
            zoneType = args[++at];
            zoneLimit = Integer.parseInt(args[++at]);
            break;
          case "--reads":
            reads = bounded(args[++at], 1, 1_000_000);
            break;
          case "--hz":
            hz = bounded(args[++at], 1, 1000);
            break;
          default:
            throw new IllegalArgumentException("not an option: " + args[at]);
        }
      }
    } catch (RuntimeException e) {
      System.err.println("SourcesCheck: " + e.getMessage() + " (--help for usage)");
      System.exit(2);
    }
    final Context app = context ? Context.withPowerManager(new PowerManager()) : null;
    String last = "";
    try (KespSources sources =
        zoneType == null ? Kesp.sources(app) : Kesp.sources(app, zoneType, zoneLimit)) {
      if (watch) {
        watch(sources, reads, hz);
        return;
      }
      final long start = System.nanoTime();
      for (long n = 0; n < reads; ++n) {
        // The n-th read's time counted from the first, so that late wake-ups do not add up.
        final long due = start + n * 1_000_000_000L / hz;
        for (long left = due - System.nanoTime(); left > 0; left = due - System.nanoTime()) {
          LockSupport.parkNanos(left);
        }
        final String line = line(sources.read());
        if (!line.equals(last)) {
          System.out.println(line);
          last = line;
        }
      }
    }
  }

  /**
   * Four threads read one state, each until it has read INVALID ten times; the state is closed
   * once each has made 1000 reads. Prints the statuses they saw, by name, before and after the
   * first INVALID, and a read after a second close.
   */
  private static void closing() {
    final KespSources sources = Kesp.sources(null);
    final int threads = 4;
    final CountDownLatch warm = new CountDownLatch(threads);
    final Set<String> before = ConcurrentHashMap.newKeySet();
    final Set<String> after = ConcurrentHashMap.newKeySet();
    final Thread[] readers = new Thread[threads];
    for (int i = 0; i < threads; ++i) {
      readers[i] =
          new Thread(
              () -> {
                int invalid = 0;
                for (long n = 1; invalid < 10; ++n) {
                  final KespStatus status = sources.read().status();
                  if (status == KespStatus.INVALID) {
                    ++invalid;
                  }
                  (invalid == 0 ? before : after).add(String.valueOf(status));
                  if (n == 1000) {
                    warm.countDown();
                  }
                }
              });
      readers[i].start();
    }
    try {
      warm.await();
      sources.close();
      for (final Thread reader : readers) {
        reader.join();
      }
    } catch (InterruptedException e) {
      throw new IllegalStateException(e);
    }
    sources.close();
    System.out.println(
        "before " + before + " after " + after + " then " + sources.read().status());
  }

  /** A watcher's reports on `sources` for the time `reads` reads at `hz` take, one line each. */
  private static void watch(KespSources sources, long reads, long hz) {
    final String[] last = {""};
    final KespWatcher watcher =
        sources.watch(
            Runnable::run,
            Math.max(1, 1000 / hz),
            0,
            (score, reading) -> {
              final String line = line(reading);
              if (!line.equals(last[0])) {
                System.out.println(line);
                last[0] = line;
              }
            });
    // The watch thread reads at once and then every period; the reads' span, from the first.
    final long end = System.nanoTime() + (reads - 1) * 1_000_000_000L / hz + 50_000_000L;
    for (long left = end - System.nanoTime(); left > 0; left = end - System.nanoTime()) {
      LockSupport.parkNanos(left);
    }
    watcher.close();
    if (watcher.failure() != null) {
      throw new IllegalStateException("the watcher failed", watcher.failure());
    }
  }

  private static long bounded(String text, long low, long high) {
    final long value = Long.parseLong(text);
    if (value < low || value > high) {
      throw new IllegalArgumentException(text + " is not from " + low + " to " + high);
    }
    return value;
  }

  static String line(KespReading reading) {
    final double headroom = reading.platformHeadroom();
    return String.format(
        Locale.ROOT,
        "source=%d status=%d entry=%d error=%d score=%d platform_status=%d platform_headroom=%s",
        reading.source().ordinal(),
        reading.status().ordinal(),
        reading.entry().ordinal(),
        reading.error(),
        reading.score(),
        reading.platformStatus(),
        Double.isNaN(headroom) ? "nan" : String.format(Locale.ROOT, "%.2f", headroom));
  }
}
