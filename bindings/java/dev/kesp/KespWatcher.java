// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import androidx.annotation.NonNull;
import androidx.annotation.Nullable;
import java.io.Closeable;
import java.util.Objects;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;

/**
 * Watches the thermal driver and reports changes of score and of status to a listener; {@link
 * Kesp#watch(Executor, long, long, Listener)} starts one, {@link #close()} stops it. A {@link
 * Closeable}, so that Kotlin's {@code use { }} and Java's try-with-resources close it.
 *
 * <p>Every period, the watcher is given a reading on the library's watch thread, one daemon thread
 * shared by every watcher, which runs while a watcher is open and for {@link
 * #THREAD_LINGER_MILLIS} after the last one closes; watchers due at the same time share one
 * reading. It reports, on the rules of the native library's watcher (kesp_read.h), the same in
 * every binding:
 *
 * <ul>
 *   <li>the first reading, once;
 *   <li>a change of {@link KespReading#status() status}, at once, with the reading's score for a
 *       {@link KespStatus#READING} and 0 for any other;
 *   <li>a drop of the score, at once, on the first reading that shows it;
 *   <li>a rise of the score only once it has held for the rise dwell time: the score reported is
 *       the highest that every reading of the last dwell time has reached, timed by the readings'
 *       own {@link KespReading#timeNanos() times}. A drop before then cancels the rise.
 * </ul>
 *
 * <p>Readings are taken on a grid of the period (times that are whole multiples of it on the
 * clock of {@link System#nanoTime()}), so that watchers of the same period, or of periods that
 * divide one another, share their readings, and the cost of the watch thread hardly grows with
 * the number of watchers. The shortest period is 1 ms. A reading that comes a period or more late
 * (the machine was busy, or a listener run on the watch thread held it up) is not made up for with
 * a burst: the periods it skipped are counted in {@link #missedPeriods()}.
 *
 * <p>The listener runs on the watcher's executor, one report at a time and in order, even on an
 * executor of several threads. The reports of one reading for the watchers that share an executor
 * are handed to it as one task, which calls their listeners one after another. A report not yet
 * delivered when a newer one comes is replaced by the newer: the listener always gets the latest,
 * never a backlog, so a slow executor holds one report at most. A report that the executor
 * accepted and has not begun to run a second later (or one period later, for a longer period), as
 * when it dropped the task, is handed to it again; the task dropped, should it ever run, does
 * nothing. A report the executor refuses with a {@link RejectedExecutionException} (a busy pool
 * with a bounded queue) is handed again with the watcher's next report, or with none, a second
 * (or a period) later.
 *
 * <p>The executor's {@code execute} is called on the watch thread. A listener that runs there (a
 * direct executor such as {@code Runnable::run}, or a pool's {@link
 * java.util.concurrent.ThreadPoolExecutor.CallerRunsPolicy} when the pool is full) holds up, for as
 * long as it runs, the readings of every watcher and the handing of this tick's reports to the
 * executors not yet handed theirs; each watcher's next reading comes late and its {@link
 * #missedPeriods()} counts the periods skipped, and no report is lost, the latest being delivered
 * afterwards. Listeners run on any other thread hold up their own watcher alone.
 *
 * <p>A watcher stops for good when it is closed, when its listener throws, when its executor
 * refuses a report once it is shut down (an {@link ExecutorService} whose {@link
 * ExecutorService#isShutdown()} is true), when its executor throws anything but a {@link
 * RejectedExecutionException}, or when an Error strikes its reading on the watch thread; {@link
 * #failure()} then keeps what was thrown. As with {@link
 * java.util.concurrent.ScheduledExecutorService#scheduleAtFixedRate}, nothing is rethrown: the
 * other watchers and the watch thread carry on. Should an Error end the watch thread itself, every
 * watcher it watched stops with that Error, and the next watcher started starts a new thread.
 */
public final class KespWatcher implements Closeable {
  /** Receives a watcher's reports. */
  public interface Listener {
    /**
     * One report: {@code score} is the score after the watcher's hysteresis (0 when the reading's
     * status is not {@link KespStatus#READING}), {@code reading} the reading that made the change.
     */
    void onChange(int score, @NonNull KespReading reading);
  }

