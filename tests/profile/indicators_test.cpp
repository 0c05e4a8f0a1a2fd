// The indicators of small constructed records, each worked out by hand: where the median falls
// (inside an interval, on a boundary, in the wide old-age categories), the age limits of the
// dependency ratios and shares, and the records that leave indicators without a value.
#include "app/profile/indicators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "tests/profile/profile_fixture.h"

namespace {

using app::profile::AgeIndicators;
using app::profile::ComputeIndicators;
using profiletest::AgeCount;
using profiletest::Record;
constexpr auto M = app::profile::Sex::Male;
constexpr auto F = app::profile::Sex::Female;
constexpr std::nullopt_t none = std::nullopt;

struct Case {
  const char* name;
  std::vector<AgeCount> counts;
  std::optional<double> median, sexRatio, youth, old, dependency, under18, over65;
};

const Case kCases[] = {
    // 20 people, half = 10: 4 below age 30, 8 aged 30 -> 30 + (10 - 4) / 8.
    {"median inside an interval", {{M, 20, 4}, {M, 30, 6}, {F, 30, 2}, {F, 50, 8}},
     30.75, 100, 0, 0, 0, 0, 0},
    // half = 5 is reached exactly at the end of age 29.
    {"median on an interval boundary", {{M, 29, 5}, {F, 30, 5}}, 30, 100, 0, 0, 0, 0, 0},
    // half = 5 reached at the end of age 10, nobody again until 60: the first age by which
    // half are younger.
    {"half reached before an empty stretch", {{M, 10, 5}, {F, 60, 5}},
     11, 100, 100, 0, 100, 50, 0},
    // half = 2.5, 1 below 100, 4 in [100, 105) -> 100 + 1.5 / 4 * 5.
    {"median in 100-104", {{M, 50, 1}, {F, 100, 4}}, 101.875, 25, 0, 400, 400, 0, 80},
    // half = 1 of 2 in [105, 110) -> 105 + 1 / 2 * 5.
    {"median in 105-109", {{M, 101, 2}}, 107.5, none, none, none, none, 0, 100},
    // half = 1 of 2 in [110, 111).
    {"median in 110 and over", {{F, 102, 2}}, 110.5, 0, none, none, none, 0, 100},
    // half = 2: 3 aged under 1 -> 0 + 2 / 3.
    {"median under 1 year", {{M, 0, 3}, {F, 1, 1}}, 2.0 / 3, 300, none, none, none, 100, 0},
    // 14 is young, 15 and 64 of working age, 65 old; under 18 = 3 + 4 of 18.
    {"dependency age limits", {{M, 14, 3}, {F, 15, 4}, {M, 64, 6}, {F, 65, 5}},
     64 + 2.0 / 6, 100, 30, 50, 80, 7.0 / 18 * 100, 5.0 / 18 * 100},
    // 17 is under 18, 18 is not.
    {"under 18 limit", {{M, 17, 2}, {F, 18, 2}}, 18, 100, 0, 0, 0, 50, 0},
    {"total of 0", {}, none, none, none, none, none, none, none},
    {"no females", {{M, 40, 10}}, 40.5, none, 0, 0, 0, 0, 0},
    // half = 2: 3 aged 5 -> 5 + 2 / 3.
    {"nobody 15-64", {{M, 5, 3}, {F, 70, 1}}, 5 + 2.0 / 3, 300, none, none, none, 75, 25},
};

void ExpectValue(const char* what, const std::optional<double>& expected,
                 const std::optional<double>& actual) {
  if (!expected) {
    EXPECT_FALSE(actual.has_value()) << what << " should be empty, is " << *actual;
  } else if (!actual) {
    ADD_FAILURE() << what << " is empty, should be " << *expected;
  } else {
    EXPECT_NEAR(*expected, *actual, 1e-9) << what;
  }
}

TEST(IndicatorsTest, HandWorkedRecords) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto cells = Record(c.counts);
    const AgeIndicators got = ComputeIndicators(cells);
    EXPECT_EQ(cells[0], got.total);
    EXPECT_EQ(cells[1], got.males);
    EXPECT_EQ(cells[105], got.females);
    ExpectValue("median age", c.median, got.medianAge);
    ExpectValue("sex ratio", c.sexRatio, got.sexRatio);
    ExpectValue("youth dependency", c.youth, got.youthDependency);
    ExpectValue("old-age dependency", c.old, got.oldAgeDependency);
    ExpectValue("total dependency", c.dependency, got.totalDependency);
    ExpectValue("under 18", c.under18, got.under18Pct);
    ExpectValue("65 and over", c.over65, got.over65Pct);
  }
}

// A record whose stored totals disagree with its age cells keeps the stored totals but takes
// every age indicator over the age cells, so that shares stay within 100% and the median within
// the ages counted.
TEST(IndicatorsTest, AgeIndicatorsFollowTheAgeCellsWhenTotalsDisagree) {
  auto cells = Record({{M, 10, 2}, {F, 70, 2}});
  cells[0] = 100;
  cells[1] = 60;
  cells[105] = 40;
  const AgeIndicators got = ComputeIndicators(cells);
  EXPECT_EQ(100, got.total);
  EXPECT_EQ(60, got.males);
  EXPECT_EQ(40, got.females);
  ASSERT_TRUE(got.sexRatio && got.medianAge && got.under18Pct && got.over65Pct);
  EXPECT_DOUBLE_EQ(150, *got.sexRatio);
  EXPECT_DOUBLE_EQ(11, *got.medianAge);
  EXPECT_DOUBLE_EQ(50, *got.under18Pct);
  EXPECT_DOUBLE_EQ(50, *got.over65Pct);
}

TEST(IndicatorsTest, RefusesCellsThatAreNotCounts) {
  struct Bad {
    int cell;  // 1-based
    double value;
  };
  for (const Bad& bad : {Bad{50, -5}, Bad{1, std::numeric_limits<double>::quiet_NaN()},
                         Bad{209, std::numeric_limits<double>::infinity()}}) {
    auto cells = Record({{M, 30, 10}});
    cells[bad.cell - 1] = bad.value;
    try {
      ComputeIndicators(cells);
      ADD_FAILURE() << "cell " << bad.cell << " = " << bad.value << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("cell " + std::to_string(bad.cell) + " "),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
