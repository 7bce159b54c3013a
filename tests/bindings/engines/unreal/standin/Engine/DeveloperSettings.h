// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "CoreMinimal.h"

// Settings shown in Project Settings, read from the config into the class
// default object (GetDefault): the stand-in keeps them there alone.
class UDeveloperSettings : public UObject {};
