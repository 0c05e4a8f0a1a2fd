// The profile CSV: its header, its lines (plain numbers, 1-decimal indicators, empty fields for
// indicators without a value, names quoted and in UTF-8), the race field, and the number texts
// behind them, which must not follow the locale.
#include "app/profile/profile_csv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "app/profile/number_text.h"
#include "platform/grid/report_grid.h"
#include "tests/profile/profile_fixture.h"

namespace {

using namespace app::profile;
using profiletest::Record;
constexpr auto M = Sex::Male;
constexpr auto F = Sex::Female;

TEST(ProfileCsvTest, Header) {
  EXPECT_EQ(
      "key,name,race,total,males,females,median_age,sex_ratio,youth_dependency,"
      "old_age_dependency,total_dependency,under_18_pct,over_65_pct",
      ProfileCsvHeader());
}

TEST(ProfileCsvTest, LinesOfRecords) {
  struct Line {
    const char* what;
    std::vector<profiletest::AgeCount> counts;
    const char* name;
    char race;
    const char* expected;
  };
  const Line lines[] = {
      // median 64.333, youth 30, old 50, under 18 38.888..., 65+ 27.777...
      {"every indicator", {{M, 14, 3}, {F, 15, 4}, {M, 64, 6}, {F, 65, 5}},
       "Arkansas County     ", 'A',
       "05001001......,Arkansas County,A,18,9,9,64.3,100.0,30.0,50.0,80.0,38.9,27.8"},
      {"nobody at all", {}, "Empty Tract", ' ',
       "05001001......,Empty Tract,total,0,0,0,,,,,,,"},
      {"no females, nobody 15-64", {{M, 70, 3}}, "Old Men's Home", 'H',
       "05001001......,Old Men's Home,H,3,3,0,70.5,,,,,0.0,100.0"},
      {"a name to quote, in Windows-1252", {{F, 30, 1}}, "Do\xF1" "a Ana, \"NM\"", 'C',
       "05001001......,\"Do\xC3\xB1" "a Ana, \"\"NM\"\"\",C,1,0,1,30.5,0.0,0.0,0.0,0.0,0.0,0.0"},
      {"a national count", {{M, 40, 151781326}, {F, 40, 156964212}}, "United States", ' ',
       "05001001......,United States,total,308745538,151781326,156964212,40.5,96.7,0.0,0.0,"
       "0.0,0.0,0.0"},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.what);
    const std::string line =
        ProfileCsvLine("05001001......", l.name, l.race, ComputeIndicators(Record(l.counts)));
    EXPECT_EQ(l.expected, line);
    // The line reads back as 13 fields with the report CSV's reader.
    const auto rows = platform::grid::ReportGrid::ParseCSV(line);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(13u, rows[0].size());
  }
}

TEST(ProfileCsvTest, RaceField) {
  EXPECT_EQ("total", RaceField(' '));
  EXPECT_EQ("total", RaceField('\0'));
  for (char c = 'A'; c <= 'H'; ++c) EXPECT_EQ(std::string(1, c), RaceField(c));
  for (char c : {'I', 'a', '1', '*'}) {
    EXPECT_THROW(RaceField(c), std::invalid_argument) << c;
    EXPECT_THROW(ProfileCsvLine("k", "n", c, AgeIndicators{}), std::invalid_argument) << c;
  }
}

TEST(NumberTextTest, FormsOfNumbers) {
  struct Case {
    std::string got, expected;
  };
  // Under a locale whose decimal mark is "," when the machine has one; the texts must not change.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) break;
  }
  const Case cases[] = {
      {DecimalText(1234), "1234"},
      {DecimalText(308745538), "308745538"},
      {DecimalText(12.5), "12.5"},
      {DecimalText(0.1), "0.1"},
      {OneDecimal(2), "2.0"},
      {OneDecimal(38.8888), "38.9"},
      {OneDecimal(-0.04), "0.0"},
      {FixedText(101.875, 3), "101.875"},
      {WholeText(1234.4), "1234"},
      {WholeText(1234.6), "1235"},
      {GroupedWhole(0), "0"},
      {GroupedWhole(999), "999"},
      {GroupedWhole(1000), "1,000"},
      {GroupedWhole(1234567), "1,234,567"},
      {GroupedWhole(308745538), "308,745,538"},
      {GroupedWhole(-1234), "-1,234"},
      {OneDecimalOrEmpty(std::nullopt), ""},
      {OneDecimalOrEmpty(7.25), "7.3"},  // halfway: away from zero, as the grids round
      {OneDecimalOrEmpty(-7.25), "-7.3"},
      {OneDecimalOrEmpty(0.05), "0.1"},   // 0.05 is a little less as a double: its decimal form counts
  };
  std::setlocale(LC_ALL, saved.c_str());
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.got);
}

}  // namespace
