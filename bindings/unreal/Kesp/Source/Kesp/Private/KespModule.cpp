// SPDX-License-Identifier: Apache-2.0
// The module itself does nothing when loaded: kesp keeps no state and needs
// no set-up.
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, Kesp)
