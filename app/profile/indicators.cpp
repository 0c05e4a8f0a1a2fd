/*
 * Computes the indicators from one record's cells after validating them. The age-based indicators
 * use the population summed over the age categories. Any ratio whose base is zero or less is left
 * empty.
 */
#include "app/profile/indicators.h"

namespace app::profile {
namespace {

// For example, with 10 people aged 0 and 30 aged 1, half is 20. Category 0 reaches only 10, so
// category 1 gives 1 + (20 - 10) / 30 = 1.33. The inInterval > 0 test skips empty categories, so
// the division never has a zero denominator.
std::optional<double> MedianAge(const CensusCells& cells, double population) {
  if (population <= 0) return std::nullopt;
  const double half = population / 2;
  double below = 0;
  for (int c = 0; c < kAgeCategories; ++c) {
    const double inInterval = AgeCountBoth(cells, c);
    if (below + inInterval >= half && inInterval > 0) {
      const AgeInterval interval = CategoryInterval(c);
      return interval.lower + (half - below) / inInterval * interval.width;
    }
    below += inInterval;
  }
  // Unreachable for finite non-negative counts: the last non-empty interval reaches the whole.
  return std::nullopt;
}

// For example, 50 per 200 gives 25.
std::optional<double> Per100(double part, double base) {
  if (base <= 0) return std::nullopt;
  return part / base * 100;
}

}  // namespace

AgeIndicators ComputeIndicators(const CensusCells& cells) {
  CheckCells(cells);
  AgeIndicators out;
  out.total = cells[kTotalIndex];
  out.males = cells[kMalesIndex];
  out.females = cells[kFemalesIndex];

  const double young = AgeRangeCount(cells, 0, 14);
  const double working = AgeRangeCount(cells, 15, 64);
  const double old = AgeRangeCount(cells, 65, kAgeCategories - 1);
  // This is the population over the age cells, not cell 1, so the median and shares stay
  // consistent with the ratios.
  const double population = young + working + old;

  out.medianAge = MedianAge(cells, population);
  out.sexRatio = Per100(out.males, out.females);
  out.youthDependency = Per100(young, working);
  out.oldAgeDependency = Per100(old, working);
  // working > 0 means both dependency ratios hold values, so dereferencing them is defined.
  if (working > 0) out.totalDependency = *out.youthDependency + *out.oldAgeDependency;
  out.under18Pct = Per100(AgeRangeCount(cells, 0, 17), population);
  out.over65Pct = Per100(old, population);
  return out;
}

}  // namespace app::profile
