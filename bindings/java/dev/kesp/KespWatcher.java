package dev.kesp;

import androidx.annotation.NonNull;
import androidx.annotation.Nullable;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.Executor;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * Watches the thermal driver and reports changes of score and of status to a listener; {@link
 * Kesp#watch(Executor, long, long, Listener)} starts one, {@link #close()} stops it.
 *
 * <p>Every period, the watcher takes a reading on the library's watch thread, one daemon thread
 * shared by every watcher, which runs only while a watcher is open. It reports:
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
 * <p>The listener runs on the watcher's executor, one report at a time and in order, even on an
 * executor of several threads. A listener run on the watch thread itself (a direct executor,
 * {@code Runnable::run}) holds up every watcher while it runs.
 *
 * <p>A watcher stops for good when it is closed, when its listener throws, or when its executor
 * refuses a report (a {@link RejectedExecutionException}, or any other throwable from {@link
 * Executor#execute}); {@link #failure()} then keeps what was thrown. As with {@link
 * java.util.concurrent.ScheduledExecutorService#scheduleAtFixedRate}, nothing is rethrown: the
 * other watchers and the watch thread carry on.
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
  public static final long DEFAULT_RISE_DWELL_MILLIS = 10_000;

  // The scores a reading can give, -2 to 9, as Kesp.score() documents them.
  private static final int LOWEST_SCORE = -2;
  private static final int SCORES = 12;

  private final Executor executor;
  private final Listener listener;
  private final long dwellNanos;
  final long periodNanos;

  // The watch thread's alone.
  long due;
  private final MutableKespReading reading = new MutableKespReading();
  private KespStatus status; // as last reported; null before the first report
  private int score; // likewise
  // For each score from the lowest: whether every reading since heldSince reached it.
  private final boolean[] held = new boolean[SCORES];
  private final long[] heldSince = new long[SCORES];

  private final ConcurrentLinkedQueue<Report> reports = new ConcurrentLinkedQueue<>();
  private final AtomicBoolean delivering = new AtomicBoolean();
  private final Runnable deliver = this::deliver;
  private volatile boolean closed;
  private volatile Throwable failure;

  private static final class Report {
    final int score;
    final KespReading reading;

    Report(int score, KespReading reading) {
      this.score = score;
      this.reading = reading;
    }
  }

  KespWatcher(Executor executor, long periodNanos, long dwellNanos, Listener listener) {
    this.executor = executor;
    this.periodNanos = periodNanos;
    this.dwellNanos = dwellNanos;
    this.listener = listener;
  }

  /**
   * Stops the watcher: once this returns, its listener is not called again, and a report it had
   * not yet delivered is dropped. A call already under way on another thread runs to its end;
   * this does not wait for it. May be called from the listener, and more than once. Never throws.
   */
  @Override
  public void close() {
    if (closed) {
      return;
    }
    closed = true;
    reports.clear();
    WatchThread.remove(this);
  }

  /** Whether the watcher has stopped: closed, or stopped by a failure. */
  public boolean isClosed() {
    return closed;
  }

  /**
   * What stopped the watcher: what its listener threw, or what its executor threw when handed a
   * report; null while it runs and after a plain {@link #close()}.
   */
  public @Nullable Throwable failure() {
    return failure;
  }

  private void fail(Throwable thrown) {
    if (!closed) {
      failure = thrown;
      close();
    }
  }

  /** One period's reading, on the watch thread: hands a report to the executor if it changed. */
  void tick() {
    if (closed) {
      return;
    }
    MutableKespReading.read(reading.fields);
    final int change = change();
    if (change == NO_CHANGE) {
      return;
    }
    reports.add(new Report(change, reading.toReading()));
    if (delivering.compareAndSet(false, true)) {
      try {
        executor.execute(deliver);
      } catch (Throwable thrown) {
        fail(thrown);
      }
    }
  }

  private static final int NO_CHANGE = Integer.MIN_VALUE;

  /** The score to report for the reading just taken, or NO_CHANGE. */
  private int change() {
    final KespStatus now = reading.status();
    final long time = reading.timeNanos();
    if (now != status) {
      status = now;
      score = now == KespStatus.READING ? reading.score() : 0;
      java.util.Arrays.fill(held, false);
      hold(score, time);
      return score;
    }
    if (now != KespStatus.READING) {
      return NO_CHANGE;
    }
    final int read = reading.score();
    hold(read, time);
    if (read < score) {
      score = read;
      return score;
    }
    // Each score held at least as long as any above it, so the first that has not held long
    // enough ends the search.
    int risen = score;
    for (int next = score + 1; next <= read; ++next) {
      final int i = next - LOWEST_SCORE;
      if (i < 0 || i >= SCORES || !held[i] || time - heldSince[i] < dwellNanos) {
        break;
      }
      risen = next;
    }
    if (risen == score) {
      return NO_CHANGE;
    }
    score = risen;
    return score;
  }

  /** Notes that a reading at `time` reached `read` and every score below it, and no score above. */
  private void hold(int read, long time) {
    for (int i = 0; i < SCORES; ++i) {
      if (LOWEST_SCORE + i > read) {
        held[i] = false;
      } else if (!held[i]) {
        held[i] = true;
        heldSince[i] = time;
      }
    }
  }

  /** On the executor: the reports in order, until none is left or the watcher stops. */
  private void deliver() {
    while (true) {
      Report report;
      while ((report = reports.poll()) != null) {
        if (closed) {
          return;
        }
        try {
          listener.onChange(report.score, report.reading);
        } catch (Throwable thrown) {
          fail(thrown);
          return;
        }
      }
      delivering.set(false);
      // A report the watch thread added after the poll, while `delivering` was still set, is
      // this run's to deliver.
      if (reports.isEmpty() || !delivering.compareAndSet(false, true)) {
        return;
      }
    }
  }
}
