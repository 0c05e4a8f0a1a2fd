// The 209 cells of one census record (sex by single year of age) as the profile computations
// read them, and the age categories they are counted in. Serves the indicators and the pyramid;
// the caller fills the cells from the record's numeric fields 4 to 212.
#pragma once

#include <array>
#include <string>

namespace app::profile {

// Cell n of the record (1..209) at index n - 1:
//   cell 1        total population
//   cell 2        males, total
//   cells 3..105  males by age category 0..102 (see below)
//   cell 106      females, total
//   cells 107..209 females by age category 0..102
// Age categories: 0..99 the single years of age (0 = under 1 year), 100 = 100 to 104 years,
// 101 = 105 to 109 years, 102 = 110 years and over.
inline constexpr int kCellCount = 209;
using CensusCells = std::array<double, kCellCount>;

inline constexpr int kTotalIndex = 0;
inline constexpr int kMalesIndex = 1;
inline constexpr int kFemalesIndex = 105;
inline constexpr int kAgeCategories = 103;

enum class Sex { Male, Female };

// The age interval of a category, in years: [lower, lower + width). The last category, open
// above, counts as [110, 111).
struct AgeInterval {
  double lower;
  double width;
};
AgeInterval CategoryInterval(int category);  // category 0..102

// The count of one sex in one age category (0..102).
double AgeCount(const CensusCells& cells, Sex sex, int category);

// Both sexes together in one age category (0..102).
double AgeCountBoth(const CensusCells& cells, int category);

// Both sexes together in categories first..last (inclusive, 0..102).
double AgeRangeCount(const CensusCells& cells, int first, int last);

// Throws std::invalid_argument, naming the first bad cell (1-based) and its value, when a cell
// is negative, infinite or not a number: such a record has no meaningful profile, and
// computing one would give a silently wrong answer.
void CheckCells(const CensusCells& cells);

// "Male" or "Female".
const char* SexName(Sex sex);

}  // namespace app::profile
