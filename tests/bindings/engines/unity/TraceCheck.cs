// SPDX-License-Identifier: Apache-2.0
using System;
using System.Threading;
using Dev.KespApi;

// TraceCheck PERIOD_MS COUNT: updates a watcher that reads the driver at
// every update and traces each reading, COUNT times, PERIOD_MS apart, as a
// player's frame loop does; then prints whether the device has counters and
// how many readings were written.
internal static class TraceCheck
{
    private static int Main(string[] args)
    {
        int period = int.Parse(args[0]);
        int count = int.Parse(args[1]);
        int written = 0;
        using (var trace = new KespTrace())
        {
            var watcher = new KespWatcher(0) { Trace = trace };
            for (int i = 0; i < count; ++i)
            {
                watcher.Update();
                if (watcher.TraceStatus == KespTraceStatus.Written)
                {
                    ++written;
                }
                Thread.Sleep(period);
            }
            Console.WriteLine((trace.IsSupported ? 1 : 0) + " " + written);
        }
        return 0;
    }
}
