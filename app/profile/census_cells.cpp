/*
 * Maps age categories to indexes in the flat cell array and to their year intervals. Each accessor
 * checks the category first, so a bad one throws std::out_of_range instead of reading another
 * cell. The sums over both sexes and over ranges are built on AgeCount, and CheckCells validates a
 * whole record.
 */
#include "app/profile/census_cells.h"

#include <cmath>
#include <stdexcept>

#include "app/profile/number_text.h"

namespace app::profile {
namespace {

// Male category c sits at index 2 + c: category 102 is at index 104, which is cell 105.
constexpr int kMaleAgesIndex = 2;     // cell 3
// Female category c sits at index 106 + c: category 0 is cell 107, and category 102 is cell 209.
constexpr int kFemaleAgesIndex = 106;  // cell 107

void CheckCategory(int category) {
  if (category < 0 || category >= kAgeCategories) {
    throw std::out_of_range("age category " + std::to_string(category) + " is not 0..102");
  }
}

}  // namespace

AgeInterval CategoryInterval(int category) {
  CheckCategory(category);
  // For example, category 37 gives the interval [37, 38).
  if (category < 100) return {static_cast<double>(category), 1.0};
  if (category == 100) return {100.0, 5.0};
  if (category == 101) return {105.0, 5.0};
  return {110.0, 1.0};
}

double AgeCount(const CensusCells& cells, Sex sex, int category) {
  CheckCategory(category);
  return cells[(sex == Sex::Male ? kMaleAgesIndex : kFemaleAgesIndex) + category];
}

double AgeCountBoth(const CensusCells& cells, int category) {
  return AgeCount(cells, Sex::Male, category) + AgeCount(cells, Sex::Female, category);
}

double AgeRangeCount(const CensusCells& cells, int first, int last) {
  double sum = 0;
  // When first is greater than last the sum is 0; a bound outside 0..102 throws as soon as the
  // loop reaches it.
  for (int c = first; c <= last; ++c) sum += AgeCountBoth(cells, c);
  return sum;
}

void CheckCells(const CensusCells& cells) {
  for (int i = 0; i < kCellCount; ++i) {
    if (!std::isfinite(cells[i]) || cells[i] < 0) {
      // The message gives i + 1, the cell's 1-based number.
      throw std::invalid_argument("census cell " + std::to_string(i + 1) + " holds " +
                                  DecimalText(cells[i]) + ", which is not a count");
    }
  }
}

const char* SexName(Sex sex) { return sex == Sex::Male ? "Male" : "Female"; }

}  // namespace app::profile
