// One field of a CSV line, quoted the way every CSV file the program writes quotes its fields
// (the report grids' CSV, the profile lines). Shared so that all of them read back alike.
#pragma once

#include <string>
#include <string_view>

namespace platform::grid {

// Appends `text` to `out` as one CSV field: unchanged, or, when it holds a comma, a double
// quote, a CR or a LF, enclosed in double quotes with each double quote inside doubled.
// Bytes are copied as they are; the encoding is the caller's.
void AppendCsvField(std::string& out, std::string_view text);

}  // namespace platform::grid
