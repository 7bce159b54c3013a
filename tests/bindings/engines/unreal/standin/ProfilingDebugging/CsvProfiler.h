// SPDX-License-Identifier: Apache-2.0
// A stand-in for the engine's CSV profiler as the plugin uses it: a
// category, and custom stats set in it, which the stand-in keeps, the
// latest value of each, for a check to print.
#pragma once

#include <map>
#include <string>

enum class ECsvCustomStatOp { Set, Min, Max, Accumulate };

struct FStandInCsvStats {
  static std::map<std::string, double>& Latest() {
    static std::map<std::string, double> Stats;
    return Stats;
  }
};

#define CSV_DEFINE_CATEGORY(Category, Default) static_assert(Default || !Default, #Category)
#define CSV_CUSTOM_STAT(Category, Stat, Value, Op) \
  (void)(Op), FStandInCsvStats::Latest()[#Category "/" #Stat] = static_cast<double>(Value)
