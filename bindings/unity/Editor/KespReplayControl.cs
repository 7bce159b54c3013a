// SPDX-License-Identifier: Apache-2.0
using System;
using System.IO;

// The package's Editor checks (kesp's tests/bindings/engines/unity/EditorCheck.cs)
// drive the control as the window does.
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("EditorCheck")]

namespace Dev.KespApi.Editor
{
    // What the replay window starts and stops, apart from its drawing: a
    // shipped scenario or a recording file, at a speed, once or looping,
    // through KespReplay. Plain C#, so that it runs without the Editor.
    internal sealed class KespReplayControl
    {
        // The choices the window lists: each shipped scenario, then a file.
        internal static readonly string[] Choices = Listed();

        internal const string FileChoice = "Recording file...";

        // The index into Choices: a scenario, or the last, a file.
        internal int Choice { get; set; }

        // The recording file, for the last choice.
        internal string FilePath { get; set; } = "";

        internal double Speed { get; set; } = 10;

        internal bool Loop { get; set; }

        // Why the last Start() failed, or null.
        internal string Problem { get; private set; }

        internal bool IsFile => Choice == Choices.Length - 1;

        private static string[] Listed()
        {
            string[] names = KespScenarios.Names;
            var choices = new string[names.Length + 1];
            Array.Copy(names, choices, names.Length);
            choices[names.Length] = FileChoice;
            return choices;
        }

        // Starts the chosen replay, replacing any other; false with Problem
        // saying why where the recording cannot be read or the speed is not
        // above 0.
        internal bool Start()
        {
            Problem = null;
            if (!(Speed > 0) || double.IsInfinity(Speed))
            {
                Problem = "the speed must be above 0";
                return false;
            }
            if (Choice < 0 || Choice >= Choices.Length)
            {
                Problem = "no such choice";
                return false;
            }
            try
            {
                KespRecording recording = IsFile ? KespRecording.Load(FilePath) : KespRecording.Scenario(Choices[Choice]);
                KespReplay.Start(recording, Speed, Loop);
                return true;
            }
            catch (FormatException error)
            {
                Problem = error.Message;
            }
            catch (IOException error)
            {
                Problem = FilePath + ": " + error.Message;
            }
            catch (UnauthorizedAccessException error)
            {
                Problem = FilePath + ": " + error.Message;
            }
            catch (ArgumentException error)
            {
                Problem = (FilePath.Length == 0 ? "no file chosen" : FilePath) + ": " + error.Message;
            }
            return false;
        }

        internal void Stop()
        {
            KespReplay.Stop();
        }

        // One line on what plays now, for the window.
        internal static string Now()
        {
            KespRecording recording = KespReplay.Recording;
            if (recording == null)
            {
                return "No replay: the calls answer NotLoaded.";
            }
            long at = KespReplay.PositionAt(KespStopwatchClock.Instance.NowNanos) / 1000000;
            KespReading reading = Kesp.Read();
            return recording.Name + " at " + at / 1000 + "." + (at % 1000 / 100) + " s: " + reading.Status +
                   ", score " + reading.Score;
        }
    }
}
