// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;
import dev.kesp.KespWatcher;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * What many watchers cost, against one in the same run: the kesp-watch thread's CPU time and the
 * process's, as a share of one core, and how late the reports come, on a device whose score
 * changes every 100 ms (the bench's replay). A benchmark, not a test: its figures are the
 * machine's.
 *
 * <p>Usage: WatchBench WATCHERS PERIOD_MS SECONDS
 */
public final class WatchBench {
  private WatchBench() {}

  public static void main(String[] args) throws Exception {
    if (args.length == 1 && (args[0].equals("--help") || args[0].equals("-h"))) {
      System.out.println("usage: WatchBench WATCHERS PERIOD_MS SECONDS\n"
          + "The watch thread's cost and the reports' lateness of WATCHERS watchers against one.");
      return;
    }
    final int watchers;
    final long period;
    final int seconds;
    try {
      watchers = Integer.parseInt(args[0]);
      period = Long.parseLong(args[1]);
      seconds = Integer.parseInt(args[2]);
      if (watchers < 1 || period < 1 || seconds < 1 || args.length != 3) {
        throw new IllegalArgumentException();
      }
    } catch (RuntimeException e) {
      System.err.println("usage: WatchBench WATCHERS PERIOD_MS SECONDS (each a whole number above 0)");
      System.exit(2);
      return;
    }
    // Warm up the compiler on both paths, then measure one and many.
    run(1, period, 2);
    run(watchers, period, 2);
    final Result one = run(1, period, seconds);
    final Result many = run(watchers, period, seconds);
    System.out.println(one.line(1, period));
    System.out.println(many.line(watchers, period));
    System.out.printf("ratio %d/1: watch thread %.2f, process %.2f%n", watchers,
        many.watchCpu / Math.max(one.watchCpu, 1e-9), many.processCpu / Math.max(one.processCpu, 1e-9));
  }

  static final class Result {
    double watchCpu; // share of a core
    double processCpu;
    long reports;
    long missed = -1;
    double[] age; // ms from a report's reading to its listener call
    double[] fromDue; // ms from the reading's time on the period's grid to the listener call
    double[] spread; // ms from the first listener call of a change to the last

    String line(int watchers, long period) {
      return String.format(
          "%d watcher(s) at %d ms: kesp-watch %.1f %% of a core, process %.1f %%; %d reports; "
              + "reading to listener p50 %.3f p99 %.3f max %.3f ms; due to listener p99 %.3f max "
              + "%.3f ms; one change across the listeners max spread %.3f ms; missed periods %s",
          watchers, period, 100 * watchCpu, 100 * processCpu, reports, pct(age, 50), pct(age, 99),
          pct(age, 100), pct(fromDue, 99), pct(fromDue, 100), pct(spread, 100),
          missed < 0 ? "n/a" : Long.toString(missed));
    }
  }

  static double pct(double[] values, int p) {
    if (values.length == 0) {
      return Double.NaN;
    }
    final double[] sorted = values.clone();
    Arrays.sort(sorted);
    return sorted[Math.min(sorted.length - 1, (int) Math.ceil(p / 100.0 * sorted.length) - 1 < 0
        ? 0 : (int) Math.ceil(p / 100.0 * sorted.length) - 1)];
  }

  static Result run(int count, long period, int seconds) throws Exception {
    final ThreadMXBean threads = ManagementFactory.getThreadMXBean();
    final com.sun.management.OperatingSystemMXBean os =
        (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
    final ExecutorService executor = Executors.newFixedThreadPool(2);
    final int capacity = 1 << 20;
    final long[] readingTimes = new long[capacity];
    final long[] callTimes = new long[capacity];
    final int[] used = {0};
    final List<KespWatcher> open = new ArrayList<>();
    for (int i = 0; i < count; ++i) {
      open.add(Kesp.watch(executor, period, 0, (score, reading) -> {
        final long now = System.nanoTime();
        synchronized (used) {
          if (used[0] < capacity) {
            readingTimes[used[0]] = reading.timeNanos();
            callTimes[used[0]] = now;
            ++used[0];
          }
        }
      }));
    }
    Thread.sleep(200); // the first reports
    synchronized (used) {
      used[0] = 0;
    }
    Thread watch = null;
    for (final Thread thread : Thread.getAllStackTraces().keySet()) {
      if (thread.getName().equals("kesp-watch")) {
        watch = thread;
      }
    }
    final long watchBefore = watch == null ? 0 : threads.getThreadCpuTime(watch.getId());
    final long processBefore = os.getProcessCpuTime();
    final long wallBefore = System.nanoTime();
    Thread.sleep(TimeUnit.SECONDS.toMillis(seconds));
    final long wall = System.nanoTime() - wallBefore;
    final long watchCpu = watch == null ? 0 : threads.getThreadCpuTime(watch.getId()) - watchBefore;
    final long processCpu = os.getProcessCpuTime() - processBefore;
    final Result result = new Result();
    try {
      long missed = 0;
      for (final KespWatcher watcher : open) {
        missed += (Long) KespWatcher.class.getMethod("missedPeriods").invoke(watcher);
      }
      result.missed = missed;
    } catch (NoSuchMethodException e) {
      // a library without the count
    }
    for (final KespWatcher watcher : open) {
      watcher.close();
    }
    executor.shutdown();
    executor.awaitTermination(5, TimeUnit.SECONDS);
    final int n;
    synchronized (used) {
      n = used[0];
    }
    result.watchCpu = (double) watchCpu / wall;
    result.processCpu = (double) processCpu / wall;
    result.reports = n;
    result.age = new double[n];
    // The grid time at or before a reading is when it was due, unless it came a period or more
    // late, which the missed periods count.
    result.fromDue = new double[n];
    // One change: the reports of readings taken within 50 ms of one another (the score changes
    // every 100 ms), whoever read them.
    final List<Double> spreads = new ArrayList<>();
    final Integer[] order = new Integer[n];
    for (int i = 0; i < n; ++i) {
      result.age[i] = (callTimes[i] - readingTimes[i]) / 1e6;
      final long periodNanos = TimeUnit.MILLISECONDS.toNanos(period);
      result.fromDue[i] = (callTimes[i] - readingTimes[i] + Math.floorMod(readingTimes[i], periodNanos)) / 1e6;
      order[i] = i;
    }
    Arrays.sort(order, (a, b) -> Long.compare(readingTimes[a], readingTimes[b]));
    int begin = 0;
    for (int i = 1; i <= n; ++i) {
      if (i == n || readingTimes[order[i]] - readingTimes[order[begin]] > 50_000_000L) {
        long first = Long.MAX_VALUE;
        long last = Long.MIN_VALUE;
        for (int j = begin; j < i; ++j) {
          first = Math.min(first, callTimes[order[j]]);
          last = Math.max(last, callTimes[order[j]]);
        }
        if (i - begin >= count) {
          spreads.add((last - first) / 1e6);
        }
        begin = i;
      }
    }
    result.spread = new double[spreads.size()];
    for (int i = 0; i < spreads.size(); ++i) {
      result.spread[i] = spreads.get(i);
    }
    return result;
  }
}
