/*
 * Formats report-grid numbers. Counts get the user's thousands separator inserted into the
 * engine's digit text, and percentages keep two decimals. Both are left-padded with spaces to 12
 * characters and never truncated.
 */
#include "app/tract1/number_format.h"

#include "engine/util/startup.h"
#include "engine/util/texts.h"

namespace app {
namespace {

constexpr int kWidth = 12;

std::string PadLeft(std::string text) {
  if (text.size() < static_cast<size_t>(kWidth)) text.insert(0, kWidth - text.size(), ' ');
  return text;
}

}  // namespace

std::string FormatCount(double value) {
  std::string digits = morvane::NumberToText(0, 0, value);
  const bool negative = !digits.empty() && digits[0] == '-';
  const size_t first = negative ? 1 : 0;
  const char separator = morvane::Settings.ThousandSeparator;
  if (separator != '\0' && digits.find_first_not_of("0123456789", first) == std::string::npos) {
    // Inserts from the right every three digits and stops before the sign, so "-1234567" with ','
    // becomes "-1,234,567"; text with any non-digit after the sign is left alone.
    for (size_t k = digits.size(); k > first + 3; k -= 3) digits.insert(k - 3, 1, separator);
  }
  return PadLeft(std::move(digits));
}

std::string FormatPercent(double value) { return PadLeft(morvane::NumberToText(0, 2, value)); }

}  // namespace app
