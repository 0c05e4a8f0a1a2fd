// Text and number-text routines.
#include "engine/util/texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/util/startup.h"
#include "platform/codepage/codepage.h"

namespace morvane {
namespace {

// Every control character counts as blank along with the space; bytes 128 to 255 are not blanks,
// because of the unsigned cast.
bool IsBlankCode(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional "-" and one or more digits, the whole text; saturates at the bounds.
bool ParseWholeInteger(std::string_view text, int64_t lo, int64_t hi, int64_t& value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  if (i >= text.size()) return false;
  int64_t v = 0;
  // For an int32 minimum the bound is 2147483648, which int64 holds. Because v stays at or below
  // the bound, v * 10 + 9 cannot overflow for these 32-bit and 16-bit callers.
  const int64_t limit = negative ? -lo : hi;  // magnitude bound; both fit in int64
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    // Once v reaches the bound, later digits are still checked but no longer added, so
    // "99999999999" gives the maximum instead of failing.
    if (v < limit) v = v * 10 + (text[i] - '0');
    if (v > limit) v = limit;
  }
  value = negative ? -v : v;
  return true;
}


}  // namespace

std::string Trim(std::string_view Text) { return TrimLeft(TrimRight(Text)); }

std::string TrimLeft(std::string_view Text) {
  size_t i = 0;
  while (i < Text.size() && IsBlankCode(Text[i])) ++i;
  return std::string(Text.substr(i));
}

std::string TrimRight(std::string_view Text) {
  size_t n = Text.size();
  while (n > 0 && IsBlankCode(Text[n - 1])) --n;
  return std::string(Text.substr(0, n));
}

std::string Replicate(char Ch, int N) { return N > 0 ? std::string(static_cast<size_t>(N), Ch) : ""; }

std::string UpperText(std::string_view Text) { return platform::codepage::UpperAnsi(Text); }
std::string LowerText(std::string_view Text) { return platform::codepage::LowerAnsi(Text); }
char UpperChar(char Ch) { return platform::codepage::UpperAnsi(Ch); }
char LowerChar(char Ch) { return platform::codepage::LowerAnsi(Ch); }

bool IsAlphaFirst(std::string_view Text) {
  return !Text.empty() && platform::codepage::IsAlphaAnsi(Text[0]);
}

int CountOf(std::string_view Sub, std::string_view Text) {
  if (Sub.empty() || Text.empty()) return 0;
  int count = 0;
  size_t from = 0;
  while (true) {
    const size_t at = Text.find(Sub, from);
    if (at == std::string_view::npos) break;
    ++count;
    // The search restarts after the whole match, so matches do not overlap: "aa" in "aaaa" counts
    // 2, not 3.
    from = at + Sub.size();
  }
  return count;
}

int NthPos(int N, std::string_view Sub, std::string_view Text) {
  if (N < 1 || Sub.empty() || Text.empty()) return 0;
  // Finding the next occurrence one position behind the last one is the same as searching again
  // after spoiling the first character of every occurrence found.
  size_t from = 0;
  for (int found = 0;; ++found) {
    const size_t at = Text.find(Sub, from);
    if (at == std::string_view::npos) return 0;
    if (found + 1 == N) return static_cast<int>(at) + 1;
    // Restarting one byte after the match start lets matches overlap: "aa" in "aaa" has its second
    // occurrence at position 2.
    from = at + 1;
  }
}

bool RemoveKeyword(std::string_view Keyword, std::string& Text) {
  if (Keyword.empty()) {
    Text = Trim(Text);
    return false;
  }
  // The keyword is matched against the upper-cased copy, so the caller must pass it in upper case,
  // and the result stays upper case.
  std::string text = UpperText(Text);
  bool removed = false;
  size_t from = 0;
  while (true) {
    const size_t at = text.find(Keyword, from);
    if (at == std::string::npos) break;
    const size_t after = at + Keyword.size();
    const char next = after < text.size() ? text[after] : '\0';
    // Only the character after the match is checked, not the one before. "ALL" is removed from
    // "DELETE ALL FILES", giving "DELETE  FILES" (the inner double blank stays), but it is kept in
    // "ALLOW" and "ALL_X".
    const bool joined = after < text.size() &&
                        (IsDigit(next) || next == '\\' || next == '_' ||
                         platform::codepage::IsAlphaAnsi(next));
    if (joined) {
      from = at + 1;
    } else {
      text.erase(at, Keyword.size());
      removed = true;
      // The search restarts where the deleted text was, because the text that slid into that place
      // has not been checked yet.
      from = at;
    }
  }
  Text = Trim(text);
  return removed;
}

std::string IfText(bool Cond, std::string_view A, std::string_view B) {
  return std::string(Cond ? A : B);
}

std::string IntToTextWidth(int64_t N, int Width) {
  std::string digits = std::to_string(N);
  if (Width > 0 && digits.size() < static_cast<size_t>(Width)) {
    digits.insert(0, static_cast<size_t>(Width) - digits.size(), ' ');
  }
  return digits;
}

size_t FixedDecimalText(double X, int Decimals, char* Out) {
  if (!std::isfinite(X)) return 0;
  // Clamping keeps the written text within kFixedTextCapacity: at most 309 whole digits, a sign,
  // the point and 400 decimals.
  Decimals = std::clamp(Decimals, 0, kMaxFixedDecimals);
  // The shortest text that reads back as |X|: "d[.ddd]e(+|-)xx", at most 17 digits.
  char form[40];
  const auto written = std::to_chars(form, form + sizeof form, std::fabs(X),
                                     std::chars_format::scientific);
  char digits[24];  // the significant digits; digits[i] is the digit of 10^(exponent - i)
  int count = 0;
  const char* p = form;
  for (; p < written.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  // from_chars for integers does not accept "+", so it is skipped; a "-" exponent is read as it
  // stands.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), written.ptr, exponent);
  // Keep the digits down to the last decimal; the first digit dropped rounds up from 5.
  const int keep = exponent + 1 + Decimals;
  if (keep < count) {
    // Example: 2.675 with 2 decimals has digits "2675", exponent 0, keep 3, so '5' rounds "267" up
    // to "268". A negative keep means even the first digit lies below the last decimal, so nothing
    // rounds up.
    const bool up = keep >= 0 && digits[keep] >= '5';
    count = keep < 0 ? 0 : keep;
    if (up) {
      int i = count;
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i > 0) {
        ++digits[i - 1];
      } else {  // every kept digit carried, or none was kept: a new leading 1
        std::memmove(digits + 1, digits, static_cast<size_t>(count));
        digits[0] = '1';
        ++count;
        ++exponent;
      }
    }
  }
  // Positions beyond the kept digits, or before the first one, read as '0'; this fills whole-part
  // zeros for 1e35 and leading fraction zeros for small values.
  auto digitAt = [&](int i) { return i >= 0 && i < count ? digits[i] : '0'; };
  bool zero = true;
  for (int i = 0; i < count; ++i) zero &= digits[i] == '0';
  size_t n = 0;
  // The sign is left off when every kept digit is zero, so -0.04 with 1 decimal gives "0.0", not
  // "-0.0".
  if (X < 0 && !zero) Out[n++] = '-';
  if (exponent < 0) {
    Out[n++] = '0';
  } else {
    for (int i = 0; i <= exponent; ++i) Out[n++] = digitAt(i);
  }
  if (Decimals > 0) {
    Out[n++] = '.';
    for (int j = 0; j < Decimals; ++j) Out[n++] = digitAt(exponent + 1 + j);
  }
  return n;
}

std::string NumberToText(int Width, int Decimals, double X) {
  if (Decimals < 0) Decimals = 0;
  // A cap of 30 decimals keeps the local buffer well inside FixedDecimalText's 400-decimal range.
  if (Decimals > 30) Decimals = 30;
  std::string text;
  if (std::isfinite(X)) {
    char fixed[kFixedTextCapacity];
    text.assign(fixed, FixedDecimalText(X, Decimals, fixed));
  } else {
    text = std::isnan(X) ? "NAN" : (X > 0 ? "INF" : "-INF");
  }
  if (Decimals > 0 && Settings.DecimalSeparator != '.') {
    const size_t point = text.find('.');
    if (point != std::string::npos) text[point] = Settings.DecimalSeparator;
  }
  if (Width > 0 && text.size() < static_cast<size_t>(Width)) {
    text.insert(0, static_cast<size_t>(Width) - text.size(), ' ');
  }
  return text;
}

void CleanNumberText(std::string& Text) {
  if (Text.empty()) return;
  const char decimal = Settings.DecimalSeparator;
  std::string t;
  t.reserve(Text.size() + 2);
  for (char c : Text) {
    // Every "$" is removed wherever it stands, not only a leading one.
    if (c != '$') t += c;
  }
  size_t lead = 0;
  while (lead < t.size() && (t[lead] == ' ' || t[lead] == '+')) ++lead;
  t.erase(0, lead);

  if (!t.empty() && t[0] == '-') {
    lead = 0;
    while (lead < t.size() && (t[lead] == ' ' || t[lead] == '+' || t[lead] == '-')) ++lead;
    t.erase(0, lead);
    if (t.empty()) {
      Text.clear();
      return;
    }
    // A bare fraction gets its zero before the sign goes back: "-.5" becomes "-0.5". With "," as
    // the decimal separator, "-,5" becomes "-0,5", which is turned into "-0.5" below.
    if (t[0] == decimal) t.insert(0, 1, '0');
    t.insert(0, 1, '-');
  }

  std::string s;
  s.reserve(t.size());
  if (decimal == '.') {
    for (char c : t) {
      if (c != ',') s += c;
    }
  } else {
    // Here "." counts as the thousands separator and is dropped, and only the first decimal
    // separator becomes ".". "1.234,5" with "," gives "1234.5". A second "," stays and is cut off
    // below.
    bool replaced = false;
    for (char c : t) {
      if (c == '.') continue;
      if (c == decimal && !replaced) {
        s += '.';
        replaced = true;
      } else {
        s += c;
      }
    }
  }

  if (!s.empty()) {
    if (s[0] == '.') s.insert(0, 1, '0');
    const size_t blank = s.find(' ');
    if (blank != std::string::npos) s.erase(blank);
    size_t run = 0;
    // The kept run allows several dots, so "1.2.3" survives cleaning and is rejected only later by
    // the converters. A "-" counts only in the first position.
    while (run < s.size() && (IsDigit(s[run]) || s[run] == '.' || (s[run] == '-' && run == 0))) {
      ++run;
    }
    s.erase(run);
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  Text = s;
}

double TextToReal(std::string_view Text) {
  std::string t(Text);
  CleanNumberText(t);
  if (t.empty()) return 0;
  double value = 0;
  const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole cleaned text must be consumed: "1.2.3" stops at the second dot and gives 0.
  if (result.ec != std::errc() || result.ptr != t.data() + t.size()) return 0;
  return value;
}

int32_t TextToInt32(std::string_view Text) {
  // Plain digits, the usual imported count, convert directly: cleaning would change nothing.
  if (!Text.empty() && Text.size() <= 9 &&
      std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int32_t value = 0;
    for (char c : Text) value = value * 10 + (c - '0');
    return value;
  }
  std::string t(Text);
  CleanNumberText(t);
  const size_t point = t.find('.');
  // The fraction is cut, not rounded: "-12.9" gives -12. After cleaning, the point is always ".",
  // whatever the engine's separator.
  if (point != std::string::npos) t.erase(point);
  int64_t value = 0;
  if (!ParseWholeInteger(t, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max(), value)) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

bool IsCleanNumberText(std::string_view Text, bool Grouping) {
  const char decimal = Settings.DecimalSeparator;
  const char thousands = decimal == '.' ? ',' : '.';
  size_t i = 0, n = Text.size();
  while (i < n && IsBlankCode(Text[i])) ++i;
  while (n > i && IsBlankCode(Text[n - 1])) --n;
  if (i == n) return true;
  if (Text[i] == '-' || Text[i] == '+') ++i;
  if (Grouping && i < n && Text[i] == '$') ++i;
  size_t digits = 0;  // in the whole part
  size_t group = 0;   // digits since the last thousands separator
  bool grouped = false;
  for (; i < n && Text[i] != decimal; ++i) {
    if (IsDigit(Text[i])) {
      ++digits;
      ++group;
    } else if (Grouping && Text[i] == thousands && group > 0 && (!grouped || group == 3)) {
      grouped = true;
      group = 0;
    } else {
      return false;
    }
  }
  if (grouped && group != 3) return false;
  if (i < n) {  // the decimal separator and the fraction's digits
    // Fraction digits add to the same counter, so ".5" counts as a number.
    for (++i; i < n; ++i, ++digits) {
      if (!IsDigit(Text[i])) return false;
    }
  }
  return digits > 0;
}

std::string WholeNumberText(std::string_view Text) {
  std::string t(Text);
  CleanNumberText(t);
  const bool negative = !t.empty() && t[0] == '-';
  std::string_view v(t);
  if (negative) v.remove_prefix(1);
  const size_t point = v.find('.');
  std::string_view whole = v.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : v.substr(point + 1);
  const bool valid = !v.empty() && std::all_of(whole.begin(), whole.end(), IsDigit) &&
                     std::all_of(fraction.begin(), fraction.end(), IsDigit);
  if (!valid) return "0";
  while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
  std::string digits(whole.empty() ? "0" : whole);
  // Only the first fraction digit decides: "0.49" stays "0". The magnitude is rounded and the sign
  // put back afterwards, which makes "-2.5" give "-3".
  if (!fraction.empty() && fraction[0] >= '5') {  // half away from zero on the text
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) ++digits[i - 1];
    else digits.insert(0, 1, '1');
  }
  // A value that rounds to zero loses its sign: "-0.4" gives "0".
  if (negative && digits != "0") digits.insert(0, 1, '-');
  return digits;
}

bool TextToWhole(std::string_view Text, int64_t& Value) {
  const std::string digits = WholeNumberText(Text);
  // Indexing [0] is allowed because WholeNumberText never returns an empty text.
  const bool negative = digits[0] == '-';
  uint64_t magnitude = 0;
  bool fits = true;
  for (size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
    const unsigned d = static_cast<unsigned>(digits[i] - '0');
    // This test guarantees that magnitude * 10 + d is at most INT64_MAX. When it fails, the result
    // saturates, so negating it never meets INT64_MIN.
    if (magnitude > (static_cast<uint64_t>(INT64_MAX) - d) / 10) {
      fits = false;
      magnitude = static_cast<uint64_t>(INT64_MAX);
      break;
    }
    magnitude = magnitude * 10 + d;
  }
  Value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return fits;
}

int16_t TextToInt16(std::string_view Text) {
  if (Text.empty()) return 0;
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  if (i < Text.size() && Text[i] == '+') ++i;
  while (i < Text.size() && Text[i] == ' ') ++i;
  const char thousands = Settings.DecimalSeparator == '.' ? ',' : '.';
  std::string t;
  for (; i < Text.size(); ++i) {
    // Thousands separators are dropped anywhere, even between signs or blanks: "1,024" gives 1024
    // when the decimal separator is ".".
    if (Text[i] != thousands) t += Text[i];
  }
  const size_t dollar = t.find('$');
  if (dollar != std::string::npos) t.erase(dollar, 1);
  const size_t blank = t.find(' ');
  if (blank != std::string::npos) t.erase(blank);
  size_t run = 0;
  while (run < t.size() && (IsDigit(t[run]) || t[run] == '-')) ++run;
  t.erase(run);
  int64_t value = 0;
  // The parser saturates, so "99999" gives 32767 rather than 0.
  if (!ParseWholeInteger(t, -32768, 32767, value)) return 0;
  return static_cast<int16_t>(value);
}

}  // namespace morvane
