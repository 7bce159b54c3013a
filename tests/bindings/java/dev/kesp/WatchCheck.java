// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import java.io.BufferedReader;
import java.io.FileReader;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.SynchronousQueue;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BooleanSupplier;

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
        // The stalls first: a fault in them must not leave the watch thread to the older checks.
        // The mutual close last of those, as a deadlock leaves its watchers open.
        churn();
        closeFromAnother();
        busyPool();
        closeEachOther();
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

  // ---- The watcher never stalls its owner ----
  // These checks drive watchers with readings of their own, a new report on every reading, so
  // that they wait only for events: a latch, a thread's state, a flag, each with a bound of
  // seconds that only a fault reaches.

  private static final long BOUND_SECONDS = 10;

  /** Readings whose score flips between 5 and 6 on every read: with no dwell, each is a report. */
  private static Readings flipping() {
    return new Readings() {
      private int reads;

      @Override
      public void readInto(long[] fields) {
        MutableKespReading.none(fields, KespStatus.READING.ordinal(), System.nanoTime());
        fields[MutableKespReading.SCORE] = 5 + (++reads & 1);
        fields[MutableKespReading.SOURCE] = KespSource.DRIVER.ordinal();
      }
    };
  }

  /** Daemon threads, so that a fault that leaves a thread stuck cannot keep the JVM alive. */
  private static final ThreadFactory DAEMONS = task -> {
    final Thread thread = new Thread(task, "check-pool");
    thread.setDaemon(true);
    return thread;
  };

  private static boolean await(CountDownLatch latch) {
    try {
      return latch.await(BOUND_SECONDS, TimeUnit.SECONDS);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
      return false;
    }
  }

  /** Waits for `condition`, looking every 0.1 ms; false if it has not held within the bound. */
  private static boolean until(BooleanSupplier condition) {
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(BOUND_SECONDS);
    while (!condition.getAsBoolean()) {
      if (System.nanoTime() - end > 0) {
        return false;
      }
      java.util.concurrent.locks.LockSupport.parkNanos(100_000);
    }
    return true;
  }

  /**
   * close() on another thread while a listener call is held: it waits for that call alone, and no
   * call begins once close() has begun, though the watch thread has newer reports waiting.
   */
  private static void closeFromAnother() throws InterruptedException {
    final ExecutorService pool = Executors.newSingleThreadExecutor(DAEMONS);
    final CountDownLatch inCall = new CountDownLatch(1);
    final CountDownLatch hold = new CountDownLatch(1);
    final AtomicBoolean closing = new AtomicBoolean();
    final AtomicBoolean ended = new AtomicBoolean();
    final AtomicInteger begunAfter = new AtomicInteger();
    final KespWatcher watcher = KespWatcher.start(pool, 1, 0, (score, reading) -> {
      if (closing.get()) {
        begunAfter.incrementAndGet();
      }
      if (inCall.getCount() > 0) {
        inCall.countDown();
        await(hold);
        ended.set(true);
      }
    }, flipping());
    final boolean called = await(inCall);
    final AtomicBoolean endedFirst = new AtomicBoolean();
    final Thread closer = new Thread(() -> {
      closing.set(true);
      watcher.close();
      endedFirst.set(ended.get());
    });
    closer.start();
    // Blocked or waiting in close(), or past it: never still running once the bound is reached.
    final boolean waits =
        until(() -> closer.getState() != Thread.State.RUNNABLE) && closer.isAlive();
    hold.countDown();
    final long released = System.nanoTime();
    closer.join(TimeUnit.SECONDS.toMillis(BOUND_SECONDS));
    final double closedMs = (System.nanoTime() - released) / 1e6;
    pool.shutdown();
    System.out.println("close-from-another " + (called && waits && endedFirst.get()
        && begunAfter.get() == 0 && !closer.isAlive()
        ? "waits for the call under way, begins none"
        : "called " + called + " waited " + waits + " after the call " + endedFirst.get() + ", "
            + begunAfter.get() + " calls begun after close()"));
    System.out.printf("figure close-from-another: close() returned %.1f ms after the held call "
        + "ended; %d calls begun after it began%n", closedMs, begunAfter.get());
  }

  /**
   * Two listeners, each on a single-thread executor of its own and both in a call at once, close
   * each other's watcher: both calls end.
   */
  private static void closeEachOther() {
    final ExecutorService left = Executors.newSingleThreadExecutor(DAEMONS);
    final ExecutorService right = Executors.newSingleThreadExecutor(DAEMONS);
    final CountDownLatch started = new CountDownLatch(1);
    final CountDownLatch bothIn = new CountDownLatch(2);
    final CountDownLatch bothOut = new CountDownLatch(2);
    final List<KespWatcher> watchers = new ArrayList<>();
    for (final ExecutorService pool : new ExecutorService[] {left, right}) {
      final int other = watchers.isEmpty() ? 1 : 0;
      final AtomicBoolean first = new AtomicBoolean(true);
      watchers.add(KespWatcher.start(pool, 1, 0, (score, reading) -> {
        if (first.getAndSet(false)) {
          bothIn.countDown();
          if (await(started) && await(bothIn)) {
            watchers.get(other).close();
            bothOut.countDown();
          }
        }
      }, flipping()));
    }
    started.countDown();
    final boolean ended = await(bothOut);
    if (ended) {
      // After a deadlock a close() would wait for the stuck calls too: their threads are daemons.
      for (final KespWatcher watcher : watchers) {
        watcher.close();
      }
    }
    left.shutdown();
    right.shutdown();
    System.out.println("close-each-other " + (ended ? "both calls end" : "deadlock"));
  }

  /**
   * A pool of one thread and no queue, busy with a task of its own: the watcher's reports are
   * refused, and handed again on its next reports, until the pool is free and one is delivered;
   * once the pool is shut down, a refusal stops the watcher with it.
   */
  private static void busyPool() throws InterruptedException {
    final CountDownLatch refused = new CountDownLatch(3);
    final ThreadPoolExecutor pool = new ThreadPoolExecutor(1, 1, 0, TimeUnit.SECONDS,
        new SynchronousQueue<>(), DAEMONS, (task, executor) -> {
          refused.countDown();
          throw new RejectedExecutionException("busy");
        });
    final CountDownLatch free = new CountDownLatch(1);
    pool.execute(() -> await(free));
    final CountDownLatch delivered = new CountDownLatch(1);
    final KespWatcher watcher =
        KespWatcher.start(pool, 1, 0, (score, reading) -> delivered.countDown(), flipping());
    final boolean retried = await(refused);
    final boolean openWhileBusy = !watcher.isClosed();
    free.countDown();
    final boolean got = await(delivered);
    final boolean openAfter = !watcher.isClosed();
    pool.shutdown();
    final boolean stopped = until(watcher::isClosed);
    final Throwable failure = watcher.failure();
    watcher.close();
    System.out.println("busy-pool " + (retried && openWhileBusy && got && openAfter
        ? "refusals handed again, then delivered"
        : "refused again " + retried + ", open " + openWhileBusy + ", delivered " + got
            + ", failure " + failure) + "; shut down: " + (stopped ? "stops" : "runs") + " "
        + (failure == null ? "null" : failure.getClass().getSimpleName()));
  }

  /**
   * 100,000 watchers opened and closed one at a time start at most 100 threads in all; once the
   * last closes, the watch thread ends, after its linger.
   */
  private static void churn() throws InterruptedException {
    final int pairs = 100_000;
    final java.lang.management.ThreadMXBean threads = ManagementFactory.getThreadMXBean();
    final java.lang.management.MemoryMXBean memory = ManagementFactory.getMemoryMXBean();
    final long heapBefore = memory.getHeapMemoryUsage().getCommitted();
    final long startedBefore = threads.getTotalStartedThreadCount();
    final long begin = System.nanoTime();
    for (int i = 0; i < pairs; ++i) {
      Kesp.watch(Runnable::run, 1000, 0, (score, reading) -> {}).close();
    }
    final double seconds = (System.nanoTime() - begin) / 1e9;
    final long started = threads.getTotalStartedThreadCount() - startedBefore;
    final long heapAfter = memory.getHeapMemoryUsage().getCommitted();
    Thread watch = null;
    for (final Thread thread : Thread.getAllStackTraces().keySet()) {
      if (thread.getName().equals(WatchThread.NAME)) {
        watch = thread;
      }
    }
    if (watch != null) {
      watch.join(TimeUnit.SECONDS.toMillis(BOUND_SECONDS));
    }
    final boolean ends = watch == null || !watch.isAlive();
    System.out.println("churn " + (started <= 100 ? "at most 100 threads" : started + " threads")
        + "; the watch thread " + (ends ? "ends" : "lingers on"));
    System.out.printf("figure churn: %d open-close pairs in %.2f s started %d threads; committed "
        + "heap %d -> %d MB%n", pairs, seconds, started, heapBefore >> 20, heapAfter >> 20);
  }
}
