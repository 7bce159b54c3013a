// SPDX-License-Identifier: Apache-2.0
using System;
using System.Collections.Generic;
using UnityEditor;
using UnityEditor.Build;
using UnityEditor.Build.Reporting;

namespace Dev.KespApi.Editor
{
    // Stops an Android player build that the package's libraries cannot
    // serve, before it starts, rather than leave a player that fails on the
    // device: a Minimum API Level below the libraries' (they are built for
    // API 23; Unity 2021.3 and 2022.3 allow 22), or a target architecture
    // the package has no library for. Builds for other platforms pass.
    internal sealed class KespBuildCheck : IPreprocessBuildWithReport
    {
        public int callbackOrder => 0;

        public void OnPreprocessBuild(BuildReport report)
        {
            if (report.summary.platform != BuildTarget.Android)
            {
                return;
            }
            string problem = Problem((int)PlayerSettings.Android.minSdkVersion,
                                     PlayerSettings.Android.targetArchitectures);
            if (problem != null)
            {
                throw new BuildFailedException("kesp: " + problem);
            }
        }

        // Why an Android build of these settings cannot have kesp, or null.
        internal static string Problem(int minimumApiLevel, AndroidArchitecture architectures)
        {
            var problems = new List<string>();
            if (minimumApiLevel < KespPackage.MinimumApiLevel)
            {
                problems.Add("Player Settings > Other Settings > Minimum API Level is " + minimumApiLevel +
                             ", below " + KespPackage.MinimumApiLevel + ", the API level kesp's libraries " +
                             "are built for; set it to " + KespPackage.MinimumApiLevel + " or later");
            }
            // The enum's underlying type differs between Unity versions, and
            // so do its members: each flag is taken by its name.
            ulong wanted = (ulong)Convert.ToInt64(architectures) & 0xffffffffUL;
            ulong named = 0;
            var lacking = new List<string>();
            foreach (AndroidArchitecture flag in Enum.GetValues(typeof(AndroidArchitecture)))
            {
                ulong bit = (ulong)Convert.ToInt64(flag) & 0xffffffffUL;
                if (bit == 0 || (bit & (bit - 1)) != 0)
                {
                    continue;  // None, All
                }
                named |= bit;
                if ((wanted & bit) != 0 && Array.IndexOf(KespPackage.Architectures, flag.ToString()) < 0)
                {
                    lacking.Add(flag.ToString());
                }
            }
            if ((wanted & ~named) != 0)
            {
                lacking.Add("0x" + (wanted & ~named).ToString("x"));
            }
            if (lacking.Count > 0)
            {
                problems.Add("Player Settings > Other Settings > Target Architectures has " +
                             string.Join(", ", lacking) + ", for which the package has no library (it has " +
                             string.Join(", ", KespPackage.Architectures) + ")");
            }
            return problems.Count == 0 ? null : string.Join("; ", problems);
        }
    }
}
