// The standard indicators of an age profile — population, median age, sex ratio, dependency
// ratios, shares of the young and the old — for one area and one iteration, computed from the
// record's census cells. Used by the profile CSV, the HTML page and the window's profile panel.
#pragma once

#include <optional>

#include "app/profile/census_cells.h"

namespace app::profile {

// An indicator without a value (nothing to divide by) is empty.
struct AgeIndicators {
  double total = 0;    // cell 1, as stored
  double males = 0;    // cell 2, as stored
  double females = 0;  // cell 106, as stored
  // Linear interpolation inside the age interval (see CategoryInterval) where half of the
  // population is reached: lower + (half - count below) / count in the interval * width.
  // Empty when nobody is counted by age.
  std::optional<double> medianAge;
  std::optional<double> sexRatio;          // males per 100 females; empty without females
  std::optional<double> youthDependency;   // aged 0-14 per 100 aged 15-64
  std::optional<double> oldAgeDependency;  // aged 65 and over per 100 aged 15-64
  std::optional<double> totalDependency;   // the sum of the two; all three empty without 15-64
  std::optional<double> under18Pct;        // percent of the population aged 0-17
  std::optional<double> over65Pct;         // percent aged 65 and over; both empty when nobody
};

// The indicators of one record. Those by age (median, dependency ratios, shares) are taken over
// the 206 age cells of both sexes, so that they stay consistent with one another even when a
// record's stored totals disagree with its age cells (in census data they agree, and the result
// is the same as over the stored total). When half of the population is reached exactly at the
// end of an interval, the median is that interval's upper bound, the first age by which half
// the population is younger.
// Throws std::invalid_argument (CheckCells) for a negative or non-finite cell.
AgeIndicators ComputeIndicators(const CensusCells& cells);

}  // namespace app::profile
