// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.Iterator;
import java.util.Map;
import java.util.concurrent.Executor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.Condition;
import java.util.concurrent.locks.ReentrantLock;

/**
 * The one thread that takes every watcher's readings: started by the first watcher, it ends once
 * no watcher has been open for KespWatcher.THREAD_LINGER_MILLIS, so that no thread of the library
 * runs long while nothing watches, and watchers opened and closed one after another share one
 * thread. Watchers due at the same time share one reading; each is due on a grid of its period,
 * so that watchers of the same period are due together.
 */
final class WatchThread {
  static final String NAME = "kesp-watch";

  // A lock and a condition rather than a monitor: Object.wait rounds a wait up to whole
  // milliseconds, which would make every 1 ms period late.
  private static final ReentrantLock LOCK = new ReentrantLock();
  private static final Condition CHANGED = LOCK.newCondition();
  private static final ArrayList<KespWatcher> WATCHERS = new ArrayList<>();
  private static Thread thread; // null while no watcher is open and the thread has ended
  private static final long LINGER_NANOS =
      TimeUnit.MILLISECONDS.toNanos(KespWatcher.THREAD_LINGER_MILLIS);

  private WatchThread() {}

  /**
   * One source's reading of a tick, taken once, by the first of its watchers' native ticks, and
   * its immutable copy, made once if asked.
   */
  static final class Taken {
    final MutableKespReading reading = new MutableKespReading();
    private KespReading copy;
    boolean fresh; // read at this tick

    /** The reading is this tick's: the first watcher's tick has read it. */
    void read() {
      if (!fresh) {
        copy = null;
        fresh = true;
      }
    }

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

    /** Where the reading of `readings` at this tick goes: not yet read unless `fresh`. */
    Taken of(Readings readings) {
      Taken each = taken.get(readings);
      if (each == null) {
        each = new Taken();
        taken.put(readings, each);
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

    /** Hands each executor its task; each watcher of a task refused is told. */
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
          batch.refused(thrown);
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

    void refused(Throwable thrown) {
      for (int i = 0; i < size; ++i) {
        watchers[i].refused(tokens[i], thrown);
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

  /** Removes a watcher; the thread ends a linger after the last. */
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

  /** Waits, the lock held, for a change of the watchers or `nanos`. */
  private static void awaitChange(long nanos) {
    try {
      CHANGED.awaitNanos(nanos);
    } catch (InterruptedException e) {
      // Nothing asks this thread to stop but its linger's end: carry on.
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
   * turn, when no watcher has been open for the linger.
   */
  private static boolean dueWatchers(ArrayList<KespWatcher> due) {
    LOCK.lock();
    try {
      boolean idle = false;
      long idleEnd = 0;
      while (true) {
        final long now = System.nanoTime();
        if (WATCHERS.isEmpty()) {
          if (!idle) {
            idle = true;
            idleEnd = now + LINGER_NANOS;
          }
          final long left = idleEnd - now;
          if (left <= 0) {
            thread = null;
            return false;
          }
          awaitChange(left);
          continue;
        }
        idle = false;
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
        awaitChange(wait);
      }
    } finally {
      // An Error thrown out of the wait may come before the lock is taken again.
      if (LOCK.isHeldByCurrentThread()) {
        LOCK.unlock();
      }
    }
  }
}
