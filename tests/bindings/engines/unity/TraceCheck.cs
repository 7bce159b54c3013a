// SPDX-License-Identifier: Apache-2.0
using System;
using System.Threading;
using Dev.KespApi;

// TraceCheck PERIOD_MS COUNT: reads the driver COUNT times, PERIOD_MS
// apart, and puts each reading on the system trace's counters without a
// trend, as a player does; then prints whether the device has counters and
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
            for (int i = 0; i < count; ++i)
            {
                if (trace.Reading(Kesp.Read()) == KespTraceStatus.Written)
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
