/*
 * Builds the field lists of the two shipped tables. The template puts ID1, GEOCODE and NAME first,
 * then one numeric field per census cell, then SUMLEV and RACE, so cell 1 lands in field 4.
 */
#include "app/tract1/ax_layout.h"

#include <cstdio>
#include <string>

namespace app {
namespace {

morvane::FieldDescriptor Field(std::string name, char type, int width) {
  morvane::FieldDescriptor f;
  f.Name = std::move(name);
  f.Type = type;
  // The width is narrowed to one byte; every width used here is at most 100.
  f.Width = static_cast<uint8_t>(width);
  return f;
}

}  // namespace

std::vector<morvane::FieldDescriptor> AxTemplateFields() {
  std::vector<morvane::FieldDescriptor> fields = {Field("ID1", 'C', kId1Width),
                                                  Field("GEOCODE", 'C', kGeocodeWidth),
                                                  Field("NAME", 'C', kNameWidth)};
  for (int cell = 1; cell <= kCellCount; ++cell) {
    char name[16];
    // Zero-padded, so cell 7 is named HD01_S007.
    std::snprintf(name, sizeof name, "HD01_S%03d", cell);
    fields.push_back(Field(name, 'N', kCellWidth));
  }
  fields.push_back(Field("SUMLEV", 'C', kSumlevWidth));
  fields.push_back(Field("RACE", 'C', 1));
  return fields;
}

std::vector<morvane::FieldDescriptor> SortTableFields() {
  return {Field("SUMLEV", 'C', kSumlevWidth), Field("CODE", 'C', kGeocodeWidth),
          Field("NAME", 'C', kSortNameWidth)};
}

}  // namespace app
