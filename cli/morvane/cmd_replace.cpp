// morvane replace TABLE RECNO NAME=VALUE... [--ansi|--oem] [--wait SECONDS]: changes fields of
// one record of a shared table under its record lock; values are checked as append checks them
// and one the field cannot take is refused before anything is written. Prints the record as
// stored. When another process holds the record's lock the command waits up to --wait seconds
// (default: not at all), then fails (exit status of 1200, "Record not locked") and writes
// nothing.
#include <string>
#include <vector>

#include "cli/morvane/cli_support.h"
#include "cli/morvane/cli_updates.h"
#include "engine/dbf/locks.h"
#include "engine/dbf/updates.h"
#include "engine/dbf/workarea.h"

namespace morvane_cli {

namespace {

int Run(const Args& args) {
  UpdateArgs a;
  if (!ParseUpdateArgs(args, "replace", a)) return kExitUsage;
  if (a.rest.size() < 2) {
    PrintError("replace: expected TABLE RECNO NAME=VALUE...");
    return kExitUsage;
  }
  OpenForUpdate(a);
  int32_t recno = 0;
  int status = kExitOk;
  if (!RecordArgument(a.rest[0], "replace", recno, status)) return status;
  morvane::Go(recno);
  // The values are checked before the lock is taken, and stored again under it.
  LostCharacters unused;
  const std::vector<std::string> assignments(a.rest.begin() + 1, a.rest.end());
  if (!AssignValues(assignments, "replace", unused)) return kExitUsage;
  if (!LockRecord(a))
    return LockRefused("replace: record " + std::to_string(recno) + " of " +
                           morvane::AreaFileName() +
                           " is locked by another process; nothing was written",
                       1200, a.wait);
  // The record is read again under the lock, so that the fields not named keep what another
  // process may have written before the lock was taken.
  FollowNewProductionIndex(recno);
  morvane::Go(recno);
  LostCharacters lost;
  if (!AssignValues(assignments, "replace", lost)) return kExitUsage;
  morvane::Replace();
  morvane::Unlock();
  PrintStoredRecord("replaced");
  lost.Warn("replace");
  morvane::CloseArea();
  return kExitOk;
}

}  // namespace

int cmd_replace(const Args& args) { return RunGuarded(&Run, args); }

}  // namespace morvane_cli
