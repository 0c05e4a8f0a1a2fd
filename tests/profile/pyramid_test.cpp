// The pyramid's drawing model: the five-year sums of a record, the bars' places and lengths on
// the shared scale, the scale's round limits and tick labels, the title and hover texts, and the
// pyramids of nobody and of tiny sizes.
#include "app/profile/pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "tests/profile/profile_fixture.h"

namespace {

using namespace app::profile;

// Every age category distinct: males in category c count c + 1, females 1000 + c. So males in
// group g < 20 sum to 25g + 15, females to 5000 + 25g + 10; in group 20 (categories 100, 101,
// 102) males 306 and females 3303.
CensusCells DistinctRecord() {
  std::vector<profiletest::AgeCount> counts;
  for (int c = 0; c < kAgeCategories; ++c) {
    // Adding 1.0 makes each count a double. Group 3 then sums to 90 males and 5,085 females, which
    // the tooltip check expects.
    counts.push_back({Sex::Male, c, c + 1.0});
    counts.push_back({Sex::Female, c, 1000.0 + c});
  }
  return profiletest::Record(counts);
}

// The sums are spelled out from the formulas instead of taken from GroupByFiveYears, so a grouping
// error cannot agree with itself.
double ExpectedGroup(Sex sex, int g) {
  if (g == 20) return sex == Sex::Male ? 306 : 3303;
  return sex == Sex::Male ? 25 * g + 15 : 5000 + 25 * g + 10;
}

std::set<std::string> Texts(const PyramidDrawing& d) {
  std::set<std::string> out;
  for (const auto& t : d.texts) out.insert(t.text);
  return out;
}

TEST(PyramidTest, FiveYearSumsOfTheRecord) {
  const FiveYearGroups groups = GroupByFiveYears(DistinctRecord());
  for (int g = 0; g < kPyramidGroups; ++g) {
    EXPECT_EQ(ExpectedGroup(Sex::Male, g), groups.males[g]) << g;
    EXPECT_EQ(ExpectedGroup(Sex::Female, g), groups.females[g]) << g;
  }
}

TEST(PyramidTest, BarsOnOneSharedScale) {
  const PyramidDrawing d = BuildPyramid(DistinctRecord(), "Arkansas County   ", "White alone");
  // Bars alternate by sex within each group: index 2g is the male bar of group g and 2g + 1 the
  // female one.
  ASSERT_EQ(42u, d.bars.size());
  // The largest group, 5485 (females 95-99), on a scale of 3 ticks of 2,000.
  EXPECT_EQ(6000, d.scaleMax);
  EXPECT_GT(d.femaleZero, d.maleZero);
  // Starting far above any height lets group 0 pass; each later group must then sit wholly above
  // the one before.
  double previousY = 1e9;
  for (int g = 0; g < kPyramidGroups; ++g) {
    const PyramidBar& male = d.bars[2 * g];
    const PyramidBar& female = d.bars[2 * g + 1];
    SCOPED_TRACE(g);
    EXPECT_EQ(g, male.group);
    EXPECT_EQ(g, female.group);
    EXPECT_EQ(Sex::Male, male.sex);
    EXPECT_EQ(Sex::Female, female.sex);
    EXPECT_EQ(ExpectedGroup(Sex::Male, g), male.count);
    EXPECT_EQ(ExpectedGroup(Sex::Female, g), female.count);
    for (const PyramidBar* b : {&male, &female}) {
      // Widths scale by scaleMax, not by the largest count, so 5,485 of 6,000 fills about 91% of
      // halfWidth.
      EXPECT_NEAR(b->count / 6000 * d.halfWidth, b->width, 1e-9);
      EXPECT_GT(b->height, 0);
      EXPECT_GE(b->y, 0);
      EXPECT_LE(b->y + b->height, d.height);
    }
    // Males end at their zero line, females start at theirs; one row, younger groups lower.
    EXPECT_NEAR(d.maleZero, male.x + male.width, 1e-9);
    EXPECT_EQ(d.femaleZero, female.x);
    EXPECT_EQ(male.y, female.y);
    EXPECT_LT(male.y + male.height, previousY);
    previousY = male.y;
  }
  EXPECT_GE(d.maleZero - d.halfWidth, 0);
  EXPECT_LE(d.femaleZero + d.halfWidth, d.width);

  // The trailing blanks of the area name are dropped before the separator joins it to the race
  // label.
  EXPECT_EQ("Arkansas County \x97 White alone", d.title);
  const auto texts = Texts(d);
  for (const char* t : {"Arkansas County \x97 White alone", "Males", "Females", "Age",
                        "Population", "0-4", "15-19", "95-99", "100+", "0", "2,000", "4,000",
                        "6,000"}) {
    EXPECT_TRUE(texts.count(t)) << t;
  }
  // bars[7] is females 15-19 (group 3), bars[40] is males of group 20 and bars[0] is males 0-4;
  // counts past 999 get a thousands comma.
  EXPECT_EQ("Female, 15-19 years: 5,085", d.bars[2 * 3 + 1].tooltip);
  EXPECT_EQ("Male, 100 years and over: 306", d.bars[2 * 20].tooltip);
  EXPECT_EQ("Male, 0-4 years: 15", d.bars[0].tooltip);
}

TEST(PyramidTest, RoundScalesAndTickLabels) {
  struct Case {
    double largest;
    double scaleMax;
    std::vector<std::string> labels;  // beyond "0"
  };
  const Case cases[] = {
      {7, 8, {"2", "4", "6", "8"}},
      {1, 1, {"1"}},
      {0.4, 1, {"1"}},
      {5485, 6000, {"2,000", "4,000", "6,000"}},
      {80000, 80000, {"20,000", "40,000", "60,000", "80,000"}},
      {123456, 150000, {"50k", "100k", "150k"}},
      {1234567, 1500000, {"0.5M", "1M", "1.5M"}},
      {11000000, 15000000, {"5M", "10M", "15M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.largest);
    // Each case puts the largest count in female group 7 and half of it in male group 3, so the
    // female bar sets the scale. For example, 7 rounds up to 8 in ticks of 2, and 123,456 rounds
    // up to 150,000 with labels in k.
    FiveYearGroups groups;
    groups.females[7] = c.largest;
    groups.males[3] = c.largest / 2;
    const PyramidDrawing d = BuildPyramid(groups, "t");
    EXPECT_EQ(c.scaleMax, d.scaleMax);
    const auto texts = Texts(d);
    EXPECT_TRUE(texts.count("0"));
    for (const auto& label : c.labels) EXPECT_TRUE(texts.count(label)) << label;
    // Each label twice (one per half), each at a tick mark.
    for (const auto& label : c.labels) {
      EXPECT_EQ(2, std::count_if(d.texts.begin(), d.texts.end(),
                                 [&](const PyramidText& t) { return t.text == label; }))
          << label;
    }
    // The largest bar covers largest / scaleMax of the half width, for example 7 / 8 of it in the
    // first case.
    EXPECT_NEAR(d.halfWidth, d.bars[2 * 7 + 1].width / c.largest * d.scaleMax, 1e-9);
  }
}

TEST(PyramidTest, HalvesWithoutAnyoneSaySo) {
  struct Case {
    double males, females;
    bool noMalesNote, noFemalesNote;
  };
  for (const Case& c : {Case{0, 0, true, true}, Case{5, 0, false, true}, Case{0, 5, true, false},
                        Case{5, 5, false, false}}) {
    FiveYearGroups groups;
    groups.males[4] = c.males;
    groups.females[4] = c.females;
    const PyramidDrawing d = BuildPyramid(groups, "Nobody");
    const auto texts = Texts(d);
    EXPECT_EQ(c.noMalesNote, texts.count("No males counted") == 1) << c.males;
    EXPECT_EQ(c.noFemalesNote, texts.count("No females counted") == 1) << c.females;
    ASSERT_EQ(42u, d.bars.size());
    // Even with nobody counted, the widths stay finite and non-negative, so an all-zero pyramid
    // yields no NaN or infinity.
    for (const auto& b : d.bars) {
      EXPECT_TRUE(std::isfinite(b.width));
      EXPECT_GE(b.width, 0);
    }
  }
}

TEST(PyramidTest, LongTitlesTakeASmallerFont) {
  // Returns the font size of the text that equals the title, or records a failure and returns 0
  // when none matches.
  auto titleSize = [](const std::string& title) {
    const PyramidDrawing d = BuildPyramid(FiveYearGroups{}, title);
    for (const auto& t : d.texts) {
      if (t.text == title) return t.size;
    }
    ADD_FAILURE() << "no title";
    return 0.0;
  };
  const double normal = titleSize("Pulaski County \x97 Total population");
  const std::string tract =
      "Census Tract 9501, Yukon-Koyukuk Census Area, Alaska \x97 Native Hawaiian OPI alone";
  const double longer = titleSize(tract);
  const double huge = titleSize(std::string(500, 'W'));
  EXPECT_GT(normal, longer);
  // About 0.6 em a character: the longer title fits the 760 units between the margins.
  EXPECT_LE(longer * 0.6 * tract.size(), 760 + 1e-9);
  // A 500-character title still gets a positive size, only smaller.
  EXPECT_LT(huge, longer);
  EXPECT_GT(huge, 0);
}

TEST(PyramidTest, SmallSizesAreRaisedToTheMinimum) {
  // A 10 by 10 request is raised to the minimum size, and every bar must still fit inside it.
  const PyramidDrawing d = BuildPyramid(DistinctRecord(), "Tiny", "Total", {10, 10});
  EXPECT_EQ(kMinPyramidWidth, d.width);
  EXPECT_EQ(kMinPyramidHeight, d.height);
  for (const auto& b : d.bars) {
    EXPECT_GE(b.x, 0);
    EXPECT_LE(b.x + b.width, d.width);
    EXPECT_GE(b.y, 0);
    EXPECT_LE(b.y + b.height, d.height);
  }
}

TEST(PyramidTest, RefusesCellsThatAreNotCounts) {
  auto cells = DistinctRecord();
  // Cell 140 is a female single-year cell (106 + 34); a negative count there makes both entry
  // points throw.
  cells[140] = -1;
  EXPECT_THROW(BuildPyramid(cells, "Bad", "Total"), std::invalid_argument);
  EXPECT_THROW(GroupByFiveYears(cells), std::invalid_argument);
}

}  // namespace
