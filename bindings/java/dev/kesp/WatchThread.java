// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.Iterator;
import java.util.Map;
import java.util.concurrent.Executor;
import java.util.concurrent.locks.Condition;
import java.util.concurrent.locks.ReentrantLock;

/**
 * The one thread that takes every watcher's readings: started by the first watcher, it ends as
 * soon as the last one is closed, so that no thread of the library runs while nothing watches.
 * Watchers due at the same time share one reading; each is due on a grid of its period, so that
 * watchers of the same period are due together.
 */
final class WatchThread {
  static final String NAME = "kesp-watch";

  // A lock and a condition rather than a monitor: Object.wait rounds a wait up to whole
  // milliseconds, which would make every 1 ms period late.
  private static final ReentrantLock LOCK = new ReentrantLock();
  private static final Condition CHANGED = LOCK.newCondition();
  private static final ArrayList<KespWatcher> WATCHERS = new ArrayList<>();
  private static Thread thread; // null while no watcher is open

  private WatchThread() {}

  /** One source's reading of a tick, taken once, and its immutable copy, made once if asked. */
  static final class Taken {
    final MutableKespReading reading = new MutableKespReading();
    private KespReading copy;
    boolean fresh;

    KespReading immutable() {
      if (copy == null) {
        copy = reading.toReading();
      }
      return copy;
    }
  }

  /**
   * One tick: each source's reading, shared by every watcher of it due at the tick, taken when
   * the first of them asks, and the deliveries of its reports, one task for each executor.
   */
  static final class Tick {
    long now;
    // By source. Kept from tick to tick, so that a steady set of sources allocates nothing.
    private final Map<Readings, Taken> taken = new IdentityHashMap<>();
    private Map<Executor, Batch> batches;

    void begin() {
      now = System.nanoTime();
      for (final Taken each : taken.values()) {
        each.fresh = false;
      }
    }

    /** The reading of `readings` at this tick. */
    Taken of(Readings readings) {
      Taken each = taken.get(readings);
      if (each == null) {
        each = new Taken();
        taken.put(readings, each);
      }
      if (!each.fresh) {
        readings.readInto(each.reading.fields);
        each.copy = null;
        each.fresh = true;
      }
      return each;
    }

    /** Forgets the sources no due watcher read at this tick, closed or not. */
    void end() {
      // An iterator rather than removeIf, which Android has only from API 24.
      for (final Iterator<Taken> each = taken.values().iterator(); each.hasNext(); ) {
        if (!each.next().fresh) {
          each.remove();
        }
      }
    }

    /** Adds a watcher's delivery to its executor's task of this tick. */
    void deliver(Executor executor, KespWatcher watcher, long token) {
      if (batches == null) {
        batches = new IdentityHashMap<>();
      }
      Batch batch = batches.get(executor);
      if (batch == null) {
        batch = new Batch();
        batches.put(executor, batch);
      }
      batch.add(watcher, token);
    }

    /** Hands each executor its task; a watcher whose executor refuses it stops. */
    void flush() {
      if (batches == null) {
        return;
      }
      final Map<Executor, Batch> handed = batches;
      batches = null;
      for (final Map.Entry<Executor, Batch> entry : handed.entrySet()) {
        final Batch batch = entry.getValue();
        try {
          // A lambda rather than a class implementing Runnable: a shrinker that is not shown the
          // platform's classes renames an implementation of theirs, which the executor would not
          // find.
          entry.getKey().execute(() -> batch.run());
        } catch (Throwable thrown) {
          batch.fail(thrown);
        }
      }
    }
  }

  /** The deliveries of one tick for one executor. */
  static final class Batch {
    private KespWatcher[] watchers = new KespWatcher[4];
    private long[] tokens = new long[4];
    private int size;

    void add(KespWatcher watcher, long token) {
      if (size == watchers.length) {
        watchers = java.util.Arrays.copyOf(watchers, 2 * size);
        tokens = java.util.Arrays.copyOf(tokens, 2 * size);
      }
      watchers[size] = watcher;
      tokens[size] = token;
      ++size;
    }

