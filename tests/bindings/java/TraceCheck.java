// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;
import dev.kesp.KespStatus;
import dev.kesp.KespTrace;
import dev.kesp.KespWatcher;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * TraceCheck PERIOD_MS SCORE: watches the driver every PERIOD_MS, without a rise dwell, with the
 * watcher tracing every reading it takes on the system trace's counters, until it reports a
 * reading of SCORE after another; then prints whether the device has counters and how many
 * reports came. Waits 60 s at most.
 */
public final class TraceCheck {
  private TraceCheck() {}

  public static void main(String[] args) throws InterruptedException {
    final long period = Long.parseLong(args[0]);
    final int last = Integer.parseInt(args[1]);
    final AtomicInteger reports = new AtomicInteger();
    final CountDownLatch done = new CountDownLatch(1);
    try (KespTrace trace = Kesp.trace();
        KespWatcher watcher =
            Kesp.watch(
                Runnable::run,
                period,
                0,
                (score, reading) -> {
                  if (reports.incrementAndGet() > 1
                      && reading.status() == KespStatus.READING
                      && score == last) {
                    done.countDown();
                  }
                })) {
      watcher.trace(trace);
      final boolean reported = done.await(60, TimeUnit.SECONDS);
      System.out.println((trace.isSupported() ? 1 : 0) + " " + (reported ? reports.get() : -1));
    }
  }
}
