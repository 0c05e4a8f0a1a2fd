// The FactFinder download as dataset creation reads it: nine comma-separated files of 4 header
// lines and one data line per area. This unit reads one file whole, detects its encoding
// (Windows-1252, or UTF-8 with or without a byte-order mark, which is converted to Windows-1252),
// checks the header, splits the data lines and takes each line's area identifier, so that the
// creation can copy the lines into its work file and check that all nine files list the same
// areas in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr int kHeaderLines = 4;

// The whole file as bytes. Throws platform::Exception naming the file when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// True when at least one character follows the fourth line feed (the header check).
bool HasDataAfterHeader(std::string_view bytes);

// The number of lines as a grid loaded from the file counts them: every LF ends a line, and a
// last line without LF counts too (an empty file has none).
int64_t CountFileLines(std::string_view bytes);

// A file's text in Windows-1252. A file that starts with a UTF-8 byte-order mark, or that holds
// bytes above 0x7F which all form valid UTF-8, is read as UTF-8 and converted: a character
// Windows-1252 lacks takes its nearest form (a Latin letter without its accent) or "?". Any
// other file is taken as Windows-1252 as it stands. The characters that cannot be stored as they
// are are counted: those Windows-1252 lacks, and those the dataset's OEM code page (437) lacks.
struct AnsiText {
  std::string text;
  bool wasUtf8 = false;
  int64_t unmappable = 0;           // characters that cannot be stored as they are
  int64_t firstUnmappableLine = 0;  // 1-based line of the first of them (0: none)
};
AnsiText ToAnsiText(std::string_view bytes);

// One data line of a file: its text without the line end, and its 1-based line number.
struct DataLine {
  std::string_view text;
  int64_t lineNumber = 0;
};

// The data lines: every line after the 4 header lines that is not empty, up to a line that
// begins with the end-of-file byte 0x1A. Lines end at LF, CR LF or a lone CR (as the delimited
// import reads them), so each data line becomes exactly one imported record.
std::vector<DataLine> SplitDataLines(std::string_view text);

// What identifies a data line's area: the text of its first two comma-separated values (the
// geographic identifier and the geographic code, as they stand, quotes included), both of which
// go into the record's key. Lines of the nine files that are for the same area have the same.
std::string_view AreaIdentifier(std::string_view line);

// The values of a CSV line: comma-separated, a value enclosed in double quotes may hold commas,
// and a doubled quote inside it stands for one quote.
std::vector<std::string> ParseCsvLine(std::string_view line);

// A data line whose values hold double quotes, which the engine's delimited import cannot store
// (it drops every quote, and a value with a doubled quote would lose its commas and shift every
// later value): `line` is the same values without their quotes, each enclosed in quotes, for
// the import; `quoted` the values that held quotes (field number from 1, exact text), to be
// written over the imported record afterwards. Empty `line` when the line needs no change.
struct QuotedLine {
  std::string line;
  std::vector<std::pair<int, std::string>> quoted;
};
QuotedLine PrepareQuotedLine(std::string_view line);

}  // namespace app
