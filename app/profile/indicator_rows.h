// The indicators as a two-column table for people (label, value), shared by the profile page and
// the window's profile panel so that both say the same thing the same way.
#pragma once

#include <string>
#include <vector>

#include "app/profile/indicators.h"

namespace app::profile {

// What a row shows for an indicator without a value: an em dash (Windows-1252).
inline constexpr const char* kNoValueText = "\x97";

struct IndicatorRow {
  std::string label;  // "Median age (years)"
  std::string value;  // "34.2", "1,234" or kNoValueText
};

// Ten rows: total population, males, females (whole numbers grouped by thousands), median age,
// sex ratio, the three dependency ratios, the shares under 18 and 65 and over (1 decimal).
// Texts are Windows-1252.
std::vector<IndicatorRow> IndicatorRows(const AgeIndicators& indicators);

}  // namespace app::profile
