// The population pyramid of one area and iteration as a drawing model: 21 five-year age groups,
// males to the left and females to the right on one shared scale, with the axis, its ticks and
// labels, and the title. The model holds every shape with its place, so that each renderer (the
// SVG writer here, the Qt painter in the GUI) only draws what it is given and all pictures of a
// pyramid are the same drawing. Texts are Windows-1252 like every text of the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/profile/census_cells.h"

namespace app::profile {

// Group g (0..19) holds ages 5g to 5g + 4; group 20 holds 100 years and over.
inline constexpr int kPyramidGroups = 21;

struct FiveYearGroups {
  std::array<double, kPyramidGroups> males{};
  std::array<double, kPyramidGroups> females{};
};

// The record's counts summed into the 21 groups, for each sex. Throws std::invalid_argument
// (CheckCells) for a negative or non-finite cell.
FiveYearGroups GroupByFiveYears(const CensusCells& cells);

// "0-4", "5-9", ..., "95-99", "100+" for group 0..20.
std::string GroupLabel(int group);

// What a bar says on hover: "Female, 15-19 years: 1,234"; group 20: "Male, 100 years and
// over: 12". The count is rounded to a whole number and grouped by thousands.
std::string BarTooltip(Sex sex, int group, double count);

struct Rgb {
  uint8_t r, g, b;
};
inline constexpr Rgb kMaleFill{0x3B, 0x6F, 0xB6};
inline constexpr Rgb kFemaleFill{0xD0, 0x5A, 0x6E};
inline constexpr Rgb kGridStroke{0xDD, 0xDD, 0xDD};
inline constexpr Rgb kAxisStroke{0x44, 0x44, 0x44};
inline constexpr Rgb kTextColour{0x22, 0x22, 0x22};
inline constexpr Rgb kBackground{0xFF, 0xFF, 0xFF};
inline constexpr const char* kFontFamily = "Liberation Sans";  // Arial's metrics
inline Rgb BarFill(Sex sex) { return sex == Sex::Male ? kMaleFill : kFemaleFill; }

// Coordinates are in drawing units (pixels at scale 1), origin at the top left, y downwards.
struct PyramidBar {
  int group;    // 0..20
  Sex sex;
  double count;  // the group's count
  double x, y, width, height;  // width = count / scaleMax * halfWidth; 0 for an empty group
  std::string tooltip;         // BarTooltip
};

struct PyramidLine {
  double x1, y1, x2, y2;
  Rgb stroke;
  double strokeWidth;
};

enum class TextAnchor { Start, Middle, End };  // where x lies on the text's baseline

struct PyramidText {
  std::string text;
  double x, y;  // y is the baseline
  double size;  // font size (pixels)
  TextAnchor anchor;
  bool bold;
};

struct PyramidDrawing {
  double width = 0, height = 0;
  std::string title;
  // Drawn in this order: grid lines, bars, axis lines and ticks, texts (the title among them).
  std::vector<PyramidLine> gridLines;
  std::vector<PyramidBar> bars;  // 42: group by group from 0, the male bar before the female
  std::vector<PyramidLine> axisLines;
  std::vector<PyramidText> texts;
  // The shared scale: a count c is drawn c / scaleMax * halfWidth long, males leftwards from
  // maleZero, females rightwards from femaleZero; the group labels sit between the two.
  double scaleMax = 1;
  double halfWidth = 0;
  double maleZero = 0, femaleZero = 0;
};

struct PyramidSize {
  double width = 800;
  double height = 600;
};
// Sizes below these are raised to them (the labels need the room).
inline constexpr double kMinPyramidWidth = 400, kMinPyramidHeight = 300;

// The pyramid of `groups` with the title `title` (its font smaller when it is long, so that it
// fits the width). The scale runs from 0 to the smallest "round"
// value (1, 2 or 5 times a power of ten, times up to 4 ticks) that holds the largest group, at
// least 1; ticks are labelled in full (1,000), in thousands (50k) from 100,000 or in millions
// (2.5M) from 1,000,000. A half without anyone has empty bars and a note that says so.
PyramidDrawing BuildPyramid(const FiveYearGroups& groups, std::string title,
                            PyramidSize size = {});

// The pyramid of one record, titled "area name — iteration" (the name without trailing
// blanks). `iterationLabel` names the iteration as the user knows it, for example the race
// list's label "White alone". Throws std::invalid_argument (CheckCells) for a bad cell.
PyramidDrawing BuildPyramid(const CensusCells& cells, std::string_view areaName,
                            std::string_view iterationLabel, PyramidSize size = {});

}  // namespace app::profile
