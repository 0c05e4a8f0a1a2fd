// Where Agemill keeps its files on this system: the per-user folder that plays the program
// folder's part (work files, the sort table, the default folder of the dialogs), the folder of the
// settings file, and the folder of the read-only files that ship with the program. The per-user
// folder is seeded with copies of the shipped tables the program writes to.
#pragma once

#include <string>

namespace app {

// The tables that ship with the program and are copied into the per-user folder.
inline constexpr const char* kTemplateTableName = "pct12.dbf";
inline constexpr const char* kSortTableName = "$$listbox.dbf";

// The per-user folder, with a trailing "/": $AGEMILL_HOME when set and not empty, else
// $XDG_DATA_HOME/agemill/, else ~/.local/share/agemill/. Not created here.
std::string UserFolder();

// The folder of the settings file, with a trailing "/": $AGEMILL_HOME when set and not empty,
// else $XDG_CONFIG_HOME/agemill/, else ~/.config/agemill/.
std::string ConfigFolder();

// The folder of the shipped files, with a trailing "/": $AGEMILL_SHARE when set and not empty;
// else <folder of the executable>/../share/agemill/ when it holds the template table (the build
// tree and an installed tree both have this shape); else the folder of the executable.
std::string ShippedFolder();

// Creates `userFolder` (and its parents) when missing and copies every shipped table that it
// lacks from `shippedFolder`; a table already there is never replaced. A shipped table that is
// missing too is left for the operation that needs it to report. Throws platform::Exception
// naming the folder or file when the folder cannot be created or a copy fails (a partial copy is
// removed).
void SeedUserFolder(const std::string& userFolder, const std::string& shippedFolder);

}  // namespace app
