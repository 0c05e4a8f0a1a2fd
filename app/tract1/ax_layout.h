// The AX dataset as the application reads and writes it: the record layout (field numbers of the
// 209 census cells, the named fields and their widths), the index key, the nine iterations with
// their file suffixes and race codes, and the field lists of the two tables that ship with the
// program (the template pct12.dbf and the sort table $$listbox.dbf).
#pragma once

#include <vector>

#include "engine/dbf/dbf_file.h"

namespace app {

inline constexpr int kCellCount = 209;       // census cells per record, fields 4 to 212
inline constexpr int kFirstCellField = 4;    // field of cell 1 (total population)
inline constexpr int kTotalField = 4;        // f(4): total
inline constexpr int kMaleTotalField = 5;    // f(5): male, total
inline constexpr int kFemaleTotalField = 109;  // f(109): female, total
inline constexpr int kFirstAgeField = 6;     // male under 1 year; female = male + 104
inline constexpr int kLastAgeField = 108;    // male 110 years and over
inline constexpr int kFemaleOffset = 104;
inline constexpr int kGeocodeWidth = 11;
inline constexpr int kSumlevWidth = 3;
inline constexpr int kKeyPrefixLength = kSumlevWidth + kGeocodeWidth;  // 14

inline constexpr const char* kAxKeyExpr = "sumlev + geocode + race";
inline constexpr const char* kSortKeyExpr = "sumlev + name";

// The nine iterations in file order: file suffix and the race code written into `race`.
inline constexpr int kIterationCount = 9;
inline constexpr const char* kIterationSuffixes[kIterationCount] = {"",  "a", "b", "c", "d",
                                                                    "e", "f", "g", "h"};
inline constexpr char kRaceCodes[kIterationCount + 1] = " ABCDEFGH";

// Widths of the template's fields. The counts are 9 digits wide: a national population fits.
inline constexpr int kId1Width = 25;
inline constexpr int kNameWidth = 100;
inline constexpr int kCellWidth = 9;
inline constexpr int kSortNameWidth = 80;

// The fields of the template table pct12.dbf: id1, geocode, name, HD01_S001 ... HD01_S209 (the
// download's own column names), sumlev, race.
std::vector<morvane::FieldDescriptor> AxTemplateFields();
// The fields of the sort table $$listbox.dbf: sumlev C 3, code C 11, name C 80.
std::vector<morvane::FieldDescriptor> SortTableFields();

}  // namespace app
