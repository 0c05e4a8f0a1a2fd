// Date-time values, their texts in the current short date format, and number texts in the
// current decimal separator (contracts in platform/formats/datetime.h).
#include "platform/formats/datetime.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "platform/formats/formats.h"

namespace platform::formats {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // March-based years put the leap day last: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * months after March + 2) / 5 sums the month lengths, so January, ten months on, starts
  // at day 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // Inverse of DaysFromCivil: z 0 traces to era 4, doe 135080, yoe 369, doy 306, mp 10, then day
  // 1, month 1, year 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are removed before dividing by 365; the doe / 146096 term keeps an era's last day,
  // doe 146096, in year 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// 1970-01-01 as a date-time.
constexpr int64_t kUnixEpochDays = 25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Zero-fills on the left and never cuts: Padded(7, 2) is "07", and Padded(1970, 2) stays "1970".
std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  return text;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Strips every byte at or below the space, control bytes included, from both ends.
std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  return t;
}

}  // namespace

// The day is truncated toward zero and the time is the fraction's magnitude, so -1.25 gives Date
// 693593 and Time 21600000.
TimeStamp DateTimeToTimeStamp(TDateTime value) {
  TimeStamp s;
  const double whole = std::trunc(value);
  const double ms = std::round(std::fabs(value - whole) * kMSecsPerDay);
  s.Date = static_cast<int32_t>(whole) + kDateDelta;
  s.Time = static_cast<int32_t>(ms);
  // 0.9999999999 rounds to 86400000 ms and becomes Time 0 of the next day; a negative value steps
  // further from the origin.
  if (s.Time >= kMSecsPerDay) {  // rounding reached the next day
    s.Time -= kMSecsPerDay;
    s.Date += value < 0 ? -1 : 1;
  }
  return s;
}

TDateTime TimeStampToDateTime(const TimeStamp& s) {
  const double days = static_cast<double>(s.Date - kDateDelta);
  const double fraction = static_cast<double>(s.Time) / kMSecsPerDay;
  // Mirrors the split in DateTimeToTimeStamp, so Date 693593 with Time 21600000 returns -1.25.
  return days < 0 ? days - fraction : days + fraction;
}

double TimeStampToMSecs(const TimeStamp& s) {
  return static_cast<double>(s.Date) * kMSecsPerDay + s.Time;
}

TimeStamp MSecsToTimeStamp(double msecs) {
  TimeStamp s;
  // Floor keeps Time non-negative: -1000 ms gives Date -1 and Time 86399000.
  const double days = std::floor(msecs / kMSecsPerDay);
  s.Date = static_cast<int32_t>(days);
  s.Time = static_cast<int32_t>(msecs - days * kMSecsPerDay);
  return s;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  // Month is checked before DaysInMonth indexes its table with it.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                          static_cast<unsigned>(day)) +
                            kUnixEpochDays);
  return true;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  CivilFromDays(static_cast<int64_t>(std::trunc(value)) - kUnixEpochDays, year, month, day);
}

std::string DateToStr(TDateTime value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  const Formats& f = Current();
  const std::string& picture = f.shortDateFormat;
  std::string out;
  // The picture is read in runs of one letter, case ignored: "dd/mm/yyyy" with separator "."
  // prints 1970-01-01 as "01.01.1970", and "d/m/yy" prints it as "1.1.70".
  for (size_t i = 0; i < picture.size();) {
    const char c = Lower(picture[i]);
    size_t run = 1;
    while (i + run < picture.size() && Lower(picture[i + run]) == c) ++run;
    if (c == 'd') {
      out += Padded(d, run >= 2 ? 2 : 1);
    } else if (c == 'm') {
      out += Padded(m, run >= 2 ? 2 : 1);
    } else if (c == 'y') {
      // One or two y give two digits; three or more give the full year.
      out += run <= 2 ? Padded(y % 100, 2) : Padded(y, 4);
    } else {
      for (size_t k = 0; k < run; ++k) out += c == '/' ? f.dateSeparator : picture[i];
    }
    i += run;
  }
  return out;
}

