// The two number formats of the report grids, in the user's separators (the engine's settings,
// taken from the user's language at start-up): counts as "%12.0n" (no decimals, thousands
// separators) and percentages as "%12.2f" (two decimals, no separators), each right-aligned in 12
// characters and never cut. Values that lie exactly halfway round half away from zero, judged on
// the value's shortest decimal form (12.345 gives 12.35).
#pragma once

#include <string>

namespace app {

std::string FormatCount(double value);
std::string FormatPercent(double value);

}  // namespace app
