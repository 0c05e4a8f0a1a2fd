// What every morvane command shares: the command table, engine start-up, the arguments and the
// conversion between the terminal's UTF-8 and the engine's ANSI texts, output, and error
// reporting the engine's way (error text on standard error, exit status from the error code).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane_cli {

// A command's arguments (after the command name), as the shell gave them (UTF-8 bytes).
using Args = std::vector<std::string>;

using CommandFn = int (*)(const Args& args);
struct Command {
  const char* name;
  const char* arguments;   // usage of the arguments, e.g. "<table.dbf>"
  const char* summary;     // one line for the usage text
  CommandFn run;
};

// Every command, in the order of commands.inc.
const std::vector<Command>& Commands();

// Exit statuses besides the engine's codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 64;   // bad command line (as sysexits' EX_USAGE)

// Runs the engine's start-up and the dataset unit's start-up with the default switches (an
// engine error prints "Program halted." and the error on standard error and ends the process
// with the code's exit status). Numbers on the command line and in the files morvane reads and
// writes use "." as the decimal point whatever the user's language: the engine's separators are
// then "." and ","; the language's own are kept in LanguageSeparators (for `settings`).
void StartEngine();
struct Separators {
  char decimal = '.';
  char thousands = ',';
};
inline Separators LanguageSeparators;

// The code page a command reads and writes a table's texts in: --ansi (Windows-1252) or --oem
// (code page 437) override what the table's header names.
struct CodePageOption {
  bool ansi = false;
  bool oem = false;
};
// True when Arg is --ansi or --oem (then recorded in Option).
bool ParseCodePageOption(const std::string& Arg, CodePageOption& Option);
// Sets WorkAreas.TableLanguage for the table file Table (default extension dbf) before it is
// opened or created, and returns what `info` says of it ("437 (byte 0x01)", "none (byte 0x00),
// read as 437", ...). With --ansi or --oem that code page; else the one the header's
// language-driver byte names (437: OEM translation; 1252: none). A table that names no code page
// is read as 437 (the engine's default); one that names a code page the engine cannot translate
// is read as 437 with a warning on standard error. A file that cannot be read is left to the
// open to report (437).
std::string UseCodePageOf(const std::string& Table, const CodePageOption& Option);

// Characters a conversion into a table's code page could not carry, counted for one warning at
// the end of a command, with the first of them and the text it was in.
class LostCharacters {
 public:
  // Engine text (Windows-1252) of UTF-8 text, counting the characters Windows-1252 lacks (they
  // become "?", as do invalid UTF-8 bytes).
  std::string FromUtf8(std::string_view Utf8);
  // Counts the characters of engine text Ansi that code page 437 lacks when Oem (the table
  // stores them as their nearest form or "?").
  void CheckOem(std::string_view Ansi, bool Oem);
  int64_t Count() const { return count_; }
  // Whether code page 437 lacks the Windows-1252 character C (it would come back as another).
  static bool OemLacks(char C);
  // Counts one lost character (UTF-8), noting the first with the text (UTF-8) it was in.
  void Note(std::string_view Character, std::string_view TextUtf8);
  // When any were counted, prints on standard error "<command>: N characters ... (the first:
  // "€" in "5€ øre")".
  void Warn(const std::string& Command) const;

 private:
  int64_t count_ = 0;
  std::string first_;  // UTF-8
  std::string in_;     // UTF-8
};

// Waits up to Seconds (0: no wait) for Lock to succeed, trying again every tenth of a second.
bool WaitForLock(bool (*Lock)(), double Seconds);
// Parses the number of seconds of --wait (a whole or decimal number, "." as the point, 0 or
// more); false for anything else.
bool ParseSeconds(const std::string& Text, double& Seconds);

// An argument as engine text (Windows-1252). File names are passed to the engine unchanged
// (they are the operating system's bytes), not through this.
std::string ToEngineText(std::string_view utf8);
// Engine text for the terminal.
std::string ToTerminal(std::string_view ansi);

// Writes one line of engine text to standard output (converted to UTF-8).
void PrintLine(std::string_view ansi);
// Writes "morvane: " and a message of engine text to standard error.
void PrintError(std::string_view ansi);

// Runs a command body with RaiseErrors on: an EMorvaneError is printed to standard error and
// gives the exit status of the engine's error code (ExitStatusOf). Other exceptions print their
// message and give 1. Otherwise the body's own status.
int RunGuarded(int (*body)(const Args&), const Args& args);

// After a step run with ErrorCheck off: when DbfError is set, prints ErrorReport() to standard
// error and returns the code's exit status; 0 when there is no error.
int EngineFailureStatus();

// "on" / "off".
const char* OnOff(bool on);

}  // namespace morvane_cli
