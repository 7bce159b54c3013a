// SPDX-License-Identifier: Apache-2.0
import dev.kesp.Kesp;
import dev.kesp.KespTrend;
import dev.kesp.KespTrendStatus;
import dev.kesp.MutableKespReading;

/** An app that only feeds a trend readings it keeps, for the shrinker to strip the rest. */
public final class TrendOnly {
  private TrendOnly() {}

  public static void main(String[] args) {
    final KespTrend trend = Kesp.trend();
    final MutableKespReading reading = new MutableKespReading();
    // As in ReadOnly: whether the status is TOO_FEW, no string concatenation.
    System.out.print(trend.add(Kesp.read(reading)) == KespTrendStatus.TOO_FEW);
    System.out.print(' ');
    System.out.println(reading.score());
  }
}
