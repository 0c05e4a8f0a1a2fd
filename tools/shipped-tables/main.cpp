// agemill-shipped-tables: writes the two tables that ship with Agemill into a folder: the
// template pct12.dbf (the AX dataset's record layout, no records) and the sort table
// $$listbox.dbf. The build runs it, so the tables are made by the project's own engine from the
// layout in app/tract1/ax_layout.h and never kept as binary files in the repository.
#include <cstdio>
#include <string>

#include "app/tract1/ax_layout.h"
#include "app/tract1/folders.h"
#include "engine/dbf/dbf_file.h"
#include "engine/util/errors.h"
#include "engine/util/startup.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: agemill-shipped-tables FOLDER\n", stderr);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  morvane::EngineStartup();
  morvane::SetRaiseErrors(true);
  try {
    morvane::DbfControlBlock scratch;
    morvane::CreateDbf(scratch, folder + app::kTemplateTableName, app::AxTemplateFields());
    morvane::CreateDbf(scratch, folder + app::kSortTableName, app::SortTableFields());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "agemill-shipped-tables: %s\n", e.what());
    return 1;
  }
  morvane::EngineShutdown();
  return 0;
}
