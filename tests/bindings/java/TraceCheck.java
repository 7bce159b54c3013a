// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;
import dev.kesp.KespTrace;

/**
 * TraceCheck PERIOD_MS COUNT: reads the driver COUNT times, PERIOD_MS apart, and puts each reading
 * on the system trace's counters without a trend; then prints whether the device has counters and
 * how many readings were written.
 */
public final class TraceCheck {
  private TraceCheck() {}

  public static void main(String[] args) throws InterruptedException {
    final long period = Long.parseLong(args[0]);
    final int count = Integer.parseInt(args[1]);
    int written = 0;
    try (KespTrace trace = Kesp.trace()) {
      for (int i = 0; i < count; ++i) {
        if (trace.reading(Kesp.read(), null) == KespTrace.Status.WRITTEN) {
          ++written;
        }
        Thread.sleep(period);
      }
      System.out.println((trace.isSupported() ? 1 : 0) + " " + written);
    }
  }
}
