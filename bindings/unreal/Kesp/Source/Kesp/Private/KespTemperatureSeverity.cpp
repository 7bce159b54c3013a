// SPDX-License-Identifier: Apache-2.0
#include "KespTemperatureSeverity.h"

FCoreDelegates::ETemperatureSeverity KespTemperatureSeverity(EKespStatus Status, int32 Score) {
  using ESeverity = FCoreDelegates::ETemperatureSeverity;
  // A score of 0 also stands for no reading, so without this test a missing reading would come out
  // as Critical.
  if (Status != EKespStatus::Reading) {
    return ESeverity::Unknown;
  }
  return Score >= 6   ? ESeverity::Good
         : Score >= 3 ? ESeverity::Bad
         : Score >= 1 ? ESeverity::Serious
                      : ESeverity::Critical;
}
