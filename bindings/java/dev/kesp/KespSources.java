// SPDX-License-Identifier: Apache-2.0
package dev.kesp;

import android.content.Context;
import androidx.annotation.NonNull;
import androidx.annotation.Nullable;
import java.util.concurrent.Executor;
import java.util.concurrent.locks.ReentrantReadWriteLock;

/**
 * Readings from whichever source answers on this device: the SoC's thermal driver where its
 * entries give a reading, else the platform's thermal API (its headroom from API 31, or on API 30
 * PowerManager's through the Context given; its status alone on API 30 without one), else the
 * thermal zone the app opted in to. {@link KespReading#source()} says which gave each reading.
 * {@link Kesp#sources(Context)} opens one; close it when done.
 *
 * <p>The platform is asked at most once a second, whatever the number of threads reading, and its
 * answer is kept in between: each ask is a binder call, and the platform answers NaN to one asked
 * too often. Share one instance between all of an app's readers. Safe for use from any thread;
 * {@link #close()} waits for reads under way, and a read after it gives {@link
 * KespStatus#INVALID}. Nothing throws but {@link #watch}'s bad arguments.
 */
public final class KespSources implements AutoCloseable {
  // kesp_sources_init()'s flags.
  static final int DRIVER = 1;
  static final int PLATFORM = 2;
  static final int ZONE = 4;

  // KespStatus.INVALID's ordinal, the C library's value.
  private static final int INVALID = 8;

  // Reads share the state, which the C library makes safe between threads; close alone takes it
  // whole, since the native state must not be freed under a read.
  private final ReentrantReadWriteLock lock = new ReentrantReadWriteLock();
  // The native state (kesp_sources in native memory: it holds atomics shared between threads),
  // or 0 without the native library and once closed. Changed only under the write lock.
  private long handle;
  private final boolean loaded;
  private final @Nullable PlatformHeadroom hook;

  KespSources(int flags, @Nullable String zoneType, int zoneLimit, @Nullable Context context) {
    long opened = 0;
    boolean withLibrary = false;
    try {
      if (Kesp.loadError() == null) {
        opened = Kesp.nativeSourcesOpen(flags, zoneType, zoneLimit);
        withLibrary = true;
      }
    } catch (Throwable e) {
      // An Error of the VM on the way: no state, every reading NOT_LOADED.
      opened = 0;
      withLibrary = false;
    }
    handle = opened;
    loaded = withLibrary;
    hook = context != null && opened != 0 ? PlatformHeadroom.of(context) : null;
  }

  /** A reading from the first source that answers, with why there is none when none does. */
  public @NonNull KespReading read() {
    final long[] fields = new long[MutableKespReading.FIELDS];
    readFields(fields);
    return new KespReading(fields);
  }

  /**
   * {@link #read()} into a reading the caller keeps, allocating nothing; returns {@code into}.
   *
   * @throws NullPointerException if {@code into} is null
   */
  public @NonNull MutableKespReading read(@NonNull MutableKespReading into) {
    readFields(into.fields);
    return into;
  }

  // This instance's readings as its watchers take them.
  private final Readings readings =
      new Readings() {
        @Override
        void readInto(long[] fields) {
          readFields(fields);
        }

        @Override
        long watch(long[] state, long[] fields, boolean read, long trace) {
          return watchFields(state, fields, read, trace);
        }
      };

  /** A watcher's tick on this instance's readings: the read and the watcher in one native call. */
  private long watchFields(long[] state, long[] fields, boolean read, long trace) {
    if (read) {
      final ReentrantReadWriteLock.ReadLock shared = lock.readLock();
      try {
        shared.lock();
        try {
          if (handle != 0) {
            return Kesp.nativeWatchTick(state, fields, handle, hook, true, 0, 0, 0, 0, 0, 0, trace);
          }
        } finally {
          shared.unlock();
        }
      } catch (Throwable e) {
        // An Error of the VM on the way: no reading this time, and nothing kept.
      }
      // Closed: the watchers get readings of status INVALID. A watcher has a native state only
      // where the library is loaded.
      MutableKespReading.none(fields, INVALID, System.nanoTime());
    }
    return Readings.add(state, fields, trace);
  }

  // A name of its own, not an overload of read(): Kotlin would offer it for read(null).
  private void readFields(long[] fields) {
    final ReentrantReadWriteLock.ReadLock shared = lock.readLock();
    try {
      shared.lock();
      try {
        if (handle != 0) {
          Kesp.nativeSourcesRead(handle, fields, hook);
          return;
        }
      } finally {
        shared.unlock();
      }
    } catch (Throwable e) {
      // An Error of the VM on the way: no reading this time, and nothing kept.
    }
    if (loaded) {
      MutableKespReading.none(fields, INVALID, System.nanoTime());
    } else {
      MutableKespReading.notLoaded(fields, System.nanoTime());
    }
  }

  /**
   * {@link #watch(Executor, long, long, KespWatcher.Listener)} with a rise dwell time of {@link
   * KespWatcher#DEFAULT_RISE_DWELL_MILLIS}.
   */
  public @NonNull KespWatcher watch(
      @NonNull Executor executor, long periodMillis, @NonNull KespWatcher.Listener listener) {
    return watch(executor, periodMillis, KespWatcher.DEFAULT_RISE_DWELL_MILLIS, listener);
  }

  /**
   * {@link Kesp#watch(Executor, long, long, KespWatcher.Listener)} on this instance's readings: the
   * same rules and reports, a reading of any source. Closing this instance leaves its watchers
   * open, reporting its readings' status {@link KespStatus#INVALID}: close them first.
   *
   * @throws NullPointerException if {@code executor} or {@code listener} is null
   * @throws IllegalArgumentException if {@code periodMillis} is not above 0 or {@code
   *     riseDwellMillis} is below 0
   */
  public @NonNull KespWatcher watch(
      @NonNull Executor executor,
      long periodMillis,
      long riseDwellMillis,
      @NonNull KespWatcher.Listener listener) {
    return KespWatcher.start(executor, periodMillis, riseDwellMillis, listener, readings);
  }

  /**
   * Releases the native state, once every read under way has ended. May be called more than
   * once, from any thread. Never throws.
   */
  @Override
  public void close() {
    final ReentrantReadWriteLock.WriteLock whole = lock.writeLock();
    try {
      whole.lock();
      try {
        if (handle != 0) {
          final long closing = handle;
          handle = 0;
          Kesp.nativeSourcesClose(closing);
        }
      } finally {
        whole.unlock();
      }
    } catch (Throwable e) {
      // An Error of the VM taking the lock: the state stays, and a later close frees it.
    }
  }

  /** Whether {@link #close()} has been called (or there never was a native state). */
  public boolean isClosed() {
    lock.readLock().lock();
    try {
      return handle == 0;
    } finally {
      lock.readLock().unlock();
    }
  }
}
