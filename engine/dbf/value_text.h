// Storing a value given as text (a field of a comma-separated line, a NAME=VALUE argument) in a
// field's slot of the typed record, by the field's type. One routine for every importer, so that
// the delimited import and the command-line tools store a text the same way.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/dbf/dbf_file.h"

namespace morvane {

// Stores Value in Field's slot of Typed (a typed record of the field's table):
//   C       the first (width) characters
//   D       digits only (not empty): read as YYYYMMDD and turned into the date text of the current
//           convention; anything else is taken as a date text of the convention (at most 10
//           characters); a text that is not a valid date is stored as the blank date, so that no
//           impossible date reaches the file
//   N, F    the number text cleaned (CleanNumberText: "$", blanks, "+", thousands separators
//           dropped, the engine's decimal separator; cut at the first character that cannot
//           belong to a number); with decimals as a double (TextToReal), which the record then
//           holds rounded to the decimals; without decimals rounded to a whole number half away
//           from zero on the text ("2.9" -> 3, "-2.5" -> -3); an empty value gives 0; a whole
//           number beyond a wide field's 64-bit range is kWholeBeyondRange ("*" in the record)
//   L       true for T, Y, .T., .Y., TRUE, YES, 1; false for F, N, .F., .N., FALSE, NO, 0 and an
//           empty value (either case); any other text is true when it starts with T, t, Y or y
//   M       nothing: memo fields take no value from a text
// Returns false when the record will not hold Value as it reads: a date, number or logical text
// that is not one (IsCleanNumberText with grouping for numbers), a number wider than the field
// ("*" fill), a whole number beyond the 64-bit range, or a number with more significant digits
// down to the field's decimals than a double holds (15). It is stored as described all the
// same; an importer counts it, a command line refuses it. Never writes outside the field's slot,
// whatever the length of Value.
bool StoreValueText(const FieldDescriptor& Field, uint8_t* Typed, std::string_view Value);

// Stores Value straight into Field's bytes of the raw record Record, whose bytes for the field
// are still those of the blank record (what TypedToRecord writes for a typed record just blanked),
// with exactly the bytes that StoreValueText followed by TypedFieldToRecord would give. Character
// fields and whole numbers written as plain digits (the bulk of an import) go without the typed
// slot; anything else goes through StoreValueText in Scratch (a typed record of the field's
// table, whose slot for the field it overwrites). Returns what StoreValueText returns. Never
// writes outside the field's bytes.
bool StoreValueTextInBlankRecord(const FieldDescriptor& Field, char* Record,
                                 std::string_view Value, uint8_t* Scratch);

// True for the field types StoreValueText stores (C, D, F, L, N).
bool TakesValueText(const FieldDescriptor& Field);

}  // namespace morvane
