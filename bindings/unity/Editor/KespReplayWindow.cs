// SPDX-License-Identifier: Apache-2.0
using UnityEditor;
using UnityEngine;

namespace Dev.KespApi.Editor
{
    // Window > kesp > Replay: starts and stops a replay of a shipped
    // scenario or a recording file, at a chosen speed, with no code of the
    // user's; Kesp's calls, watchers and components in Play mode then
    // answer from it. The choices and the starting are KespReplayControl's.
    internal sealed class KespReplayWindow : EditorWindow
    {
        private readonly KespReplayControl control = new KespReplayControl();

        [MenuItem("Window/kesp/Replay")]
        internal static void Open()
        {
            GetWindow<KespReplayWindow>("kesp replay");
        }

        private void OnGUI()
        {
            control.Choice = EditorGUILayout.Popup("Recording", control.Choice, KespReplayControl.Choices);
            if (control.IsFile)
            {
                EditorGUILayout.BeginHorizontal();
                control.FilePath = EditorGUILayout.TextField("File", control.FilePath);
                if (GUILayout.Button("Choose..."))
                {
                    string chosen = EditorUtility.OpenFilePanel("A recording of kesp-probe's", "", "");
                    if (!string.IsNullOrEmpty(chosen))
                    {
                        control.FilePath = chosen;
                    }
                }
                EditorGUILayout.EndHorizontal();
            }
            control.Speed = EditorGUILayout.DoubleField("Speed", control.Speed);
            control.Loop = EditorGUILayout.Toggle("Loop", control.Loop);
            EditorGUILayout.BeginHorizontal();
            if (GUILayout.Button("Start"))
            {
                control.Start();
            }
            if (GUILayout.Button("Stop"))
            {
                control.Stop();
            }
            EditorGUILayout.EndHorizontal();
            if (control.Problem != null)
            {
                EditorGUILayout.HelpBox(control.Problem, MessageType.Error);
            }
            EditorGUILayout.LabelField(KespReplayControl.Now());
        }

        // Keeps the line on what plays current while a replay runs.
        private void OnInspectorUpdate()
        {
            if (KespReplay.IsRunning)
            {
                Repaint();
            }
        }
    }
}
