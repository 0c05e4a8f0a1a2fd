// What the index commands of morvane (index, tags, find, and dump's --index) share: opening an
// index file for reading on the table open in the current work area, and the record line in
// the form of `morvane dump`.
#pragma once

#include <string>

namespace morvane_cli {

// Opens IndexFile (default extension mdx, the table's folder) read-only and shared for the
// current area, and makes Tag the controlling order when it is not empty. Engine errors raise;
// an index that cannot be used (222) is first explained (ExplainUnusableIndex).
void OpenIndexForReading(const std::string& IndexFile, const std::string& Tag);

// Opens an index file for the current area with Open (SetIndexTo and what goes with it); when it
// raises 222 (damaged, or left in the middle of a change), says on standard error how to build it
// again before the engine's own message is printed, and raises on.
void ExplainUnusableIndex(const std::string& IndexFile, void (*Open)(const std::string& IndexFile));

// The current record of the current area as one CSV line of `morvane dump` (without line end,
// converted to UTF-8).
std::string DumpRecordLine();

}  // namespace morvane_cli
