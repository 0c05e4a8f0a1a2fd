/*
 * Turns census cells into a population pyramid drawing. GroupByFiveYears sums the age categories
 * into five-year groups for each sex. BuildPyramid then lays out grid lines, axes, ticks, bars and
 * texts in drawing units. Both halves share one horizontal scale, a round step multiplied up until
 * it covers the largest group, so male and female bars compare directly. Male bars grow left from
 * maleZero and female bars right from femaleZero, with the gutter between them holding the group
 * labels; the youngest group is drawn at the bottom.
 */
#include "app/profile/pyramid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/profile/number_text.h"
#include "engine/util/texts.h"

namespace app::profile {
namespace {

// The layout, in drawing units.
constexpr double kMargin = 20;          // left and right
constexpr double kGutter = 56;          // between the halves, for the group labels
constexpr double kTitleBaseline = 32;
constexpr double kTitleSize = 18;
constexpr double kHeadingBaseline = 60;  // "Males", "Age", "Females"
constexpr double kHeadingSize = 13;
constexpr double kPlotTop = 72;
constexpr double kBelowPlot = 52;        // from the plot's bottom to the drawing's
constexpr double kLabelSize = 11;        // group and tick labels
constexpr double kTickLength = 5;
constexpr double kAxisTitleSize = 12;
// A bar takes 0.8 of its row, leaving a tenth of the row free above it and below it.
constexpr double kBarFill = 0.8;         // share of a row's height a bar takes
constexpr int kMaxTicks = 4;             // intervals per half
// Windows-1252, like the area name it joins in the title.
constexpr const char* kEmDash = "\x97";  // Windows-1252

// For example, largest 1234 gives raw 308.5 and magnitude 100; 1 x 100 and 2 x 100 fall short, so
// the step is 500. A raw value of 1 or less gives step 1, which includes an all-zero record.
double RoundStep(double largest) {
  const double raw = largest / kMaxTicks;
  if (raw <= 1) return 1;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * magnitude >= raw) return m * magnitude;
  }
  return 10 * magnitude;
}

// The title's font size: kTitleSize, smaller for a title too long to fit the width at that
// size (judged from an average bold character of 0.6 em), never below kLabelSize.
double TitleSize(const std::string& title, double width) {
  // For example, width 600 with a 50-character title gives 560 / 30 = 18.7, clamped to 18; an
  // 80-character title gives 11.7. The max with 1 keeps an empty title from dividing by zero.
  const double fits = (width - 2 * kMargin) / (0.6 * std::max<size_t>(title.size(), 1));
  return std::clamp(fits, kLabelSize, kTitleSize);
}

// The unit is chosen from scaleMax, not from the value, so all ticks of one axis share it. With
// scaleMax 2,000,000, the value 1,000,000 shows "1M" and 500,000 shows "0.5M"; with scaleMax
// 150,000, the value 50,000 shows "50k"; below 100,000, values are grouped whole numbers.
std::string TickLabel(double value, double scaleMax) {
  auto compact = [](double v, const char* unit) {
    std::string text = OneDecimal(v);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text + unit;
  };
  if (value == 0) return "0";
  if (scaleMax >= 1e6) return compact(value / 1e6, "M");
  if (scaleMax >= 1e5) return compact(value / 1e3, "k");
  return GroupedWhole(value);
}

}  // namespace

FiveYearGroups GroupByFiveYears(const CensusCells& cells) {
  // Validates first, so bad input throws before anything is summed.
  CheckCells(cells);
  FiveYearGroups groups;
  for (int category = 0; category < kAgeCategories; ++category) {
    // std::min puts any category beyond the last group into it, so the last group gathers all ages
    // from its lower bound up.
    const int group = std::min(category / 5, kPyramidGroups - 1);
    groups.males[group] += AgeCount(cells, Sex::Male, category);
    groups.females[group] += AgeCount(cells, Sex::Female, category);
  }
  return groups;
}

std::string GroupLabel(int group) {
  if (group < 0 || group >= kPyramidGroups) {
    throw std::out_of_range("pyramid group " + std::to_string(group) + " is not 0..20");
  }
  if (group == kPyramidGroups - 1) return "100+";
  // For example, group 3 gives "15-19".
  return std::to_string(5 * group) + "-" + std::to_string(5 * group + 4);
}

std::string BarTooltip(Sex sex, int group, double count) {
  const std::string ages =
      group == kPyramidGroups - 1 ? "100 years and over" : GroupLabel(group) + " years";
  return std::string(SexName(sex)) + ", " + ages + ": " + GroupedWhole(count);
}

