// SPDX-License-Identifier: Apache-2.0
import android.content.Context;
import android.os.PowerManager;
import dev.kesp.Kesp;
import dev.kesp.KespSource;
import dev.kesp.KespSources;
import dev.kesp.KespStatus;
import dev.kesp.KespWatcher;
import java.util.concurrent.SynchronousQueue;
import java.util.concurrent.TimeUnit;

/**
 * An app that only watches the sources given a Context, for the shrinker to strip the rest: prints
 * "headroom" once a report comes from the platform's headroom (on API 30 PowerManager's, which
 * the native read asks for through a method the shrinker must keep by name), "not loaded" without
 * the native library, "none" when neither comes within ten seconds.
 */
public final class SourcesOnly {
  private SourcesOnly() {}

  public static void main(String[] args) throws InterruptedException {
    final SynchronousQueue<String> found = new SynchronousQueue<>();
    final Context context = Context.withPowerManager(new PowerManager());
    try (KespSources sources = Kesp.sources(context)) {
      final KespWatcher watcher =
          sources.watch(
              Runnable::run,
              100,
              0,
              (score, reading) -> {
                if (reading.source() == KespSource.PLATFORM_HEADROOM) {
                  found.offer("headroom");
                } else if (reading.status() == KespStatus.NOT_LOADED) {
                  found.offer("not loaded");
                }
              });
      try {
        final String what = found.poll(10, TimeUnit.SECONDS);
        System.out.println(what != null ? what : "none");
      } finally {
        watcher.close();
      }
    }
  }
}
