// SPDX-License-Identifier: Apache-2.0
package android.os;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;

/**
 * Android's PowerManager as far as kesp calls it: getThermalHeadroom(), answered as the platform's
 * does from the simulated device's platform files (their directory in the system property
 * kesp.platform.dir, from tools/simulate/platform/platform_files.h). Like the platform's, it
 * answers NaN to a call within 500 ms of its last answer, and NaN for a forecast outside 0 to 60
 * seconds or a device without a skin threshold; each call it answers is appended to the calls
 * file as "power-headroom NANOS".
 */
public final class PowerManager {
  private static final long MINIMUM_HEADROOM_NANOS = 500_000_000L;

  private final Path directory = Paths.get(System.getProperty("kesp.platform.dir", "/nonexistent"));
  private long lastAnswer = Long.MIN_VALUE;

  public synchronized float getThermalHeadroom(int forecastSeconds) {
    final long now = System.nanoTime();
    if (lastAnswer != Long.MIN_VALUE && now - lastAnswer < MINIMUM_HEADROOM_NANOS) {
      return Float.NaN;
    }
    lastAnswer = now;
    try {
      Files.write(
          directory.resolve("calls"),
          ("power-headroom " + now + "\n").getBytes(StandardCharsets.US_ASCII),
          StandardOpenOption.CREATE,
          StandardOpenOption.APPEND);
      if (forecastSeconds < 0 || forecastSeconds > 60 || Files.exists(directory.resolve("no-skin"))) {
        return Float.NaN;
      }
      final String text =
          new String(Files.readAllBytes(directory.resolve("headroom")), StandardCharsets.US_ASCII)
              .trim();
      return text.equalsIgnoreCase("nan") ? Float.NaN : Float.parseFloat(text);
    } catch (NoSuchFileException e) {
      return Float.NaN;
    } catch (IOException | NumberFormatException e) {
      return Float.NaN;
    }
  }
}