  /** The rise dwell time of {@link Kesp#watch(Executor, long, Listener)}: ten seconds. */
  public static final long DEFAULT_RISE_DWELL_MILLIS = KespHeader.WATCH_DEFAULT_DWELL_MS;

  /**
   * How long the watch thread waits for a new watcher once the last one has closed before it ends:
   * two seconds, so that watchers opened and closed one after another share one thread.
   */
  public static final long THREAD_LINGER_MILLIS = 2_000;

  private static final long STALL_NANOS = TimeUnit.SECONDS.toNanos(1);

  private final Executor executor;
  private final Listener listener;
  final long periodNanos;
  // How long a handed report may wait to begin before it is handed again.
  private final long stallNanos;

  // Where the readings come from.
  final Readings readings;

  // The native watcher's state, or null without the native library; the watch thread's alone.
  private final long[] state;
  private boolean reported; // without the native library: whether the one report was made

  // The watch thread's alone.
  long due;
  private long handedAt;
  private long lastToken;
  private boolean refused; // the report last handed was refused: hand it with the next one

  // The report waiting for delivery, if any: only the latest is kept.
  private final AtomicReference<Report> pending = new AtomicReference<>();
  // IDLE, RUNNING while a delivery runs on the executor, or the token (> 0) of the delivery last
  // handed to it and not yet begun. Only the delivery of that token may begin.
  private final AtomicLong delivery = new AtomicLong(IDLE);
  private static final long IDLE = 0;
  private static final long RUNNING = -1;
  // The thread in a call of the listener, or null: set before `closed` is looked at, as close()
  // sets `closed` before it looks at this, so that either the call sees the close or the close
  // sees the call and waits for its end. No lock is held across a call.
  private volatile Thread caller;
  // Whether a close() waits on `ended` for the call under way, to be told when it ends.
  private volatile boolean awaited;
  private final Object ended = new Object();
  // How many listener calls of any watcher each thread is in: close() on such a thread never
  // waits for a call on another, so that listeners that close each other's watchers cannot
  // deadlock. Neither withInitial(), which Android has only from API 26, nor a subclass, whose
  // initialValue() a shrinker not shown the platform's classes would rename: null until set.
  private static final ThreadLocal<int[]> IN_CALL = new ThreadLocal<>();
  private volatile boolean closed;
  private volatile KespTrace trace;
  private volatile Throwable failure;
  private final AtomicLong missed = new AtomicLong();

  static final class Report {
    final int score;
    final KespReading reading;

    Report(int score, KespReading reading) {
      this.score = score;
      this.reading = reading;
    }
  }

  // What Kesp.watch() and KespSources.watch() do with their arguments: each
  // checked as the JDK checks its own, then a watcher of `readings` started.
  static KespWatcher start(
      Executor executor,
      long periodMillis,
      long riseDwellMillis,
      Listener listener,
      Readings readings) {
    Objects.requireNonNull(executor, "executor");
    Objects.requireNonNull(listener, "listener");
    if (periodMillis <= 0) {
      throw new IllegalArgumentException("periodMillis must be above 0: " + periodMillis);
    }
    if (riseDwellMillis < 0) {
      throw new IllegalArgumentException("riseDwellMillis must not be below 0: " + riseDwellMillis);
    }
    final KespWatcher watcher =
        new KespWatcher(
            executor,
            TimeUnit.MILLISECONDS.toNanos(periodMillis),
            TimeUnit.MILLISECONDS.toNanos(riseDwellMillis),
            listener,
            readings);
    WatchThread.add(watcher);
    return watcher;
  }

  KespWatcher(Executor executor, long periodNanos, long dwellNanos, Listener listener) {
    this(executor, periodNanos, dwellNanos, listener, Readings.DRIVER);
  }

  KespWatcher(
      Executor executor,
      long periodNanos,
      long dwellNanos,
      Listener listener,
      Readings readings) {
    this.executor = executor;
    this.readings = readings;
    this.periodNanos = periodNanos;
    this.stallNanos = Math.max(STALL_NANOS, periodNanos);
    this.listener = listener;
    if (Kesp.loadError() == null) {
      state = new long[Kesp.nativeWatchWords()];
      Kesp.nativeWatchInit(state, dwellNanos);
    } else {
      state = null;
    }
  }

