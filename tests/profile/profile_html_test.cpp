// The profile page read back by an independent XML parser: its declared charset, the heading,
// the inline pyramid and the indicators table, with every text escaped and in UTF-8.
#include "app/profile/profile_html.h"

#include <gtest/gtest.h>

#include <string>

#include "app/profile/indicators.h"
#include "tests/profile/profile_fixture.h"

namespace {

using namespace app::profile;
using profiletest::ParseXml;
using profiletest::WithTag;
constexpr auto M = Sex::Male;
constexpr auto F = Sex::Female;

// 3,000 males aged 5 and 1,000 females aged 70 keep every indicator easy to trace. The median
// falls inside age 5 at 5 + 2,000 / 3,000 = 5.7, the sex ratio is 300.0, under 18 is 75.0% and 65
// and over is 25.0%.
TEST(ProfileHtmlTest, PageWithPyramidAndIndicators) {
  // No one 15-64: the dependency ratios have no value.
  const CensusCells cells = profiletest::Record({{M, 5, 3000}, {F, 70, 1000}});
  // The name carries a Windows-1252 byte, markup and trailing blanks. The page must show it
  // trimmed, escaped and in UTF-8, and the XML parser decodes it back to the plain text compared
  // below.
  const std::string page =
      ProfileHtmlPage("Do\xF1" "a Ana <County>   ", "05035013......", "Hispanic",
                      ComputeIndicators(cells), BuildPyramid(cells, "Do\xF1" "a Ana", "Hispanic"));
  EXPECT_EQ(0u, page.find("<!DOCTYPE html>\n"));
  // The page has to parse as XML, so an unclosed tag or an unescaped character fails here before
  // any field is checked.
  const auto elements = ParseXml(page);
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ("html", elements[0].tag);

  const auto metas = WithTag(elements, "meta");
  ASSERT_EQ(1u, metas.size());
  EXPECT_EQ("utf-8", metas[0].Attr("charset"));
  const std::string name = "Do\xC3\xB1" "a Ana <County>";
  const auto titles = WithTag(elements, "title");
  // The pyramid is inlined, so its 42 bar titles follow the page's own title in document order.
  ASSERT_EQ(1u + 42u, titles.size());  // the page's, then one per bar
  EXPECT_EQ("head", titles[0].parent);
  EXPECT_EQ(name + " \xE2\x80\x94 Hispanic", titles[0].text);
  ASSERT_EQ(1u, WithTag(elements, "h1").size());
  EXPECT_EQ(name, WithTag(elements, "h1")[0].text);
  EXPECT_EQ("Hispanic \xC2\xB7 05035013......", WithTag(elements, "p")[0].text);

  const auto svgs = WithTag(elements, "svg");
  ASSERT_EQ(1u, svgs.size());
  EXPECT_EQ("body", svgs[0].parent);
  EXPECT_EQ(42u, WithTag(elements, "rect").size());

  const auto th = WithTag(elements, "th");
  const auto td = WithTag(elements, "td");
  // Header and data cells pair by position, one row per indicator, in the order listed below.
  ASSERT_EQ(10u, th.size());
  ASSERT_EQ(10u, td.size());
  const std::pair<const char*, const char*> expected[] = {
      {"Total population", "4,000"},
      {"Males", "3,000"},
      {"Females", "1,000"},
      {"Median age (years)", "5.7"},
      {"Sex ratio (males per 100 females)", "300.0"},
      {"Youth dependency ratio (aged 0-14 per 100 aged 15-64)", "\xE2\x80\x94"},
      {"Old-age dependency ratio (aged 65+ per 100 aged 15-64)", "\xE2\x80\x94"},
      {"Total dependency ratio", "\xE2\x80\x94"},
      {"Under 18 (% of population)", "75.0"},
      {"65 and over (% of population)", "25.0"},
  };
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(expected[i].first, th[i].text);
    EXPECT_EQ(expected[i].second, td[i].text) << expected[i].first;
  }
}

// With an empty key the subtitle holds only the race label, without the separator that the first
// test shows.
TEST(ProfileHtmlTest, KeyLeftOutWhenEmpty) {
  const CensusCells cells = profiletest::Record({{F, 30, 1}});
  const auto elements = ParseXml(ProfileHtmlPage("Area", "", "White alone",
                                                 ComputeIndicators(cells),
                                                 BuildPyramid(cells, "Area", "White alone")));
  ASSERT_FALSE(WithTag(elements, "p").empty());
  EXPECT_EQ("White alone", WithTag(elements, "p")[0].text);
}

}  // namespace
