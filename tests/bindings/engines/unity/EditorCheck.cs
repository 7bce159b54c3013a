// SPDX-License-Identifier: Apache-2.0
// The package's component and Editor window as the engine and the Editor
// drive them, against the stand-ins for their interfaces, on the Editor
// build of the Runtime. Each command prints one line a result; any
// exception is a failure (exit status 3).
//   component FILE PERIOD DWELL READINGS
//                 a KespWatcherBehaviour on a GameObject, a listener bound to
//                 its Changed as the Inspector binds one, one frame after
//                 another on a clock stepped unevenly (7 to 47 ms) through a
//                 replay of FILE: one line a report, "event status score"
//                 (the library's codes); the readings its watcher took, one a
//                 line ("status score time_ns source"), written to READINGS
//   disable       the component disabled after a report, then enabled again:
//                 "reports before, reports while disabled, reports after"
//   menu          the menu items the Editor assembly declares, one a line,
//                 each opened and its window drawn once
//   control FILE  the replay window's control: a scenario started and
//                 stopped, a speed refused, a file that is missing, and FILE
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using Dev.KespApi;
using Dev.KespApi.Editor;
using UnityEditor;
using UnityEngine;

internal sealed class SteppedClock : IKespClock
{
    public long NowNanos { get; set; } = 5000000000L;
}

internal static class EditorCheck
{
    private static int Main(string[] args)
    {
        try
        {
            switch (args[0])
            {
                case "component":
                    return Component(args[1], long.Parse(args[2], CultureInfo.InvariantCulture),
                                     long.Parse(args[3], CultureInfo.InvariantCulture), args[4]);
                case "disable":
                    return Disable();
                case "menu":
                    return Menu();
                case "control":
                    return Control(args[1]);
            }
            Console.WriteLine("unknown command " + args[0]);
            return 2;
        }
        catch (Exception error)
        {
            Console.WriteLine("exception: " + error);
            return 3;
        }
    }

    private static int Component(string path, long period, long dwell, string readingsPath)
    {
        var clock = new SteppedClock();
        KespRecording recording = KespRecording.Load(path);
        KespReplay.Start(recording, 1, false, clock);
        var scene = new GameObject();
        var component = scene.AddComponent<KespWatcherBehaviour>();
        component.Clock = clock;
        component.PeriodMillis = (int)period;
        component.RiseDwellMillis = (int)dwell;
        var reports = new List<string>();
        component.Changed.AddListener(score => reports.Add((int)component.Watcher.Event + " " +
                                                           (int)component.LastReport.Status + " " + score));
        // The readings the watcher takes: those of the frames a period or
        // more after the last one it read, the first at once.
        var readings = new List<string>();
        long start = clock.NowNanos;
        long readAt = 0;
        bool read = false;
        int step = 0;
        while (clock.NowNanos - start <= recording.TimeOfRow(recording.Count - 1) + 2000000000L)
        {
            scene.Frame();
            if (!read || clock.NowNanos - readAt >= period * 1000000)
            {
                read = true;
                readAt = clock.NowNanos;
                KespReading r = Kesp.Read();
                readings.Add((int)r.Status + " " + r.Score + " " + r.TimeNanos + " " + (int)r.Source);
            }
            clock.NowNanos += (7 + 10 * (step++ % 5)) * 1000000L;
        }
        KespReplay.Stop();
        File.WriteAllLines(readingsPath, readings);
        foreach (string report in reports)
        {
            Console.WriteLine(report);
        }
        return 0;
    }

    private static int Disable()
    {
        var clock = new SteppedClock();
        KespReplay.Start(KespRecording.Scenario("heat-soak"), 1, false, clock);
        var scene = new GameObject();
        var component = scene.AddComponent<KespWatcherBehaviour>();
        component.Clock = clock;
        int reports = 0;
        component.Changed.AddListener(score => reports++);
        scene.Frame();
        int before = reports;
        component.enabled = false;
        bool dropped = component.Watcher == null;
        scene.Frame();
        int disabled = reports - before;
        component.enabled = true;
        scene.Frame();
        KespReplay.Stop();
        Console.WriteLine(before + " " + disabled + " " + (reports - before - disabled) + " " +
                          (dropped ? "dropped" : "kept"));
        return 0;
    }

    private static int Menu()
    {
        Assembly editor = typeof(KespReplayControl).Assembly;
        foreach (MethodInfo method in editor.GetTypes()
                     .SelectMany(type => type.GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic))
                     .Where(method => method.GetCustomAttributes(typeof(MenuItem), false).Length > 0)
                     .OrderBy(method => method.Name))
        {
            var item = (MenuItem)method.GetCustomAttributes(typeof(MenuItem), false)[0];
            method.Invoke(null, null);
            Console.WriteLine(item.menuItem);
        }
        foreach (Type window in editor.GetTypes().Where(type => typeof(EditorWindow).IsAssignableFrom(type)))
        {
            object opened = Activator.CreateInstance(window, true);
            window.GetMethod("OnGUI", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(opened, null);
            Console.WriteLine("drawn " + window.Name);
        }
        return 0;
    }

    private static void Line(string what, bool started, KespReplayControl control)
    {
        Console.WriteLine(what + ": " + (started ? "started" : "refused") + " " +
                          (KespReplay.IsRunning ? KespReplay.Recording.Name : "-") +
                          (control.Problem == null ? "" : " (" + control.Problem.Split('\n').Length + " line)"));
    }

    private static int Control(string file)
    {
        var control = new KespReplayControl { Choice = Array.IndexOf(KespReplayControl.Choices, "heat-soak") };
        Line("heat-soak at 10", control.Start(), control);
        long now = KespStopwatchClock.Instance.NowNanos;
        Console.WriteLine("speed " + (KespReplay.PositionAt(now + 1000000000L) - KespReplay.PositionAt(now)) /
                                         1000000000L);
        control.Stop();
        Line("stopped", false, control);
        control.Speed = 0;
        Line("speed 0", control.Start(), control);
        control.Speed = 2;
        control.Choice = KespReplayControl.Choices.Length - 1;
        control.FilePath = file + ".missing";
        Line("a missing file", control.Start(), control);
        control.FilePath = file;
        control.Loop = true;
        Line("the file, looping", control.Start(), control);
        control.Stop();
        Console.WriteLine(string.Join(",", KespReplayControl.Choices));
        return 0;
    }
}