  /**
   * Stops the watcher: no call of its listener begins once this has begun, and a report it had not
   * yet delivered is dropped. A call under way on another thread is waited for, that one alone, so
   * that none runs once this has returned. Called from a listener, this watcher's or another's, it
   * returns at once, without waiting for a call on another thread, so that listeners may close
   * each other's watchers; the call under way, if any, runs to its end. (So do not close a watcher
   * from a thread its listener waits for.) May be called more than once. Never throws.
   */
  @Override
  public void close() {
    closed = true;
    pending.set(null);
    WatchThread.remove(this);
    final Thread me = Thread.currentThread();
    final Thread calling = caller;
    final int[] depth = IN_CALL.get();
    if (calling == null || calling == me || (depth != null && depth[0] > 0)) {
      return;
    }
    boolean interrupted = false;
    synchronized (ended) {
      awaited = true;
      Thread now;
      while ((now = caller) != null && now != me) {
        try {
          ended.wait();
        } catch (InterruptedException e) {
          interrupted = true; // the wait is for one call's end: kept for the caller
        }
      }
    }
    if (interrupted) {
      me.interrupt();
    }
  }

  /** Whether the watcher has stopped: closed, or stopped by a failure. */
  public boolean isClosed() {
    return closed;
  }

  /**
   * What stopped the watcher: what its listener threw, what its executor threw when handed a
   * report, or the Error that struck its reading; null while it runs and after a plain {@link
   * #close()}.
   */
  public @Nullable Throwable failure() {
    return failure;
  }

  /**
   * Puts every reading this watcher takes on `trace`'s counters too, inside the tick's one native
   * call, from its next tick on; null stops it. The caller owns the trace: once it is closed, the
   * watcher's readings trace as nothing. A reading shared by several watchers of one source at a
   * tick is traced once by each that asks. Returns this watcher.
   */
  public @NonNull KespWatcher trace(@Nullable KespTrace trace) {
    this.trace = trace;
    return this;
  }

  /**
   * How many periods this watcher's readings have skipped so far because the watch thread came
   * late, by a period or more: 0 while every period is held.
   */
  public long missedPeriods() {
    return missed.get();
  }

  /**
   * Stops the watcher with `thrown`, from the watch thread or from a listener's call: without
   * waiting for a call under way, which may not be this thread's to wait for.
   */
  void fail(Throwable thrown) {
    if (!closed) {
      failure = thrown;
      closed = true;
    }
    pending.set(null);
    WatchThread.remove(this);
  }

  /**
   * One period's reading, on the watch thread: feeds the native watcher and, when it reports,
   * hands the report to the executor; hands one again that has waited too long to begin.
   */
  void tick(WatchThread.Tick tick) {
    if (closed) {
      return;
    }
    if (tick.now - due >= periodNanos) {
      missed.addAndGet((tick.now - due) / periodNanos);
    }
    final WatchThread.Taken taken = tick.of(readings);
    final int score;
    if (state == null) {
      // Without the native library every reading is NOT_LOADED: the first is all there is.
      if (!taken.fresh) {
        readings.readInto(taken.reading.fields);
      }
      score = reported ? NO_CHANGE : 0;
      reported = true;
    } else {
      final KespTrace traced = trace;
      if (traced == null) {
        score = scoreOf(readings.watch(state, taken.reading.fields, !taken.fresh, 0));
      } else {
        // The trace's lock keeps its native state from being closed under the tick.
        synchronized (traced) {
          score = scoreOf(readings.watch(state, taken.reading.fields, !taken.fresh, traced.handle()));
        }
      }
    }
    taken.read();
    final boolean fresh = score != NO_CHANGE;
    if (fresh) {
      pending.set(new Report(score, taken.immutable()));
    }
    if (pending.get() != null) {
      hand(tick, fresh);
    }
  }

  static final int NO_CHANGE = Integer.MIN_VALUE;

