// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;
import dev.kesp.KespStatus;
import dev.kesp.KespWatcher;
import java.util.concurrent.SynchronousQueue;

/** An app that only watches, for the shrinker to strip the rest: prints the first status. */
public final class WatchOnly {
  private WatchOnly() {}

  public static void main(String[] args) throws InterruptedException {
    final SynchronousQueue<String> first = new SynchronousQueue<>();
    final KespWatcher watcher =
        Kesp.watch(
            Runnable::run,
            50,
            (score, reading) -> {
              try {
                first.put(reading.status() == KespStatus.READING ? "reading" : "no reading");
              } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
              }
            });
    try {
      System.out.println(first.take());
    } finally {
      watcher.close();
    }
  }
}
