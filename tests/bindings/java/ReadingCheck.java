// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;
import dev.kesp.KespReading;
import dev.kesp.KespStatus;
import dev.kesp.KespTrend;
import dev.kesp.KespTrendStatus;
import dev.kesp.KespWatcher;
import dev.kesp.MutableKespReading;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Reads, trends and watches through dev.kesp as an app would, for the tests on the simulated
 * device; each command prints what the test compares.
 */
public final class ReadingCheck {
  private ReadingCheck() {}

  public static void main(String[] args) throws InterruptedException {
    switch (args[0]) {
      case "read":
        read();
        break;
      case "allocation":
        allocation(Integer.parseInt(args[1]));
        break;
      case "not-loaded":
        notLoaded();
        break;
      case "hysteresis":
        hysteresis(Long.parseLong(args[1]), Integer.parseInt(args[2]));
        break;
      case "stop":
        stop();
        break;
      case "failures":
        failures();
        break;
      case "arguments":
        arguments();
        break;
      case "trend":
        trend(Double.parseDouble(args[1]), Integer.parseInt(args[2]));
        break;
      case "trend-statuses":
        trendStatuses();
        break;
      default:
        throw new IllegalArgumentException("unknown command: " + args[0]);
    }
  }

  private static String fields(KespReading r) {
    return r.status()
        + " "
        + r.entry()
        + " "
        + r.error()
        + " "
        + r.temperature()
        + " "
        + r.limit()
        + " "
        + r.headroom()
        + " "
        + r.score();
  }

  /**
   * Prints read()'s fields; then whether read(into) gives the same and whether both readings'
   * times lie between System.nanoTime() before and after the call (the same clock).
   */
  private static void read() {
    final long before = System.nanoTime();
    final KespReading reading = Kesp.read();
    final MutableKespReading into = new MutableKespReading();
    final MutableKespReading returned = Kesp.read(into);
    final long after = System.nanoTime();
    System.out.println(fields(reading));
    final KespReading kept = into.toReading();
    final boolean same =
        returned == into
            && fields(kept).equals(fields(reading))
            && kept.toString().equals(into.toString());
    final boolean clock =
        before <= reading.timeNanos()
            && reading.timeNanos() <= into.timeNanos()
            && into.timeNanos() <= after;
    System.out.println((same ? "same" : "differs: " + into) + " " + (clock ? "clock" : "no clock"));
  }

