// SPDX-License-Identifier: Apache-2.0
// Runs the package's Editor assembly's build preprocessors as Unity runs
// them before a player build (every IPreprocessBuildWithReport it holds, by
// callbackOrder), against the stand-in for Unity's Editor interfaces:
//   BuildCheck.exe EDITOR_DLL PLATFORM MIN_API ARCHITECTURES
// ARCHITECTURES: AndroidArchitecture names joined by '|', or a number.
// Prints "passes", or "stops: " and the BuildFailedException's message.
using System;
using System.Globalization;
using System.Linq;
using System.Reflection;
using UnityEditor;
using UnityEditor.Build;
using UnityEditor.Build.Reporting;

internal static class BuildCheck
{
    private static int Main(string[] args)
    {
        PlayerSettings.Android.minSdkVersion =
            (AndroidSdkVersions)int.Parse(args[2], CultureInfo.InvariantCulture);
        uint architectures = 0;
        foreach (string name in args[3].Split('|'))
        {
            uint number;
            architectures |= uint.TryParse(name, NumberStyles.None, CultureInfo.InvariantCulture, out number)
                                 ? number
                                 : (uint)Enum.Parse(typeof(AndroidArchitecture), name);
        }
        PlayerSettings.Android.targetArchitectures = (AndroidArchitecture)architectures;
        var report = new BuildReport
        {
            summary = new BuildSummary { platform = (BuildTarget)Enum.Parse(typeof(BuildTarget), args[1]) },
        };
        var callbacks = Assembly.LoadFrom(args[0]).GetTypes()
                            .Where(type => typeof(IPreprocessBuildWithReport).IsAssignableFrom(type) && !type.IsAbstract)
                            .Select(type => (IPreprocessBuildWithReport)Activator.CreateInstance(type))
                            .OrderBy(callback => callback.callbackOrder)
                            .ToList();
        if (callbacks.Count == 0)
        {
            Console.WriteLine("no build preprocessor");
            return 1;
        }
        try
        {
            foreach (IPreprocessBuildWithReport callback in callbacks)
            {
                callback.OnPreprocessBuild(report);
            }
        }
        catch (BuildFailedException error)
        {
            Console.WriteLine("stops: " + error.Message);
            return 0;
        }
        Console.WriteLine("passes");
        return 0;
    }
}
