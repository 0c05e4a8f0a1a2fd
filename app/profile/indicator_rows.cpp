/*
 * Formats the indicators as labelled rows: the three stored counts grouped by thousands, the other
 * seven indicators to one decimal. An indicator without a value shows kNoValueText.
 */
#include "app/profile/indicator_rows.h"

#include "app/profile/number_text.h"

namespace app::profile {
namespace {

std::string Decimal(const std::optional<double>& value) {
  return value ? OneDecimal(*value) : kNoValueText;
}

}  // namespace

// The counts are the stored totals, while the rows after them come from the age cells, so in a
// record whose totals and age cells disagree the rows can disagree as well.
std::vector<IndicatorRow> IndicatorRows(const AgeIndicators& i) {
  return {
      {"Total population", GroupedWhole(i.total)},
      {"Males", GroupedWhole(i.males)},
      {"Females", GroupedWhole(i.females)},
      {"Median age (years)", Decimal(i.medianAge)},
      {"Sex ratio (males per 100 females)", Decimal(i.sexRatio)},
      {"Youth dependency ratio (aged 0-14 per 100 aged 15-64)", Decimal(i.youthDependency)},
      {"Old-age dependency ratio (aged 65+ per 100 aged 15-64)", Decimal(i.oldAgeDependency)},
      {"Total dependency ratio", Decimal(i.totalDependency)},
      {"Under 18 (% of population)", Decimal(i.under18Pct)},
      {"65 and over (% of population)", Decimal(i.over65Pct)},
  };
}

}  // namespace app::profile
