using System.IO;
using UnrealBuildTool;

// Built for every platform, so that Blueprints calling kesp compile in the
// Editor and on every target; on Android it links kesp's libraries, and
// everywhere else its functions answer "not available".
public class Kesp : ModuleRules
{
    public Kesp(ReadOnlyTargetRules Target) : base(Target)
    {
        PCHUsage = PCHUsageMode.UseExplicitOrSharedPCHs;
        PublicDependencyModuleNames.AddRange(new string[] { "Core", "CoreUObject", "Engine" });

        if (Target.Platform == UnrealTargetPlatform.Android)
        {
            string ThirdParty = Path.Combine(ModuleDirectory, "..", "ThirdParty", "kesp");
            PrivateIncludePaths.Add(Path.Combine(ThirdParty, "include"));
            // This runs once for all of a build's architectures: each ABI's
            // libraries are added from the directory named for it, and the
            // Android toolchain links each architecture with those whose
            // directory names it.
            foreach (string Abi in new string[] { "arm64-v8a", "armeabi-v7a", "x86", "x86_64" })
            {
                foreach (string Library in new string[] { "libkesp.so", "libkesp_read.so" })
                {
                    PublicAdditionalLibraries.Add(Path.Combine(ThirdParty, "lib", Abi, Library));
                }
            }
            // Kesp_UPL.xml stages the same libraries into the APK's libs/<abi>/.
            AdditionalPropertiesForReceipt.Add("AndroidPlugin", Path.Combine(ModuleDirectory, "Kesp_UPL.xml"));
            PublicDefinitions.Add("KESP_WITH_LIBRARY=1");
        }
        else
        {
            PublicDefinitions.Add("KESP_WITH_LIBRARY=0");
        }
    }
}
