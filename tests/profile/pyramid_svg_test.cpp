// The pyramid's SVG read back by an independent XML parser: well-formed, 42 bars with their class,
// whole-number count and hover title, lengths proportional to the counts, the counts the
// record's five-year sums; names and other texts escaped whatever they hold.
#include "app/profile/pyramid_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/profile/profile_fixture.h"

namespace {

using namespace app::profile;
using profiletest::ParseXml;
using profiletest::WithTag;
using profiletest::XmlElement;

// Males in category c count 10 * c, females 7 * c + 3, both sexes 0 in the categories 60..64
// (an empty group). Group sums below are computed independently of the program's grouping.
CensusCells SampleRecord() {
  std::vector<profiletest::AgeCount> counts;
  for (int c = 0; c < kAgeCategories; ++c) {
    if (c >= 60 && c < 65) continue;
    counts.push_back({Sex::Male, c, 10.0 * c});
    counts.push_back({Sex::Female, c, 7.0 * c + 3});
  }
  return profiletest::Record(counts);
}

double GroupSum(const CensusCells& cells, Sex sex, int group) {
  const int first = sex == Sex::Male ? 2 : 106;  // index of the age-0 cell
  const int from = 5 * group;
  const int to = group == 20 ? 102 : from + 4;
  double sum = 0;
  for (int c = from; c <= to; ++c) sum += cells[first + c];
  return sum;
}

TEST(PyramidSvgTest, BarsReadBackByAnXmlParser) {
  const CensusCells cells = SampleRecord();
  const std::string svg = PyramidSvg(BuildPyramid(cells, "Pulaski County", "Total population"));
  EXPECT_EQ(0u, svg.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  const auto elements = ParseXml(svg);
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ("svg", elements[0].tag);

  // Every <rect> is a bar, and each has its <title> as the next element.
  int males = 0, females = 0;
  struct Bar {
    double count, width;
  };
  std::vector<Bar> bars;
  for (size_t i = 0; i < elements.size(); ++i) {
    const XmlElement& rect = elements[i];
    if (rect.tag != "rect") continue;
    const std::string cls = rect.Attr("class");
    ASSERT_TRUE(cls == "male" || cls == "female") << cls;
    const Sex sex = cls == "male" ? Sex::Male : Sex::Female;
    const int group = sex == Sex::Male ? males++ : females++;
    SCOPED_TRACE(cls + " " + std::to_string(group));
    const std::string count = rect.Attr("data-count");
    ASSERT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
    EXPECT_EQ(GroupSum(cells, sex, group), std::stod(count));

    bars.push_back({std::stod(count), std::stod(rect.Attr("width"))});
    ASSERT_LT(i + 1, elements.size());
    EXPECT_EQ("title", elements[i + 1].tag);
    EXPECT_EQ("rect", elements[i + 1].parent);
    const std::string ages = group == 20 ? "100 years and over"
                                         : std::to_string(5 * group) + "-" +
                                               std::to_string(5 * group + 4) + " years";
    EXPECT_EQ(0u, elements[i + 1].text.find((sex == Sex::Male ? "Male, " : "Female, ") + ages +
                                            ": "))
        << elements[i + 1].text;
  }
  EXPECT_EQ(21, males);
  EXPECT_EQ(21, females);
  // One length per person for every bar (taken from the longest, where rounding weighs least).
  const Bar longest = *std::max_element(
      bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.count < b.count; });
  ASSERT_GT(longest.width, 0);
  const double ratio = longest.width / longest.count;
  for (const Bar& b : bars) EXPECT_NEAR(ratio * b.count, b.width, 0.002) << b.count;
  // The hover text groups thousands: females 15-19 are 7 * (15+...+19) + 15 = 610, males
  // 95-99 are 10 * 485 = 4,850.
  const auto titles = WithTag(elements, "title");
  auto hasTitle = [&](const std::string& text) {
    return std::any_of(titles.begin(), titles.end(),
                       [&](const XmlElement& t) { return t.text == text; });
  };
  EXPECT_TRUE(hasTitle("Female, 15-19 years: 610"));
  EXPECT_TRUE(hasTitle("Male, 95-99 years: 4,850"));
  EXPECT_TRUE(hasTitle("Male, 60-64 years: 0"));
}

TEST(PyramidSvgTest, TextsAreEscapedAndInUtf8) {
  // Markup characters, a control byte and Windows-1252 letters in the area's name.
  const std::string name = "<b>Do\xF1" "a & 'Ana' \"NM\"\x01</b>";
  const std::string svg = PyramidSvg(BuildPyramid(SampleRecord(), name, "Hispanic"));
  const auto elements = ParseXml(svg);
  const auto texts = WithTag(elements, "text");
  const std::string expected = "<b>Do\xC3\xB1" "a & 'Ana' \"NM\"?</b> \xE2\x80\x94 Hispanic";
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [&](const XmlElement& t) { return t.text == expected; }))
      << svg;
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(expected, elements[0].Attr("aria-label"));
}

TEST(PyramidSvgTest, InlineFormIsTheSvgElementOnly) {
  const std::string svg =
      PyramidSvg(BuildPyramid(SampleRecord(), "X", "Y"), SvgForm::Inline);
  EXPECT_EQ(0u, svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_EQ(42u, WithTag(ParseXml(svg), "rect").size());
}

}  // namespace