  /** The score to report of a native tick's answer, or NO_CHANGE. */
  private static int scoreOf(long result) {
    // A positive event is a report, of whatever kind, as kesp_read.h has every binding read it.
    return (int) result > 0 ? (int) (result >> 32) : NO_CHANGE;
  }

  /**
   * The score to report for a reading of this status (the C library's value), score and time, or
   * NO_CHANGE: the native watcher's answer. Package-private for the test vectors' check.
   */
  int change(int status, int score, long timeNanos) {
    return change(status, score, timeNanos, 0);
  }

  /**
   * The same for a reading of `source` (the C library's value; 0, none said): a reading of another
   * source than the last is on another scale, which the native watcher reports as a STATUS change.
   */
  int change(int status, int score, long timeNanos, int source) {
    if (state == null) {
      if (reported) {
        return NO_CHANGE;
      }
      reported = true;
      return 0;
    }
    return scoreOf(
        Kesp.nativeWatchTick(state, null, 0, null, false, status, score, timeNanos, source, 0, 0, 0));
  }

  /**
   * Hands the pending report to the executor, with the other watchers of this tick that share it,
   * unless a delivery runs or was handed lately, or was refused lately and this tick brings no new
   * report (`fresh`).
   */
  private void hand(WatchThread.Tick tick, boolean fresh) {
    while (true) {
      final long current = delivery.get();
      if (current == RUNNING || (current != IDLE && tick.now - handedAt < stallNanos)) {
        return; // that delivery takes the pending report
      }
      if (current == IDLE && refused && !fresh && tick.now - handedAt < stallNanos) {
        return; // handed again with the next report, or a stall time on
      }
      final long token = ++lastToken;
      if (delivery.compareAndSet(current, token)) {
        handedAt = tick.now;
        refused = false;
        tick.deliver(executor, this, token);
        return;
      }
      // A delivery began or ended meanwhile: look again.
    }
  }

  /**
   * On the watch thread: the executor threw `thrown` when handed the delivery of `token`. A
   * refusal from an executor that is not shut down (busy) keeps the report for the next hand;
   * anything else stops the watcher.
   */
  void refused(long token, Throwable thrown) {
    if (!(thrown instanceof RejectedExecutionException) || isShutDown(executor)) {
      fail(thrown);
      return;
    }
    // Unless the task ran after all, or the watcher moved on meanwhile.
    if (delivery.compareAndSet(token, IDLE)) {
      refused = true;
    }
  }

  private static boolean isShutDown(Executor executor) {
    try {
      return executor instanceof ExecutorService && ((ExecutorService) executor).isShutdown();
    } catch (Throwable thrown) {
      return true; // an executor that cannot say: taken at its refusal's word
    }
  }

  /**
   * On the executor: the pending reports in order, until none is left or the watcher stops; only
   * if `token` is the delivery last handed (one handed again since, or after the watcher moved on,
   * does nothing).
   */
  void deliver(long token) {
    if (!delivery.compareAndSet(token, RUNNING)) {
      return;
    }
    while (true) {
      Report report;
      while ((report = pending.getAndSet(null)) != null) {
        if (!call(report)) {
          delivery.set(IDLE);
          return;
        }
      }
      delivery.set(IDLE);
      // A report the watch thread added after the last poll, while this delivery still ran, is
      // this delivery's to make unless the watch thread has handed it meanwhile.
      if (pending.get() == null || !delivery.compareAndSet(IDLE, RUNNING)) {
        return;
      }
    }
  }

  /** One call of the listener, unless the watcher has stopped; false once it has. */
  private boolean call(Report report) {
    caller = Thread.currentThread();
    try {
      int[] depth = IN_CALL.get();
      if (depth == null) {
        depth = new int[1];
        IN_CALL.set(depth);
      }
      if (closed) {
        return false;
      }
      ++depth[0];
      try {
        listener.onChange(report.score, report.reading);
      } finally {
        --depth[0];
      }
      return !closed;
    } catch (Throwable thrown) {
      fail(thrown);
      return false;
    } finally {
      caller = null;
      if (awaited) {
        synchronized (ended) {
          ended.notifyAll();
        }
      }
    }
  }
}
