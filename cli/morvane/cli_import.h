// What the two forms of morvane import share (the engine's delimited format and CSV): the report
// of what was appended and what was not stored as it read, and the CSV form itself, which reads
// what `morvane dump` writes (RFC 4180, a header line, memo columns, UTF-8), so that a dump
// imports back into equal records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/morvane/cli_support.h"
#include "engine/dbf/bulk.h"

namespace morvane_cli {

// Prints "appended: N", "failed lines: M", "failed values: V" on standard output, then on
// standard error one line per field with values not stored as they read (count, first line and
// value), Report (the last engine error, when lines failed) and Lost's warning. Returns the exit
// status: 0 when everything was stored as it read, the failed lines' error status, else 1.
int ReportImport(const morvane::DelimitedImportResult& Result,
                 const std::vector<std::string>& FieldNames, const LostCharacters& Lost,
                 const std::string& Report, uint16_t Code);

// The CSV form's options.
struct CsvImportOptions {
  bool header = false;   // --header: the first record names the columns
  std::string encoding;  // --encoding: utf-8 (default), windows-1252 or cp437
};
// The encoding an --encoding name stands for (case ignored): 0 UTF-8 ("utf-8", "utf8"), 1252
// ("windows-1252", "cp1252", "1252", "ansi"), 437 ("cp437", "437", "ibm437", "oem"); -1 for any
// other name.
int EncodingOf(const std::string& Name);

// Appends one record per CSV record of File to the table open (exclusive) in the current area:
// fields separated by commas, quoted with double quotes where they hold commas, quotes (doubled)
// or line breaks; records end at CR LF, LF or CR outside quotes; empty lines are skipped; a
// UTF-8 byte-order mark at the start is skipped. Without a header the columns go to the fields
// in table order, memo fields included; with one, to the fields the header names (any case; a
// column "_deleted" sets the deletion mark, as `dump --deleted` writes it), and a name that is no
// field, or a field named twice, is refused before anything is appended. Values are stored as
// StoreValueText stores them (memo texts as new memos); a value stored otherwise than it reads
// is counted per field, and text the table's code page lacks is counted for a warning. Shows
// progress through ProgressHooks when Progress. Prints the report (ReportImport) and returns
// the exit status.
int ImportCsv(const std::string& File, const CsvImportOptions& Options, bool Progress);

}  // namespace morvane_cli
