// Numbers as the profile outputs write them: plain machine-readable forms for CSV files and SVG
// attributes, grouped forms for people. None depends on the locale: the decimal mark is always
// "." and the thousands separator always ",".
#pragma once

#include <optional>
#include <string>

namespace app::profile {

// The shortest plain decimal form that reads back as `value`, without exponent or separators:
// 1234, 12.5, 0.1. ("nan" and "inf" for those.)
std::string DecimalText(double value);

// `value` rounded to `decimals` places (0..6), always with that many: OneDecimal(2) is "2.0".
// Halfway values round away from zero, judged on the value's shortest decimal form (7.25 gives
// 7.3), as the report grids round. A value that rounds to zero has no minus sign.
std::string FixedText(double value, int decimals);
inline std::string OneDecimal(double value) { return FixedText(value, 1); }

// `value` rounded to a whole number, digits only (and "-"): 1234.
inline std::string WholeText(double value) { return FixedText(value, 0); }

// `value` rounded to a whole number with "," between groups of three digits: 1,234,567.
std::string GroupedWhole(double value);

// OneDecimal of the value, or "" when there is none.
std::string OneDecimalOrEmpty(const std::optional<double>& value);

}  // namespace app::profile
