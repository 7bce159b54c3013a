// SPDX-License-Identifier: Apache-2.0
// Is Kesp Available and Get Kesp Source called once, as a game asks at
// start, built with the engine stand-in, printed as every binding's reader
// of tests/abi/sources/available_test.sh prints them:
// "available=true|false source=N".
#include <cstdio>

#include "KespBlueprintLibrary.h"

int main() {
  const bool Available = UKespBlueprintLibrary::IsKespAvailable();
  const int Source = static_cast<int>(UKespBlueprintLibrary::GetKespSource());
  std::printf("available=%s source=%d\n", Available ? "true" : "false", Source);
  return 0;
}