PyramidDrawing BuildPyramid(const FiveYearGroups& groups, std::string title, PyramidSize size) {
  PyramidDrawing d;
  // A requested size below the minimum is raised to it.
  d.width = std::max(size.width, kMinPyramidWidth);
  d.height = std::max(size.height, kMinPyramidHeight);
  d.title = std::move(title);

  double largest = 0;
  for (int g = 0; g < kPyramidGroups; ++g) {
    largest = std::max({largest, groups.males[g], groups.females[g]});
  }
  const double step = RoundStep(largest);
  // At least one tick keeps scaleMax above zero even when everyone is zero (step 1 gives scaleMax
  // 1), so length() never divides by zero. Largest 1234 with step 500 gives 3 ticks and scaleMax
  // 1500.
  const int ticks = std::max(1, static_cast<int>(std::ceil(largest / step)));
  d.scaleMax = ticks * step;
  d.halfWidth = (d.width - 2 * kMargin - kGutter) / 2;
  d.maleZero = kMargin + d.halfWidth;
  d.femaleZero = d.maleZero + kGutter;
  const double centre = d.width / 2;
  const double plotBottom = d.height - kBelowPlot;
  const double rowHeight = (plotBottom - kPlotTop) / kPyramidGroups;
  auto length = [&](double count) { return count / d.scaleMax * d.halfWidth; };

  // Grid lines, the axes and their ticks.
  for (int t = 0; t <= ticks; ++t) {
    const double value = t * step;
    for (double x : {d.maleZero - length(value), d.femaleZero + length(value)}) {
      // No grid line at t = 0, where the vertical zero axes drawn below already stand; the zero
      // tick and its label are still drawn on both halves.
      if (t > 0) d.gridLines.push_back({x, kPlotTop, x, plotBottom, kGridStroke, 1});
      d.axisLines.push_back({x, plotBottom, x, plotBottom + kTickLength, kAxisStroke, 1});
      d.texts.push_back({TickLabel(value, d.scaleMax), x, plotBottom + kTickLength + 13,
                         kLabelSize, TextAnchor::Middle, false});
    }
  }
  d.axisLines.push_back({d.maleZero - d.halfWidth, plotBottom, d.maleZero, plotBottom,
                         kAxisStroke, 1});
  d.axisLines.push_back({d.femaleZero, plotBottom, d.femaleZero + d.halfWidth, plotBottom,
                         kAxisStroke, 1});
  d.axisLines.push_back({d.maleZero, kPlotTop, d.maleZero, plotBottom, kAxisStroke, 1});
  d.axisLines.push_back({d.femaleZero, kPlotTop, d.femaleZero, plotBottom, kAxisStroke, 1});

  // The bars, youngest at the bottom, and their group labels.
  for (int g = 0; g < kPyramidGroups; ++g) {
    // Group g's row lies g + 1 rows above the plot's bottom, so group 0 takes the lowest row.
    const double rowTop = plotBottom - (g + 1) * rowHeight;
    const double barY = rowTop + rowHeight * (1 - kBarFill) / 2;
    const double barHeight = rowHeight * kBarFill;
    const double male = length(groups.males[g]);
    const double female = length(groups.females[g]);
    d.bars.push_back({g, Sex::Male, groups.males[g], d.maleZero - male, barY, male, barHeight,
                      BarTooltip(Sex::Male, g, groups.males[g])});
    d.bars.push_back({g, Sex::Female, groups.females[g], d.femaleZero, barY, female, barHeight,
                      BarTooltip(Sex::Female, g, groups.females[g])});
    // Lowering the baseline by 0.35 of the font size roughly centres the label in its row.
    d.texts.push_back({GroupLabel(g), centre, rowTop + rowHeight / 2 + kLabelSize * 0.35,
                       kLabelSize, TextAnchor::Middle, false});
  }

  d.texts.push_back({d.title, centre, kTitleBaseline, TitleSize(d.title, d.width),
                     TextAnchor::Middle, true});
  d.texts.push_back({"Males", kMargin + d.halfWidth / 2, kHeadingBaseline, kHeadingSize,
                     TextAnchor::Middle, true});
  d.texts.push_back({"Age", centre, kHeadingBaseline, kHeadingSize, TextAnchor::Middle, true});
  d.texts.push_back({"Females", d.femaleZero + d.halfWidth / 2, kHeadingBaseline, kHeadingSize,
                     TextAnchor::Middle, true});
  d.texts.push_back({"Population", centre, d.height - 12, kAxisTitleSize, TextAnchor::Middle,
                     false});
  // A half without anyone says so rather than stay blank.
  const double middle = (kPlotTop + plotBottom) / 2;
  // Tests the grouped counts, so a half is declared empty only when every group of that sex is
  // zero.
  if (std::all_of(groups.males.begin(), groups.males.end(), [](double c) { return c == 0; })) {
    d.texts.push_back({"No males counted", kMargin + d.halfWidth / 2, middle, kHeadingSize,
                       TextAnchor::Middle, false});
  }
  if (std::all_of(groups.females.begin(), groups.females.end(), [](double c) { return c == 0; })) {
    d.texts.push_back({"No females counted", d.femaleZero + d.halfWidth / 2, middle,
                       kHeadingSize, TextAnchor::Middle, false});
  }
  return d;
}

PyramidDrawing BuildPyramid(const CensusCells& cells, std::string_view areaName,
                            std::string_view iterationLabel, PyramidSize size) {
  // The name's trailing blanks are dropped before the dash and the iteration label are joined to
  // it.
  std::string title = morvane::TrimRight(areaName) + " " + kEmDash + " " +
                      std::string(iterationLabel);
  return BuildPyramid(GroupByFiveYears(cells), std::move(title), size);
}

}  // namespace app::profile
