// Shared helpers of the morvane commands and the command table.
#include "cli/morvane/cli_support.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <thread>

#include "engine/dbf/dbf_file.h"
#include "engine/dbf/workarea.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "engine/util/startup.h"
#include "engine/util/texts.h"
#include "platform/codepage/codepage.h"
#include "platform/os/files.h"

namespace morvane_cli {

// Each entry of commands.inc declares one cmd_ function here, and the table below refers to it.
#define MORVANE_COMMAND(name, arguments, summary) int cmd_##name(const Args& args);
#include "cli/morvane/commands.inc"
#undef MORVANE_COMMAND

const std::vector<Command>& Commands() {
  // The table is built once, on the first call, in the order of commands.inc.
  static const std::vector<Command> commands = {
#define MORVANE_COMMAND(name, arguments, summary) {#name, arguments, summary, &cmd_##name},
#include "cli/morvane/commands.inc"
#undef MORVANE_COMMAND
  };
  return commands;
}

void StartEngine() {
  morvane::EngineStartup();
  morvane::DatasetStartup();
  // The language's separators are saved before they are replaced, and afterwards they serve only
  // for reports.
  LanguageSeparators = {morvane::Settings.DecimalSeparator, morvane::Settings.ThousandSeparator};
  morvane::Settings.DecimalSeparator = '.';
  morvane::Settings.ThousandSeparator = ',';
}

bool ParseCodePageOption(const std::string& arg, CodePageOption& option) {
  if (arg == "--ansi") option.ansi = true;
  else if (arg == "--oem") option.oem = true;
  else return false;
  return true;
}

std::string UseCodePageOf(const std::string& table, const CodePageOption& option) {
  // The header's version byte and language-driver byte (none for dBASE II, whose prolog is 8
  // bytes).
  uint8_t header[32] = {};
  const std::string path = platform::os::ResolveCase(
      morvane::DefaultExtension(morvane::ExpandPath(table), "DBF"));
  std::ifstream in(path, std::ios::binary);
  // The byte is taken only when the whole 32-byte prolog was read and the version byte is not
  // 0x02. Otherwise byte 0 is used, which names no code page.
  const bool read = in && in.read(reinterpret_cast<char*>(header), sizeof header) &&
                    header[0] != 0x02;
  const uint8_t byte = read ? header[29] : 0;
  const int named = morvane::CodePageOfByte(byte);
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  std::string said = (named == 0 ? std::string("none") : std::to_string(named)) + " (byte " + hex +
                     ")";
  // Only a header that names 1252 is read as 1252, and anything else as 437. When both options are
  // given, --ansi wins. For example, byte 0x00 with no option gives "none (byte 0x00), read as
  // 437".
  int used = named == 1252 ? 1252 : 437;
  if (option.ansi || option.oem) used = option.ansi ? 1252 : 437;
  morvane::WorkAreas.TableLanguage = used == 1252 ? morvane::tlAnsi : morvane::tlOem;
  if (used != named) {
    said += ", read as " + std::to_string(used);
    if (option.ansi || option.oem) said += option.ansi ? " (--ansi)" : " (--oem)";
  }
  // The warning is given only for a readable header that names a code page other than 437 or 1252,
  // with neither option given.
  if (read && named != 0 && named != 437 && named != 1252 && !option.ansi && !option.oem)
    PrintError(table + " names code page " + std::to_string(named) + " (byte " + hex +
               "), which this tool cannot translate; its text is read as code page 437 (give "
               "--ansi to read it as Windows-1252)");
  return said;
}

std::string LostCharacters::FromUtf8(std::string_view utf8) {
  std::string out = platform::codepage::Utf8ToAnsi(utf8);
  // Pure ASCII text needs no check for lost characters.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) return out;
  // Each character on its own: one that is not "?" but comes out as "?" was lost.
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The length is taken from the lead byte. A stray continuation byte counts as one character,
    // and the length is cut at the end of the text.
    size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    n = std::min(n, utf8.size() - i);
    const std::string_view c = utf8.substr(i, n);
    // A character counts as lost when it alone converts to "?". A real "?" is ASCII and is never
    // tested.
    if (lead >= 0x80 && platform::codepage::Utf8ToAnsi(c) == "?") Note(c, utf8);
    i += n;
  }
  return out;
}