bool TryStrToDate(const std::string& text, TDateTime& out) {
  const Formats& f = Current();
  // The order of day, month and year in the short date format.
  char order[3] = {'m', 'd', 'y'};
  int found = 0;
  for (char c : f.shortDateFormat) {
    c = Lower(c);
    if (c != 'd' && c != 'm' && c != 'y') continue;
    bool seen = false;
    for (int k = 0; k < found; ++k) seen = seen || order[k] == c;
    if (!seen && found < 3) order[found++] = c;
  }
  std::string_view t = Trimmed(text);
  int numbers[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (count < 3) {
    int value = 0, n = 0;
    // At most nine digits keep the value within int; a tenth digit then fails as a wrong
    // separator.
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 9) {
      value = value * 10 + (t[i] - '0');
      ++i;
      ++n;
    }
    if (n == 0) return false;
    numbers[count] = value;
    digits[count] = n;
    ++count;
    if (i == t.size()) break;
    if (t[i] != f.dateSeparator) return false;
    ++i;
  }
  // Rejects text after a third number, as in "1/2/3/4", and a lone number.
  if (i != t.size() || count < 2) return false;
  int year = CurrentYear(), month = 0, day = 0, yearDigits = 4;
  if (count == 2) {
    // Day and month in the format's order, without the year.
    const bool monthFirst = (order[0] == 'm') || (order[0] == 'y' && order[1] == 'm');
    month = monthFirst ? numbers[0] : numbers[1];
    day = monthFirst ? numbers[1] : numbers[0];
  } else {
    for (int k = 0; k < 3; ++k) {
      if (order[k] == 'd') day = numbers[k];
      if (order[k] == 'm') month = numbers[k];
      if (order[k] == 'y') {
        year = numbers[k];
        yearDigits = digits[k];
      }
    }
    // One-digit years are placed the same way. With a current year of 2030, base is 1980: "85"
    // becomes 1985, and "79" becomes 1979, then 2079.
    if (yearDigits <= 2) {
      // Within 50 years of the current year.
      const int base = CurrentYear() - 50;
      year += base / 100 * 100;
      if (year < base) year += 100;
    }
  }
  // Range checks happen here, and Out is left untouched on failure.
  return TryEncodeDate(year, month, day, out);
}

TDateTime StrToDate(const std::string& text) {
  TDateTime value = 0;
  if (!TryStrToDate(text, value)) throw EConvertError("'" + text + "' is not a valid date");
  return value;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);  // 15 significant digits
  std::string_view s(buf);
  const bool negative = s[0] == '-';
  if (negative) s.remove_prefix(1);
  const size_t e = s.find('e');
  std::string mantissa;
  // The digits without the point, with trailing zeros dropped after: 1234.5
  // ("1.23450000000000e+03") gives "12345" with exponent 3.
  mantissa += s[0];
  mantissa += s.substr(2, e - 2);
  int exponent = std::stoi(std::string(s.substr(e + 1)));
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  const char point = Current().decimalSeparator;
  std::string out = negative ? "-" : "";
  // E notation is used for exponents of 15 and up or below -4: 1.5e20 is "1.5E20" and 1e-7 is
  // "1E-7", while 0.001 (exponent -3) stays "0.001".
  if (exponent >= 15 || exponent < -4) {
    out += mantissa[0];
    if (mantissa.size() > 1) {
      out += point;
      out += mantissa.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += '0';
    out += point;
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += mantissa;
  } else {
    // Digits before the point: 100 (mantissa "1", exponent 2) is zero-filled to "100", and 1234.5
    // splits into "1234" and "5".
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (mantissa.size() <= whole) {
      out += mantissa;
      out.append(whole - mantissa.size(), '0');
    } else {
      out += mantissa.substr(0, whole);
      out += point;
      out += mantissa.substr(whole);
    }
  }
  return out;
}

bool TryStrToFloat(const std::string& text, double& out) {
  std::string t(Trimmed(text));
  if (t.empty()) return false;
  const char point = Current().decimalSeparator;
  // Only the current separator counts as the point, so "1.5" fails under ",", while "1,5E20" from
  // FloatToStr reads back.
  for (char& c : t) {
    if (c == point) c = '.';
    else if (c == '.' && point != '.') return false;
  }
  // std::from_chars takes no leading "+", so parsing starts past it; ".5" and "-.5" gain a "0"
  // before the point.
  size_t start = t[0] == '+' ? 1 : 0;
  if (start < t.size() && t[start] == '.') t.insert(start, "0");  // ".5"
  if (t.size() > 1 && t[0] == '-' && t[1] == '.') t.insert(1, "0");
  double v = 0;
  const auto r = std::from_chars(t.data() + start, t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = v;
  return true;
}

bool TryStrToInt64(const std::string& text, int64_t& out) {
  std::string_view t = Trimmed(text);
  // The "+" is removed for from_chars; a value beyond 64 bits returns result_out_of_range and
  // fails.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  int64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = v;
  return true;
}

}  // namespace platform::formats
