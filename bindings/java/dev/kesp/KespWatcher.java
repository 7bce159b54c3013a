// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import androidx.annotation.NonNull;
import androidx.annotation.Nullable;
import java.util.Objects;
import java.util.concurrent.Executor;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;

/**
 * Watches the thermal driver and reports changes of score and of status to a listener; {@link
 * Kesp#watch(Executor, long, long, Listener)} starts one, {@link #close()} stops it.
 *
 * <p>Every period, the watcher is given a reading on the library's watch thread, one daemon thread
 * shared by every watcher, which runs only while a watcher is open; watchers due at the same time
 * share one reading. It reports, on the rules of the native library's watcher (kesp_read.h), the
 * same in every binding:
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
 * are handed to it as one task, which calls their listeners one after another. A report not yet delivered when a newer one comes is replaced by
 * the newer: the listener always gets the latest, never a backlog, so a slow executor holds one
 * report at most. A report that the executor accepted and has not begun to run a second later (or
 * one period later, for a longer period), as when it dropped the task, is handed to it again; the
 * task dropped, should it ever run, does nothing. A listener run on the watch thread itself (a
 * direct executor, {@code Runnable::run}) holds up every watcher while it runs.
 *
 * <p>A watcher stops for good when it is closed, when its listener throws, when its executor
 * refuses a report (a {@link RejectedExecutionException}, or any other throwable from {@link
 * Executor#execute}), or when an Error strikes its reading on the watch thread; {@link
 * #failure()} then keeps what was thrown. As with {@link
 * java.util.concurrent.ScheduledExecutorService#scheduleAtFixedRate}, nothing is rethrown: the
 * other watchers and the watch thread carry on. Should an Error end the watch thread itself, every
 * watcher it watched stops with that Error, and the next watcher started starts a new thread.
 */
public final class KespWatcher implements AutoCloseable {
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

  // The report waiting for delivery, if any: only the latest is kept.
  private final AtomicReference<Report> pending = new AtomicReference<>();
  // IDLE, RUNNING while a delivery runs on the executor, or the token (> 0) of the delivery last
  // handed to it and not yet begun. Only the delivery of that token may begin.
  private final AtomicLong delivery = new AtomicLong(IDLE);
  private static final long IDLE = 0;
  private static final long RUNNING = -1;
  // Held across each call of the listener and by close(), so that no call begins once close() has
  // returned.
  private final Object gate = new Object();
  private volatile boolean closed;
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
   * Stops the watcher: once this returns, its listener is not called again, and a report it had
   * not yet delivered is dropped. A call of the listener under way on another thread is waited
   * for, so that none runs once this has returned; called from the listener itself, it returns at
   * once, and that call runs to its end. (So do not close a watcher from a thread its listener
   * waits for.) May be called more than once. Never throws.
   */
  @Override
  public void close() {
    synchronized (gate) {
      closed = true;
    }
    pending.set(null);
    WatchThread.remove(this);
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
    final int score = change(taken.reading);
    if (score != NO_CHANGE) {
      pending.set(new Report(score, taken.immutable()));
    }
    if (pending.get() != null) {
      hand(tick);
    }
  }

  static final int NO_CHANGE = Integer.MIN_VALUE;

  /** The score to report for this reading, or NO_CHANGE. */
  private int change(MutableKespReading reading) {
    return change(
        (int) reading.fields[MutableKespReading.STATUS],
        reading.score(),
        reading.timeNanos(),
        (int) reading.fields[MutableKespReading.SOURCE]);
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
      // Without the native library every reading is NOT_LOADED: the first is all there is.
      if (reported) {
        return NO_CHANGE;
      }
      reported = true;
      return 0;
    }
    final long result = Kesp.nativeWatchAdd(state, status, score, timeNanos, source);
    // A positive event is a report, of whatever kind, as kesp_read.h has every binding read it.
    return (int) result > 0 ? (int) (result >> 32) : NO_CHANGE;
  }

  /**
   * Hands the pending report to the executor, with the other watchers of this tick that share it,
   * unless a delivery runs or was handed lately.
   */
  private void hand(WatchThread.Tick tick) {
    while (true) {
      final long current = delivery.get();
      if (current == RUNNING || (current != IDLE && tick.now - handedAt < stallNanos)) {
        return; // that delivery takes the pending report
      }
      final long token = ++lastToken;
      if (delivery.compareAndSet(current, token)) {
        handedAt = tick.now;
        tick.deliver(executor, this, token);
        return;
      }
      // A delivery began or ended meanwhile: look again.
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
        synchronized (gate) {
          if (closed) {
            delivery.set(IDLE);
            return;
          }
          try {
            listener.onChange(report.score, report.reading);
          } catch (Throwable thrown) {
            fail(thrown);
            delivery.set(IDLE);
            return;
          }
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
}
