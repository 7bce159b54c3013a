package dev.kesp;

import java.util.ArrayList;
import java.util.concurrent.TimeUnit;

/**
 * The one thread that takes every watcher's readings: started by the first watcher, it ends as
 * soon as the last one is closed, so that no thread of the library runs while nothing watches.
 */
final class WatchThread {
  static final String NAME = "kesp-watch";

  private static final Object LOCK = new Object();
  private static final ArrayList<KespWatcher> WATCHERS = new ArrayList<>();
  private static Thread thread; // null while no watcher is open

  private WatchThread() {}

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

  // A method reference rather than the class implementing Runnable: a shrinker that is not shown
  // the platform's classes renames an implementation of theirs, which Thread would not find.
  private static void run() {
    final ArrayList<KespWatcher> due = new ArrayList<>();
    while (dueWatchers(due)) {
      final long now = System.nanoTime();
      for (final KespWatcher watcher : due) {
        watcher.tick();
        // The next reading one period after this one was due, or after now when this one came
        // that late: a late reading is not made up for with a burst.
        watcher.due += watcher.periodNanos;
        if (watcher.due - now <= 0) {
          watcher.due = now + watcher.periodNanos;
        }
      }
      due.clear();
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
