/*
 * Builds profile CSV lines in the header's column order. The key and the trimmed name are
 * converted to UTF-8 and quoted by AppendCsvField, followed by the race field and the three stored
 * counts as plain decimals. Last come the seven optional indicators, each at one decimal or as an
 * empty field.
 */
#include "app/profile/profile_csv.h"

#include <stdexcept>

#include "app/profile/number_text.h"
#include "engine/util/texts.h"
#include "platform/codepage/codepage.h"
#include "platform/grid/csv_field.h"

namespace app::profile {

const std::string& ProfileCsvHeader() {
  // Built once on first call; the returned reference stays valid for the program's run.
  static const std::string header =
      "key,name,race,total,males,females,median_age,sex_ratio,youth_dependency,"
      "old_age_dependency,total_dependency,under_18_pct,over_65_pct";
  return header;
}

std::string RaceField(char raceCode) {
  // '\0' is accepted like the blank, so a code that was never set still counts as the total.
  if (raceCode == ' ' || raceCode == '\0') return "total";
  if (raceCode >= 'A' && raceCode <= 'H') return std::string(1, raceCode);
  throw std::invalid_argument("race code \"" + std::string(1, raceCode) +
                              "\" is not blank or A to H");
}

std::string ProfileCsvLine(std::string_view key, std::string_view name, char raceCode,
                           const AgeIndicators& indicators) {
  using platform::codepage::AnsiToUtf8;
  std::string line;
  platform::grid::AppendCsvField(line, AnsiToUtf8(key));
  line += ',';
  platform::grid::AppendCsvField(line, AnsiToUtf8(morvane::TrimRight(name)));
  line += ',';
  line += RaceField(raceCode);
  // DecimalText does not round, so a stored 1234.5 is written as "1234.5".
  for (double count : {indicators.total, indicators.males, indicators.females}) {
    line += ',';
    line += DecimalText(count);
  }
  // The pointers walk the optionals in the header's column order; reordering this list would
  // misalign the columns.
  for (const auto* value :
       {&indicators.medianAge, &indicators.sexRatio, &indicators.youthDependency,
        &indicators.oldAgeDependency, &indicators.totalDependency, &indicators.under18Pct,
        &indicators.over65Pct}) {
    line += ',';
    line += OneDecimalOrEmpty(*value);
  }
  return line;
}

}  // namespace app::profile
