// The platform's date-time values and their conversions for the record-set framework and the
// dataset components: a date-time is a double counting days from 30 December 1899 (the fraction
// is the time of day), a time stamp splits it into a day number from 1 January 0001 and the
// milliseconds of the day. Texts follow the current short date format and date separator
// (formats.h), which the engine sets to its date convention.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/exception.h"

namespace platform::formats {

using TDateTime = double;

// A conversion of a text that does not hold a value of the type asked for.
class EConvertError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// Days from 1 January 0001 (day 1) to 30 December 1899, the date-time origin.
inline constexpr int32_t kDateDelta = 693594;
inline constexpr int32_t kMSecsPerDay = 86400000;

struct TimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // day number: 1 January 0001 is day 1
};

TimeStamp DateTimeToTimeStamp(TDateTime Value);
TDateTime TimeStampToDateTime(const TimeStamp& Stamp);
// Milliseconds since the time-stamp origin (day 0), and back.
double TimeStampToMSecs(const TimeStamp& Stamp);
TimeStamp MSecsToTimeStamp(double MSecs);

// The date-time of a calendar day (years 1 to 9999); false for a day that does not exist.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Out);
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);

// Value as text in the current short date format ("d", "dd", "M", "MM", "yy", "yyyy"; "/"
// stands for the date separator, anything else is copied).
std::string DateToStr(TDateTime Value);
// A text of up to three numbers separated by the date separator, in the order of the short date
// format (day and month alone take the current year); a two-digit year falls within 50 years
// before or after the current year. Blanks around the text are ignored.
bool TryStrToDate(const std::string& Text, TDateTime& Out);
// TryStrToDate, raising EConvertError "'<text>' is not a valid date" when it fails.
TDateTime StrToDate(const std::string& Text);

// A double in general format with up to 15 significant digits and the current decimal
// separator, as users read numbers ("1234.5", "0.001", "1E-7", "1.5E20").
std::string FloatToStr(double Value);
// The decimal text of a number in the current format (blanks around it allowed); false when the
// text is not one number.
bool TryStrToFloat(const std::string& Text, double& Out);
// A whole number (blanks around it allowed, an optional sign); false when not one or when it does
// not fit 64 bits.
bool TryStrToInt64(const std::string& Text, int64_t& Out);

}  // namespace platform::formats
