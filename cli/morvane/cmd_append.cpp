// morvane append TABLE [NAME=VALUE...] [--ansi|--oem] [--wait SECONDS]: appends one record to a
// shared table under the append lock; fields not named stay blank. Each value is checked against
// its field (ValueProblem: a plain number with "." decimals that fits, a date, a logical) and a
// value the field cannot take as it reads is refused, naming field and value, before anything is
// written. Prints the record as stored. When another process holds the append lock the command
// waits up to --wait seconds (default: not at all), then fails (exit status 5) and writes
// nothing.
#include "cli/morvane/cli_support.h"
#include "cli/morvane/cli_updates.h"
#include "engine/dbf/locks.h"
#include "engine/dbf/updates.h"
#include "engine/dbf/workarea.h"

namespace morvane_cli {

namespace {

int Run(const Args& args) {
  UpdateArgs a;
  if (!ParseUpdateArgs(args, "append", a)) return kExitUsage;
  OpenForUpdate(a);
  morvane::ClearRecord();
  LostCharacters lost;
  if (!AssignValues(a.rest, "append", lost)) return kExitUsage;
  if (!LockForAppend(a))
    return LockRefused("append: cannot append record " + std::to_string(morvane::RecCount() + 1) +
                           " to " + morvane::AreaFileName() +
                           ": another process holds the table's append lock; nothing was written",
                       5, a.wait);
  FollowNewProductionIndex(0);
  morvane::Append();
  morvane::Unlock();
  PrintStoredRecord("appended");
  lost.Warn("append");
  morvane::CloseArea();
  return kExitOk;
}

}  // namespace

int cmd_append(const Args& args) { return RunGuarded(&Run, args); }

}  // namespace morvane_cli
