// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import java.io.BufferedReader;
import java.io.FileReader;
import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The watchers as an app meets them, for the tests on the simulated device, in the library's
 * package to feed a watcher the test vectors. Each command prints one line per check, a name and
 * what it found, for the test to compare as a table.
 */
public final class WatchCheck {
  private WatchCheck() {}

  public static void main(String[] args) throws Exception {
    switch (args[0]) {
      case "vectors":
        vectors(args[1]);
        break;
      case "live":
        live(Long.parseLong(args[1]), Long.parseLong(args[2]));
        break;
      case "faults":
        shared();
        missed();
        dropped();
        droppedAll();
        closeWaits();
        threadDeath();
        break;
      default:
        throw new IllegalArgumentException("unknown command: " + args[0]);
    }
  }

  /**
   * Feeds every line of the watcher's vectors to a KespWatcher's native watcher, a new one for
   * each trace, and prints the lines, the reports and the mismatches: a report where the vector
   * has none (or none where it has one), or a score other than the vector's.
   */
  private static void vectors(String path) throws IOException {
    int lines = 0;
    int reports = 0;
    final StringBuilder wrong = new StringBuilder();
    try (BufferedReader in = new BufferedReader(new FileReader(path))) {
      String line;
      String trace = null;
      KespWatcher watcher = null;
      boolean header = true;
      while ((line = in.readLine()) != null) {
        if (line.startsWith("#")) {
          continue;
        }
        if (header) {
          header = false;
          continue;
        }
        final String[] f = line.split(",", -1);
        if (!f[0].equals(trace)) {
          trace = f[0];
          watcher = new KespWatcher(Runnable::run, 1, Long.parseLong(f[1]), (s, r) -> {});
        }
        final int event = Integer.parseInt(f[5]);
        final int got =
            watcher.change(Integer.parseInt(f[3]), Integer.parseInt(f[4]), Long.parseLong(f[2]));
        ++lines;
        if (event > 0) {
          ++reports;
        }
        final boolean same =
            event > 0 ? got == Integer.parseInt(f[7]) : got == KespWatcher.NO_CHANGE;
        if (!same && wrong.length() < 400) {
          wrong.append(" [").append(line).append(" gave ").append(got).append(']');
        }
      }
    }
    System.out.println("vectors " + (lines > 1000 && reports > 100 ? "read" : "too few: " + lines)
        + (wrong.length() == 0 ? " all match" : " mismatch" + wrong));
  }

  /**
   * A watcher of that period and rise dwell (ms) as an app starts one, until standard input ends:
   * then one line a report, "status score", the status as the C library's value.
   */
  private static void live(long periodMillis, long dwellMillis) throws IOException {
    final List<String> reports = new ArrayList<>();
    final KespWatcher watcher = Kesp.watch(Runnable::run, periodMillis, dwellMillis,
        (score, reading) -> {
          synchronized (reports) {
            reports.add(reading.status().ordinal() + " " + score);
          }
        });
    while (System.in.read() >= 0) {
      // until standard input ends
    }
    watcher.close();
    synchronized (reports) {
      for (final String report : reports) {
        System.out.println(report);
      }
    }
    if (watcher.failure() != null) {
      System.out.println("failed: " + watcher.failure());
    }
  }

  private static final class Report {
    final int watcher;
    final long time;

    Report(int watcher, long time) {
      this.watcher = watcher;
      this.time = time;
    }
  }

  /**
   * 100 watchers of a 5 ms period, started in groups at different times, with no dwell, on a
   * device whose score changes every 100 ms: every change after their first reports reaches all of
   * them in one reading (reports with the same reading time), not one reading a watcher.
   */
  private static void shared() throws InterruptedException {
    final int count = 100;
    final ExecutorService executor = Executors.newFixedThreadPool(4);
    final List<Report> reports = new ArrayList<>();
    final List<KespWatcher> watchers = new ArrayList<>();
    final AtomicInteger firsts = new AtomicInteger();
    for (int i = 0; i < count; ++i) {
      final int id = i;
      final AtomicBoolean first = new AtomicBoolean(true);
      watchers.add(Kesp.watch(executor, 5, 0, (score, reading) -> {
        if (first.getAndSet(false)) {
          firsts.incrementAndGet();
          return;
        }
        synchronized (reports) {
          reports.add(new Report(id, reading.timeNanos()));
        }
      }));
      if (i % 10 == 9) {
        Thread.sleep(3);
      }
    }
    // Counted from once every watcher has had its first report, so that a change that came while
    // they started (before some had read at all) is not counted.
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
    while (firsts.get() < count && System.nanoTime() < end) {
      Thread.sleep(1);
    }
    final long settled = System.nanoTime();
    Thread.sleep(1500);
    for (final KespWatcher watcher : watchers) {
      watcher.close();
    }
    executor.shutdown();
    final Map<Long, Integer> byTime = new HashMap<>();
    synchronized (reports) {
      for (final Report report : reports) {
        if (report.time > settled) {
          byTime.merge(report.time, 1, Integer::sum);
        }
      }
    }
    int partial = 0;
    for (final int n : byTime.values()) {
      partial += n < count ? 1 : 0;
    }
    // The last change may have reached some watchers only before they were closed.
    System.out.println("shared " + (firsts.get() == count && byTime.size() >= 5 && partial <= 1
        ? "one reading a change"
        : byTime.size() + " readings, " + partial + " of them not for every watcher"));
  }

