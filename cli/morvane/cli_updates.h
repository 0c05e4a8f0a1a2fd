// What the update commands of morvane (append, replace, delete, recall, zap) share: their
// arguments, opening the table shared for writing, NAME=VALUE assignments stored as a delimited
// import stores them, the record as stored, and the message for a lock another process holds.
// The commands never wait for a lock: they fail at once, naming the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/morvane/cli_support.h"
#include "engine/dbf/dbf_file.h"

namespace morvane_cli {

// The table (first argument that is not an option), --ansi / --oem, --wait SECONDS, and the
// other arguments in order ("--" ends the options).
struct UpdateArgs {
  std::string table;
  CodePageOption codePage;        // --ansi / --oem
  double wait = 0;                // --wait: seconds to wait for a lock another process holds
  std::vector<std::string> rest;  // RECNO and NAME=VALUE arguments
};
// False after printing a usage message (unknown option, no table, --wait without seconds).
bool ParseUpdateArgs(const Args& args, const char* command, UpdateArgs& out);

// Opens the table read/write in work area 1 (shared, or for exclusive use), in the code page its
// header names (or --ansi / --oem), with its production index (when the header says it has one
// and the file is there) in natural order, so that the changes keep every tag in step. An index
// that cannot be used (damaged, or out of step after a change that did not finish) refuses the
// command before anything is written: the message says how to rebuild it. Engine errors raise
// (RunGuarded).
void OpenForUpdate(const UpdateArgs& args, bool exclusive = false);

// After taking the lock a change needs: when another process built the table's production index
// after the table was opened (a build holds every lock while it runs, so under the lock the
// header tells), opens it as OpenForUpdate would and goes back to record Record (0: none).
void FollowNewProductionIndex(int32_t record);

// Opens the current area's production index (when its header says it has one and the file is
// there) in natural order, so that appends and changes keep every tag in step; an index that
// cannot be used refuses the command as OpenForUpdate says.
void OpenProductionIndex();

// The lock a command needs, waited for as --wait says: the record lock of the current record,
// or the append lock.
bool LockRecord(const UpdateArgs& args);
bool LockForAppend(const UpdateArgs& args);

// A record number argument: a whole number from 1 to the table's record count. False after
// printing a message, with Status the exit status to return (kExitUsage for a text that is not
// a number, the status of 212 for a record that does not exist).
bool RecordArgument(const std::string& text, const char* command, int32_t& recno, int& status);

// Stores Value in Field's slot of Typed (StoreValueText) and returns "", or returns why the field
// cannot take it as it reads, naming the field and the value: a number that is not plain digits
// with an optional sign and "." decimals (whatever the user's language), a number too wide for
// the field or beyond what it holds exactly, a date or logical that is not one.
std::string ValueProblem(const morvane::FieldDescriptor& Field, const std::string& Value,
                         uint8_t* Typed);

// Stores NAME=VALUE assignments in the current record's typed record by field type. False after
// printing a message for a malformed assignment, an unknown field, a memo field, or a value the
// field cannot take as it reads (ValueProblem).
bool AssignValues(const std::vector<std::string>& assignments, const char* command,
                  LostCharacters& lost);

// Prints "<verb> record N" and then "NAME: value" for each field as stored in the record (texts
// without trailing blanks, numbers without blanks, dates as YYYYMMDD, too-wide numbers as "*").
void PrintStoredRecord(const std::string& verb);

// Prints why a lock could not be taken (and how long the command waited) and returns the exit
// status of Code.
int LockRefused(const std::string& message, uint16_t code, double waited = 0);

}  // namespace morvane_cli
