// SPDX-License-Identifier: Apache-2.0
// A stand-in for the few of Unity's Editor interfaces that the package's
// Editor assembly uses, under their names, so that it compiles and runs
// under Mono: the build callbacks, the build report's platform, and the
// Android player settings. AndroidArchitecture has, besides Unity's own
// members, one (Other) that the package has no library for. The window's
// calls too (EditorWindow, MenuItem, the layout calls), which draw nothing.
using System;

namespace UnityEditor
{
    public enum BuildTarget
    {
        StandaloneWindows = 5,
        iOS = 9,
        Android = 13,
    }

    public enum AndroidSdkVersions
    {
        AndroidApiLevel22 = 22,
        AndroidApiLevel23 = 23,
        AndroidApiLevel24 = 24,
        AndroidApiLevel25 = 25,
    }

    [Flags]
    public enum AndroidArchitecture : uint
    {
        None = 0,
        ARMv7 = 1,
        ARM64 = 2,
        X86 = 4,
        X86_64 = 8,
        Other = 16,
        All = 0xffffffff,
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class MenuItem : Attribute
    {
        public MenuItem(string itemName)
        {
            menuItem = itemName;
        }

        public string menuItem { get; }
    }

    public class EditorWindow : UnityEngine.ScriptableObject
    {
        public static T GetWindow<T>(string title) where T : EditorWindow, new() => new T();

        public void Repaint()
        {
        }
    }

    public enum MessageType
    {
        None,
        Info,
        Warning,
        Error,
    }

    public static class EditorGUILayout
    {
        public static int Popup(string label, int selectedIndex, string[] displayedOptions,
                                params UnityEngine.GUILayoutOption[] options) => selectedIndex;

        public static string TextField(string label, string text, params UnityEngine.GUILayoutOption[] options) => text;

        public static double DoubleField(string label, double value, params UnityEngine.GUILayoutOption[] options) =>
            value;

        public static bool Toggle(string label, bool value, params UnityEngine.GUILayoutOption[] options) => value;

        public static void LabelField(string label, params UnityEngine.GUILayoutOption[] options)
        {
        }

        public static void HelpBox(string message, MessageType type)
        {
        }

        public static void BeginHorizontal(params UnityEngine.GUILayoutOption[] options)
        {
        }

        public static void EndHorizontal()
        {
        }
    }

    public static class EditorUtility
    {
        public static string OpenFilePanel(string title, string directory, string extension) => "";
    }

    public sealed class PlayerSettings
    {
        public static class Android
        {
            public static AndroidSdkVersions minSdkVersion { get; set; } = AndroidSdkVersions.AndroidApiLevel22;

            public static AndroidArchitecture targetArchitectures { get; set; } = AndroidArchitecture.ARMv7;
        }
    }
}

namespace UnityEditor.Build
{
    public interface IOrderedCallback
    {
        int callbackOrder { get; }
    }

    public interface IPreprocessBuildWithReport : IOrderedCallback
    {
        void OnPreprocessBuild(Reporting.BuildReport report);
    }

    public class BuildFailedException : Exception
    {
        public BuildFailedException(string message) : base(message)
        {
        }
    }
}

namespace UnityEditor.Build.Reporting
{
    public struct BuildSummary
    {
        public BuildTarget platform { get; set; }
    }

    public sealed class BuildReport
    {
        public BuildSummary summary { get; set; }
    }
}