  /**
   * A watcher whose listener runs on the watch thread and holds it 30 ms at each report, on that
   * device: a 1 ms watcher beside it counts the periods it missed; the slow one's own count too.
   */
  private static void missed() throws InterruptedException {
    final KespWatcher slow = Kesp.watch(Runnable::run, 1, 0, (score, reading) -> {
      try {
        Thread.sleep(30);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    });
    final KespWatcher beside = Kesp.watch(command -> command.run(), 1, 0, (score, reading) -> {});
    Thread.sleep(600);
    slow.close();
    beside.close();
    System.out.println("missed " + (beside.missedPeriods() >= 20 ? "counted" : "not counted: "
        + beside.missedPeriods()) + (slow.failure() == null ? "" : " " + slow.failure()));
  }

  /**
   * On that device, an executor that accepts the first report's task and drops it, then runs the
   * rest: the watcher still reports, about a second later, and goes on; nothing stops it.
   */
  private static void dropped() throws InterruptedException {
    final ExecutorService pool = Executors.newSingleThreadExecutor();
    final AtomicInteger handed = new AtomicInteger();
    final AtomicInteger calls = new AtomicInteger();
    final KespWatcher watcher = Kesp.watch(task -> {
      if (handed.incrementAndGet() > 1) {
        pool.execute(task);
      }
    }, 10, 0, (score, reading) -> calls.incrementAndGet());
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
    while (calls.get() < 5 && System.nanoTime() < end) {
      Thread.sleep(10);
    }
    watcher.close();
    pool.shutdown();
    System.out.println("dropped " + (calls.get() >= 5 ? "reports go on" : calls.get() + " reports")
        + " " + watcher.failure());
  }

  /**
   * On that device, an executor that drops every task (as a pool with a discarding policy after
   * its shutdown): over 2.5 s the watcher hands its latest report again about once a second, not
   * once a change, and stays open with no failure.
   */
  private static void droppedAll() throws InterruptedException {
    final AtomicInteger handed = new AtomicInteger();
    final KespWatcher watcher =
        Kesp.watch(task -> handed.incrementAndGet(), 10, 0, (score, reading) -> {});
    Thread.sleep(2500);
    final int times = handed.get();
    System.out.println("dropped-all " + (times >= 2 && times <= 5 ? "handed again, bounded" : times
        + " handed") + " " + watcher.isClosed() + " " + watcher.failure());
    watcher.close();
  }

  /**
   * A listener call under way on an executor's thread when close() is called on another: close()
   * returns only once it has ended, so nothing of the listener runs after close() has returned;
   * and no later call starts.
   */
  private static void closeWaits() throws InterruptedException {
    final ExecutorService pool = Executors.newSingleThreadExecutor();
    final AtomicBoolean inCall = new AtomicBoolean();
    final AtomicBoolean closeReturned = new AtomicBoolean();
    final AtomicInteger after = new AtomicInteger();
    final AtomicInteger calls = new AtomicInteger();
    final KespWatcher watcher = Kesp.watch(pool, 10, 0, (score, reading) -> {
      if (closeReturned.get()) {
        after.incrementAndGet();
      }
      inCall.set(true);
      calls.incrementAndGet();
      try {
        Thread.sleep(200);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
      if (closeReturned.get()) {
        after.incrementAndGet();
      }
      inCall.set(false);
    });
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
    while (!inCall.get() && System.nanoTime() < end) {
      Thread.sleep(1);
    }
    Thread.sleep(50);
    watcher.close();
    closeReturned.set(true);
    final boolean running = inCall.get();
    Thread.sleep(400);
    pool.shutdown();
    System.out.println("close " + (calls.get() >= 1 && !running && after.get() == 0
        ? "waits for the call under way" : "returned with a call running: " + running + " "
        + after.get() + " listener steps after it"));
  }

  /**
   * An Error that ends the watch thread (ThreadDeath, sent to it while it waits): the watcher it
   * watched stops with that Error, and a watcher started afterwards starts a new thread and gets
   * its first report.
   */
  @SuppressWarnings("deprecation")
  private static void threadDeath() throws InterruptedException {
    final AtomicInteger firstCalls = new AtomicInteger();
    final KespWatcher first =
        Kesp.watch(Runnable::run, 1000, 0, (score, reading) -> firstCalls.incrementAndGet());
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
    while (firstCalls.get() == 0 && System.nanoTime() < end) {
      Thread.sleep(5);
    }
    Thread.sleep(50);
    Thread watch = null;
    for (final Thread thread : Thread.getAllStackTraces().keySet()) {
      if (thread.getName().equals(WatchThread.NAME)) {
        watch = thread;
      }
    }
    if (watch != null) {
      watch.stop();
      watch.join(5000);
    }
    final AtomicInteger laterCalls = new AtomicInteger();
    final KespWatcher later =
        Kesp.watch(Runnable::run, 10, 0, (score, reading) -> laterCalls.incrementAndGet());
    while (laterCalls.get() == 0 && System.nanoTime() < end) {
      Thread.sleep(5);
    }
    later.close();
    final boolean firstClosed = first.isClosed();
    final Throwable failure = first.failure();
    first.close();
    System.out.println("thread-death " + (laterCalls.get() > 0 ? "a later watcher runs" : "a later"
        + " watcher never runs") + " " + firstClosed + " "
        + (failure == null ? "null" : failure.getClass().getSimpleName()));
  }
}
