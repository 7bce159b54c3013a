package dev.kesp;

import java.util.ArrayList;
import java.util.concurrent.TimeUnit;

/**
 * The one thread that takes every watcher's readings: started by the first watcher, it ends as
 * soon as the last one is closed, so that no thread of the library runs while nothing watches.
 * Watchers due at the same time share one reading; each is due on a grid of its period, so that
 * watchers of the same period are due together.
 */
final class WatchThread {
  static final String NAME = "kesp-watch";

  private static final Object LOCK = new Object();
  private static final ArrayList<KespWatcher> WATCHERS = new ArrayList<>();
  private static Thread thread; // null while no watcher is open

  private WatchThread() {}

  /** One reading, shared by every watcher due at it, and its immutable copy, made once if asked. */
  static final class Tick {
    final MutableKespReading reading = new MutableKespReading();
    long now;
    private KespReading copy;

    void take() {
      Kesp.read(reading);
      now = System.nanoTime();
      copy = null;
    }

    KespReading immutable() {
      if (copy == null) {
        copy = reading.toReading();
      }
      return copy;
    }
  }

  /** Adds a watcher, due at once, starting the thread if none runs. */
  static void add(KespWatcher watcher) {
    synchronized (LOCK) {
      watcher.due = System.nanoTime();
      WATCHERS.add(watcher);
      if (thread != null) {
        LOCK.notifyAll();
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
    }
  }

  /** Removes a watcher; the thread ends when it was the last. */
  static void remove(KespWatcher watcher) {
    synchronized (LOCK) {
      if (WATCHERS.remove(watcher)) {
        LOCK.notifyAll();
      }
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
        tick.take();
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
    synchronized (LOCK) {
      if (thread == Thread.currentThread()) {
        thread = null;
      }
      left = new ArrayList<>(WATCHERS);
      WATCHERS.clear();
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
    synchronized (LOCK) {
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
          TimeUnit.NANOSECONDS.timedWait(LOCK, wait);
        } catch (InterruptedException e) {
          // Nothing asks this thread to stop but the last watcher's close: carry on.
        }
      }
    }
  }
}