bool LostCharacters::OemLacks(char c) {
  // Bytes below 0x80 are never lacking. A higher byte is lacking when its round trip through code
  // page 437 changes it.
  return static_cast<unsigned char>(c) >= 0x80 &&
         platform::codepage::OemToAnsi(platform::codepage::AnsiToOem(c)) != c;
}

// Nothing is counted for tables without OEM translation. Each lacking byte is noted, in UTF-8.
void LostCharacters::CheckOem(std::string_view ansi, bool oem) {
  if (!oem) return;
  for (const char c : ansi)
    if (OemLacks(c)) Note(ToTerminal(std::string(1, c)), ToTerminal(ansi));
}

void LostCharacters::Note(std::string_view character, std::string_view text) {
  // Every call counts. Only the first call records the character and its text.
  if (count_++ != 0) return;
  first_.assign(character);
  // The text on one line, at most about 60 bytes around the character.
  const size_t at = text.find(character);
  const size_t from = at == std::string_view::npos || at < 30 ? 0 : at - 30;
  size_t to = std::min(text.size(), from + 60);
  while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
  size_t start = from;
  while (start < to && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  in_.clear();
  for (char c : text.substr(start, to - start)) in_ += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
}

void LostCharacters::Warn(const std::string& command) const {
  if (count_ == 0) return;
  // Standard output is flushed first, so the warning follows what was already printed.
  std::fflush(stdout);
  const std::string line = "morvane: " + command + ": " + std::to_string(count_) +
                           (count_ == 1 ? " character the table's code page lacks was"
                                        : " characters the table's code page lacks were") +
                           " stored as the nearest character or \"?\" (the first: \"" + first_ +
                           "\" in \"" + in_ + "\")\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool WaitForLock(bool (*lock)(), double seconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds));
  // The lock is tried at least once, even with 0 seconds, and the wait can run up to one sleep
  // past the limit.
  for (;;) {
    if (lock()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool ParseSeconds(const std::string& text, double& seconds) {
  // Empty text, a minus sign and blanks are refused before parsing. The upper limit is one year,
  // 31,536,000 seconds.
  if (text.empty() || !morvane::IsCleanNumberText(text, false) || text.find('-') != std::string::npos ||
      text.find_first_of(" \t") != std::string::npos)
    return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), seconds);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && seconds >= 0 &&
         seconds <= 86400 * 365;
}

std::string ToEngineText(std::string_view utf8) { return platform::codepage::Utf8ToAnsi(utf8); }

std::string ToTerminal(std::string_view ansi) { return platform::codepage::AnsiToUtf8(ansi); }

namespace {
void WriteLine(std::FILE* stream, std::string_view prefix, std::string_view ansi) {
  std::string text(prefix);
  for (size_t i = 0; i < ansi.size(); ++i) {
    // Only the CR of a CR LF pair is dropped. A lone CR is kept.
    if (ansi[i] == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') continue;
    text += ansi[i];
  }
  const std::string out = ToTerminal(text) + "\n";
  std::fwrite(out.data(), 1, out.size(), stream);
}
}  // namespace

void PrintLine(std::string_view ansi) { WriteLine(stdout, "", ansi); }

void PrintError(std::string_view ansi) {
  // Standard output is flushed first, so messages keep their order against the normal output.
  std::fflush(stdout);
  WriteLine(stderr, "morvane: ", ansi);
}

// The previous RaiseErrors setting is restored on return and in both catch paths.
int RunGuarded(int (*body)(const Args&), const Args& args) {
  const bool previous = morvane::SetRaiseErrors(true);
  try {
    const int status = body(args);
    morvane::SetRaiseErrors(previous);
    return status;
  } catch (const morvane::EMorvaneError& e) {
    morvane::SetRaiseErrors(previous);
    PrintError(e.what());
    return morvane::ExitStatusOf(morvane::Errors.DbfError);
  } catch (const std::exception& e) {
    morvane::SetRaiseErrors(previous);
    PrintError(e.what());
    return 1;
  }
}

int EngineFailureStatus() {
  const uint16_t code = morvane::Errors.DbfError;
  if (code == 0) return kExitOk;
  const std::string report = morvane::ErrorReport();
  // The stored error report is preferred, and the code's text is used when the report is empty.
  PrintError(report.empty() ? morvane::ErrorText(code) : report);
  return morvane::ExitStatusOf(code);
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace morvane_cli
