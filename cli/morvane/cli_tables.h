// What the table commands of morvane (info, dump, create) share: their options and opening a
// table for reading in the current work area.
#pragma once

#include <string>

#include "cli/morvane/cli_support.h"

namespace morvane_cli {

// The table argument and the options of a table command. Unknown options and a missing or
// second table argument are usage errors (message printed, false returned).
struct TableArgs {
  std::string table;
  CodePageOption codePage;  // --ansi / --oem
  bool deleted = false;     // --deleted (only where allowed)
};
// "--" ends the options: what follows is the table even when it begins with "-".
bool ParseTableArgs(const Args& args, bool allowDeleted, TableArgs& out, const char* command);

// Before a command writes the new table Table (default extension dbf): when a table of that
// name exists, refuses unless Force ("give --force to replace it"); with Force removes it with
// its production index (.mdx) and memo file (.dbt, .fpt) of the same name, so that no old index
// answers for the new table, refusing when another process has the table open. False after
// printing why (nothing removed then).
bool MakeRoomForTable(const std::string& Table, bool Force, const char* Command);

// Opens the table read-only and shared in the current work area, in the code page its header
// names unless --ansi or --oem say otherwise (UseCodePageOf, whose description it returns).
// Engine errors raise (the commands run under RunGuarded).
std::string OpenForReading(const TableArgs& args);

}  // namespace morvane_cli