  /**
   * Prints "none a call" when this thread allocated fewer bytes than `calls` over `calls` calls of
   * read(into), each fed to a trend, after as many to warm up (HotSpot's per-thread count), else
   * the bytes: one object a call would be 16 bytes or more a call, while the compiler's own work
   * now and then may allocate a few hundred bytes in all.
   */
  private static void allocation(int calls) {
    final com.sun.management.ThreadMXBean threads =
        (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
    final long me = Thread.currentThread().getId();
    final MutableKespReading reading = new MutableKespReading();
    final KespTrend trend = Kesp.trend();
    long bytes = 0;
    for (int round = 0; round < 2; ++round) {
      final long before = threads.getThreadAllocatedBytes(me);
      for (int i = 0; i < calls; ++i) {
        trend.add(Kesp.read(reading));
        trend.secondsLeft();
      }
      bytes = threads.getThreadAllocatedBytes(me) - before;
    }
    System.out.println(bytes < calls ? "none a call" : bytes + " bytes");
  }

  /**
   * Without the native library: read() and read(into), a trend fed that reading, and a watcher's
   * reports over half a second (the first reading, once).
   */
  private static void notLoaded() throws InterruptedException {
    System.out.println(fields(Kesp.read()));
    System.out.println(fields(Kesp.read(new MutableKespReading()).toReading()));
    final KespTrend trend = Kesp.trend();
    System.out.println(
        trend.status() + " " + trend.add(Kesp.read()) + " " + trend.rate() + " "
            + trend.secondsLeft());
    final List<String> reports = new ArrayList<>();
    final KespWatcher watcher =
        Kesp.watch(
            Runnable::run,
            20,
            0,
            (score, reading) -> {
              synchronized (reports) {
                reports.add(score + " " + reading.status());
              }
            });
    Thread.sleep(500);
    watcher.close();
    synchronized (reports) {
      System.out.println(reports);
    }
  }

  /** A reading of the test's own, every 2 ms, for the times at which the device changed. */
  private static final class Sample {
    final long time;
    final KespStatus status;
    final int score;

    Sample(MutableKespReading reading) {
      time = reading.timeNanos();
      status = reading.status();
      score = reading.score();
    }
  }

  private static final class Report {
    final int score;
    final KespReading reading;

    Report(int score, KespReading reading) {
      this.score = score;
      this.reading = reading;
    }
  }

  /**
   * Watches every 50 ms with a rise dwell time of `dwellMs` until `count` reports have come,
   * sampling the device meanwhile; prints the reports (score, or status when it is not READING)
   * with their kind, then each report whose timing is wrong by the readings' own times: a drop
   * later than half the dwell time after the samples first showed it, a rise before the dwell
   * time after the last sample below it.
   */
  private static void hysteresis(long dwellMs, int count) throws InterruptedException {
    final List<Sample> samples = new ArrayList<>();
    final List<Report> reports = new ArrayList<>();
    final ExecutorService executor = Executors.newSingleThreadExecutor();
    final KespWatcher watcher =
        Kesp.watch(
            executor,
            50,
            dwellMs,
            (score, reading) -> {
              synchronized (reports) {
                reports.add(new Report(score, reading));
                reports.notifyAll();
              }
            });
    final MutableKespReading reading = new MutableKespReading();
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
    while (System.nanoTime() < end) {
      samples.add(new Sample(Kesp.read(reading)));
      synchronized (reports) {
        if (reports.size() >= count) {
          break;
        }
      }
      Thread.sleep(2);
    }
    watcher.close();
    executor.shutdown();
    final List<Report> got;
    synchronized (reports) {
      got = new ArrayList<>(reports);
    }
    final long dwell = TimeUnit.MILLISECONDS.toNanos(dwellMs);
    final StringBuilder kinds = new StringBuilder();
    final StringBuilder wrong = new StringBuilder();
    Report previous = null;
    for (final Report report : got) {
      final long time = report.reading.timeNanos();
      final String kind;
      if (previous == null) {
        kind = "first";
      } else if (report.reading.status() != previous.reading.status()) {
        kind = "status";
      } else if (report.score < previous.score) {
        kind = "drop";
        // The first sample since the previous report that showed the lower score.
        for (final Sample sample : samples) {
          if (sample.time > previous.reading.timeNanos()
              && sample.status == KespStatus.READING
              && sample.score <= report.score) {
            if (time - sample.time >= dwell / 2) {
              wrong.append(" drop to ").append(report.score).append(' ')
                  .append((time - sample.time) / 1_000_000).append(" ms late;");
            }
            break;
          }
        }
      } else {
        kind = "rise";
        // The last sample before the report below the score it rose to.
        long below = Long.MIN_VALUE;
        for (final Sample sample : samples) {
          if (sample.time < time
              && (sample.status != KespStatus.READING || sample.score < report.score)) {
            below = sample.time;
          }
        }
        // Less 20 ms, for a sample whose clock read came late, after the device had changed.
        if (time - below < dwell - TimeUnit.MILLISECONDS.toNanos(20)) {
          wrong.append(" rise to ").append(report.score).append(" after ")
              .append((time - below) / 1_000_000).append(" ms;");
        }
      }
      kinds.append(kinds.length() == 0 ? "" : " ").append(kind).append(':')
          .append(report.reading.status() == KespStatus.READING
              ? String.valueOf(report.score)
              : report.reading.status().name());
      previous = report;
    }
    System.out.println(kinds);
    System.out.println(wrong.length() == 0 ? "on time" : "late or early:" + wrong);
  }

  /** The names of the library's threads that are alive. */
  private static List<String> kespThreads() {
    final List<String> names = new ArrayList<>();
    for (final Thread thread : Thread.getAllStackTraces().keySet()) {
      if (thread.getName().startsWith("kesp")) {
        names.add(thread.getName() + (thread.isDaemon() ? "(daemon)" : ""));
      }
    }
    return names;
  }

  /** Polls until no thread of the library is left, for at most five seconds. */
  private static List<String> kespThreadsOnceGone() throws InterruptedException {
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
    List<String> threads = kespThreads();
    while (!threads.isEmpty() && System.nanoTime() < end) {
      Thread.sleep(10);
      threads = kespThreads();
    }
    return threads;
  }

  private static final class Counting implements KespWatcher.Listener {
    final AtomicInteger calls = new AtomicInteger();
    final int closeAt;
    volatile KespWatcher self;

    Counting(int closeAt) {
      this.closeAt = closeAt;
    }

    @Override
    public void onChange(int score, KespReading reading) {
      if (calls.incrementAndGet() == closeAt) {
        self.close();
      }
    }
  }

  private static void awaitCalls(Counting listener, int calls) throws InterruptedException {
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
    while (listener.calls.get() < calls && System.nanoTime() < end) {
      Thread.sleep(5);
    }
  }

  /**
   * On a device whose score changes every 100 ms: the library's threads before any watcher, with
   * three; a watcher that closes itself in its third call and one closed after its third call,
   * their calls a second later; the calls a watcher still open got meanwhile; the threads once
   * every watcher is closed, and again after a second round.
   */
  private static void stop() throws InterruptedException {
    final StringBuilder out = new StringBuilder("before " + kespThreads());
    final ExecutorService executor = Executors.newFixedThreadPool(4);
    final Counting closesItself = new Counting(3);
    final Counting closedAfter = new Counting(-1);
    final Counting open = new Counting(-1);
    closesItself.self = Kesp.watch(executor, 10, 0, closesItself);
    final KespWatcher closedAfterWatcher = Kesp.watch(executor, 10, 0, closedAfter);
    final KespWatcher openWatcher = Kesp.watch(executor, 10, 0, open);
    out.append(" watching ").append(kespThreads());
    awaitCalls(closedAfter, 3);
    closedAfterWatcher.close();
    final int closedAfterCalls = closedAfter.calls.get();
    awaitCalls(closesItself, 3);
    final int openCalls = open.calls.get();
    Thread.sleep(1000);
    out.append(" calls ").append(closesItself.calls.get()).append(' ')
        .append(closedAfter.calls.get() - closedAfterCalls)
        .append(" closed ").append(closesItself.self.isClosed()).append(' ')
        .append(closedAfterWatcher.isClosed())
        .append(" open ").append(open.calls.get() - openCalls >= 5 ? "called" : "not called")
        .append(' ').append(openWatcher.isClosed());
    openWatcher.close();
    out.append(" after ").append(kespThreadsOnceGone());
    final Counting again = new Counting(1);
    again.self = Kesp.watch(executor, 10, 0, again);
    awaitCalls(again, 1);
    out.append(" again ").append(again.calls.get()).append(' ').append(kespThreadsOnceGone());
    executor.shutdown();
    System.out.println(out);
  }

  /**
   * On a device whose score changes every 100 ms: watchers whose listener throws (on an executor
   * and on the watch thread itself), whose executor is shut down before its first report, or after
   * its second, and so refuses;
   * once all have stopped, whether a watcher started before them is still called. Prints each
   * one's closed state and failure.
   */
  private static void failures() throws InterruptedException {
    final ExecutorService executor = Executors.newFixedThreadPool(2);
    final Counting healthy = new Counting(-1);
    final KespWatcher healthyWatcher = Kesp.watch(executor, 10, 0, healthy);
    final AtomicInteger accepted = new AtomicInteger();
    // A pool refuses for good once shut down: before its first report, and after its second.
    final ExecutorService shutDown = Executors.newSingleThreadExecutor();
    shutDown.shutdown();
    final ExecutorService later = Executors.newSingleThreadExecutor();
    final KespWatcher[] failing = {
      Kesp.watch(executor, 10, 0, (score, reading) -> {
        throw new IllegalStateException("listener");
      }),
      Kesp.watch(Runnable::run, 10, 0, (score, reading) -> {
        throw new UnsupportedOperationException("listener on the watch thread");
      }),
      Kesp.watch(shutDown, 10, 0, (score, reading) -> {}),
      Kesp.watch(later, 10, 0, (score, reading) -> {
        if (accepted.incrementAndGet() == 2) {
          later.shutdown();
        }
      }),
    };
    final long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
    for (final KespWatcher watcher : failing) {
      while (!watcher.isClosed() && System.nanoTime() < end) {
        Thread.sleep(5);
      }
    }
    final int before = healthy.calls.get();
    awaitCalls(healthy, before + 5);
    final StringBuilder out = new StringBuilder();
    for (final KespWatcher watcher : failing) {
      final Throwable failure = watcher.failure();
      out.append(watcher.isClosed()).append(' ')
          .append(failure == null ? "null" : failure.getClass().getSimpleName()).append(' ');
    }
    out.append("then ").append(healthy.calls.get() >= before + 5 ? "called" : "not called")
        .append(' ').append(healthyWatcher.failure());
    healthyWatcher.close();
    executor.shutdown();
    System.out.println(out);
  }

  private interface Call {
    void run() throws Exception;
  }

  private static String thrown(Call call) {
    try {
      call.run();
      return "none";
    } catch (Exception e) {
      return e.getClass().getSimpleName();
    }
  }

  /** What each bad argument throws, and the library's threads afterwards (none). */
  private static void arguments() {
    final KespWatcher.Listener listener = (score, reading) -> {};
    System.out.println(
        String.join(
            " ",
            thrown(() -> Kesp.watch(null, 10, listener)),
            thrown(() -> Kesp.watch(Runnable::run, 10, null)),
            thrown(() -> Kesp.watch(Runnable::run, 0, listener)),
            thrown(() -> Kesp.watch(Runnable::run, -1, 0, listener)),
            thrown(() -> Kesp.watch(Runnable::run, 10, -1, listener)),
            thrown(() -> Kesp.read(null)),
            thrown(() -> Kesp.trend().add((KespReading) null)),
            thrown(() -> Kesp.trend().add((MutableKespReading) null)),
            kespThreads().toString()));
  }

  /**
   * Feeds a trend a reading every 100 ms for `seconds` on a device whose temperature rises at
   * `rate` driver units a second (0 for a flat one); prints how many samples gave each status,
   * and for a ramp how many RISING estimates were within 15 % or 2 s of the seconds left that the
   * reading and the rate give.
   */
  private static void trend(double rate, int seconds) throws InterruptedException {
    final KespTrend trend = Kesp.trend();
    final MutableKespReading reading = new MutableKespReading();
    final int[] counts = new int[KespTrendStatus.values().length];
    int close = 0;
    for (int i = 0; i < seconds * 10; ++i) {
      final KespTrendStatus status = trend.add(Kesp.read(reading));
      ++counts[status.ordinal()];
      if (status == KespTrendStatus.RISING && rate > 0) {
        final double truth = reading.headroom() / rate;
        if (Math.abs(trend.secondsLeft() - truth) <= Math.max(0.15 * truth, 2)) {
          ++close;
        }
      }
      Thread.sleep(100);
    }
    final StringBuilder out = new StringBuilder();
    for (final KespTrendStatus status : KespTrendStatus.values()) {
      if (counts[status.ordinal()] > 0) {
        out.append(status).append('=').append(counts[status.ordinal()]).append(' ');
      }
    }
    System.out.println(out + "close=" + close);
  }

  /**
   * Prints the trend status that each of the C library's values -1 to 9, 99 and
   * Integer.MAX_VALUE reads as (the values of a later library among them).
   */
  private static void trendStatuses() {
    final StringBuilder out = new StringBuilder();
    try {
      final java.lang.reflect.Method of = KespTrendStatus.class.getDeclaredMethod("of", int.class);
      of.setAccessible(true);
      for (final int code : new int[] {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99, Integer.MAX_VALUE}) {
        out.append(of.invoke(null, code)).append(' ');
      }
    } catch (ReflectiveOperationException e) {
      throw new IllegalStateException(e);
    }
    System.out.println(out.toString().trim());
  }
}