    void run() {
      for (int i = 0; i < size; ++i) {
        watchers[i].deliver(tokens[i]);
      }
    }

    void fail(Throwable thrown) {
      for (int i = 0; i < size; ++i) {
        watchers[i].fail(thrown);
      }
    }
  }

  /** Adds a watcher, due at once, starting the thread if none runs. */
  static void add(KespWatcher watcher) {
    LOCK.lock();
    try {
      watcher.due = System.nanoTime();
      WATCHERS.add(watcher);
      if (thread != null) {
        CHANGED.signalAll();
        return;
      }
      final Thread started = new Thread(WatchThread::run, NAME);
      started.setDaemon(true);
      try {
        started.start();
      } catch (Throwable thrown) {
        // Out of threads: the watcher was never watched.
        WATCHERS.remove(watcher);
        throw thrown;
      }
      thread = started;
    } finally {
      LOCK.unlock();
    }
  }

  /** Removes a watcher; the thread ends when it was the last. */
  static void remove(KespWatcher watcher) {
    LOCK.lock();
    try {
      if (WATCHERS.remove(watcher)) {
        CHANGED.signalAll();
      }
    } finally {
      LOCK.unlock();
    }
  }

  /** The first time on the grid of `period` after `now`. */
  static long nextOnGrid(long now, long period) {
    return (Math.floorDiv(now, period) + 1) * period;
  }

  // A method reference rather than the class implementing Runnable: a shrinker that is not shown
  // the platform's classes renames an implementation of theirs, which Thread would not find.
  private static void run() {
    try {
      final ArrayList<KespWatcher> due = new ArrayList<>();
      final Tick tick = new Tick();
      while (dueWatchers(due)) {
        tick.begin();
        for (final KespWatcher watcher : due) {
          try {
            watcher.tick(tick);
          } catch (Throwable thrown) {
            // An Error of the VM in this watcher's reading (out of memory for its report): it
            // stops, and the others carry on.
            watcher.fail(thrown);
          }
          // The next reading at the next time of its grid after this one: a late reading is not
          // made up for with a burst.
          watcher.due = nextOnGrid(tick.now, watcher.periodNanos);
        }
        due.clear();
        tick.end();
        tick.flush();
      }
    } catch (Throwable thrown) {
      abandon(thrown);
      throw thrown;
    }
  }

  /**
   * The thread is ending on an Error: every watcher it watched stops with it, and the next
   * watcher starts a new thread.
   */
  private static void abandon(Throwable thrown) {
    final ArrayList<KespWatcher> left;
    LOCK.lock();
    try {
      if (thread == Thread.currentThread()) {
        thread = null;
      }
      left = new ArrayList<>(WATCHERS);
      WATCHERS.clear();
    } finally {
      LOCK.unlock();
    }
    for (final KespWatcher watcher : left) {
      watcher.fail(thrown);
    }
  }

  /**
   * Waits until a watcher is due and puts every due one in `due`; false, having ended the thread's
   * turn, when no watcher is left.
   */
  private static boolean dueWatchers(ArrayList<KespWatcher> due) {
    LOCK.lock();
    try {
      while (true) {
        if (WATCHERS.isEmpty()) {
          thread = null;
          return false;
        }
        final long now = System.nanoTime();
        long wait = Long.MAX_VALUE;
        for (final KespWatcher watcher : WATCHERS) {
          final long left = watcher.due - now;
          if (left <= 0) {
            due.add(watcher);
          } else {
            wait = Math.min(wait, left);
          }
        }
        if (!due.isEmpty()) {
          return true;
        }
        try {
          CHANGED.awaitNanos(wait);
        } catch (InterruptedException e) {
          // Nothing asks this thread to stop but the last watcher's close: carry on.
        }
      }
    } finally {
      // An Error thrown out of the wait may come before the lock is taken again.
      if (LOCK.isHeldByCurrentThread()) {
        LOCK.unlock();
      }
    }
  }
}
