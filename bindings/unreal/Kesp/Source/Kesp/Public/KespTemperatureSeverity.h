// SPDX-License-Identifier: Apache-2.0
// The engine's temperature severity of a watcher's report, for the bridge
// to FCoreDelegates::OnTemperatureChange: Unknown without a reading, else
// by the score's headroom to the limit.
#pragma once

#include "CoreMinimal.h"
#include "KespBlueprintLibrary.h"
#include "Misc/CoreDelegates.h"

// Good from score 6 (12 degrees or more below the limit), Bad from 3 (6
// degrees), Serious from 1 (2 degrees), Critical at the limit or past it
// (0 and below); Unknown for any status but Reading.
KESP_API FCoreDelegates::ETemperatureSeverity KespTemperatureSeverity(EKespStatus Status,
                                                                      int32 Score);
