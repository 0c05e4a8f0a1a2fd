#include "app/profile/number_text.h"

#include "engine/util/texts.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace app::profile {

std::string DecimalText(double value) {
  char buffer[400];  // the longest fixed form of a double is under 330 characters
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) throw std::logic_error("DecimalText: buffer too small");
  return std::string(buffer, result.ptr);
}

std::string FixedText(double value, int decimals) {
  if (decimals < 0 || decimals > 6) throw std::invalid_argument("FixedText: decimals not 0..6");
  if (!std::isfinite(value)) return DecimalText(value);
  // The engine's rounding (half away from zero on the shortest decimal form, as the report grids
  // round), with "." whatever the user's decimal separator.
  std::string text = morvane::NumberToText(0, decimals, value);
  const size_t point = text.find_first_not_of("-0123456789");
  if (point != std::string::npos) text[point] = '.';
  return text;
}

std::string GroupedWhole(double value) {
  std::string digits = WholeText(value);
  if (!std::isfinite(value)) return digits;
  size_t start = digits[0] == '-' ? 1 : 0;
  std::string out = digits.substr(0, start);
  const size_t count = digits.size() - start;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) out += ',';
    out += digits[start + i];
  }
  return out;
}

std::string OneDecimalOrEmpty(const std::optional<double>& value) {
  return value ? OneDecimal(*value) : std::string();
}

}  // namespace app::profile
