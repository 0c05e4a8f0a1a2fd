// The profile CSV: one line per area and iteration with its indicators, for `agemill profile`.
//
// Format (UTF-8, fields separated by ",", quoted as the report CSV quotes them):
//   key,name,race,total,males,females,median_age,sex_ratio,youth_dependency,
//   old_age_dependency,total_dependency,under_18_pct,over_65_pct          (one header line)
//   key    the area's 14-character key prefix (summary level + geographic code)
//   name   the area's name without trailing blanks, converted from Windows-1252 to UTF-8
//   race   "total" for the total population, "A" to "H" for the race/ethnicity iterations
//   total, males, females   the stored counts, plain numbers: 1234 (no separators)
//   the other seven         rounded to 1 decimal with "." (30.8); an empty field for an
//                           indicator without a value
// Neither function adds a line end; the writer ends every line alike.
#pragma once

#include <string>
#include <string_view>

#include "app/profile/indicators.h"

namespace app::profile {

// The header line, without line end.
const std::string& ProfileCsvHeader();

// The `race` field of an iteration: "total" for race code ' ' (the blank of the record's `race`
// field; '\0' is taken alike), the letter for 'A'..'H'. Throws std::invalid_argument for any
// other code.
std::string RaceField(char raceCode);

// One data line, without line end. `key` and `name` are Windows-1252 (as read from the
// dataset); trailing blanks of the name are dropped. Throws std::invalid_argument for a race
// code RaceField refuses.
std::string ProfileCsvLine(std::string_view key, std::string_view name, char raceCode,
                           const AgeIndicators& indicators);

}  // namespace app::profile
