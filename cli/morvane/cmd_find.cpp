// morvane find TABLE INDEXFILE [--] KEY [--tag NAME] [--exact] [--ansi|--oem]: seeks KEY in the
// controlling tag (or NAME) of INDEXFILE and prints "found RECNO" and the record as one CSV line
// in the form of `morvane dump`, or "not found" (exit status 1). The key is taken by the tag's
// type: a number for a numeric tag, a date (YYYYMMDD or the language's date text) for a date
// tag; one that is not is refused (exit status 64). Text keys match in part unless --exact;
// deleted records are passed over, as dump leaves them out. "--" ends the options, so that a key
// may begin with "-".
#include <cstdio>
#include <string>
#include <vector>

#include "cli/morvane/cli_index.h"
#include "cli/morvane/cli_support.h"
#include "cli/morvane/cli_tables.h"
#include "engine/dbf/workarea.h"
#include "engine/expr/xqparser.h"
#include "engine/index/xqndx.h"
#include "engine/util/dates.h"
#include "engine/util/texts.h"

namespace morvane_cli {

namespace {

// The key type of the controlling tag of the index open in the current area: the result type of
// its key expression (C, N or D).
char ControllingKeyType(const std::string& indexFile) {
  const int order = morvane::CurrentOrder();
  std::vector<std::string> list;
  morvane::GetTagList(list, indexFile);
  if (order < 1 || static_cast<size_t>(order) * 2 > list.size()) return 'C';
  const std::string& line = list[static_cast<size_t>(order - 1) * 2];  // NAME,D,U,key
  size_t at = 0;
  for (int commas = 0; commas < 3 && at != std::string::npos; ++commas) at = line.find(',', at + 1);
  if (at == std::string::npos) return 'C';
  morvane::CompiledExpr* key = morvane::AssignExpr(line.substr(at + 1));
  const char type = key != nullptr ? key->ResultType : 'C';
  morvane::FreeExpr(key);
  return type;
}

// The search text of Key for a tag of Type, or "" with a message when the key is no value of
// the tag's type: numbers plain with "." decimals; dates as YYYYMMDD (as dump writes them) or
// the date text of the user's language.
bool KeyForType(char type, const std::string& key, std::string& out) {
  if (type == 'N') {
    if (morvane::Trim(key).empty() || !morvane::IsCleanNumberText(key, false)) {
      PrintError("find: the tag holds numbers; \"" + key + "\" is not a number (digits, an "
                 "optional sign and \".\" decimals)");
      return false;
    }
    out = morvane::Trim(key);
    return true;
  }
  if (type == 'D') {
    std::string text = morvane::Trim(key);
    const bool digits = text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) text = morvane::YYYYMMDDToDate(text);
    if (!morvane::ValidDateText(text)) {
      PrintError("find: the tag holds dates; \"" + key + "\" is not a date (YYYYMMDD, or " +
                 "the date text of the user's language such as " +
                 morvane::YYYYMMDDToDate("20241231") + ")");
      return false;
    }
    out = text;
    return true;
  }
  out = key;
  return true;
}

int FindCommand(const Args& args) {
  std::string tag;
  bool exact = false, options = true;
  Args rest;
  Args positional;
  for (size_t i = 0; i < args.size(); ++i) {
    if (options && args[i] == "--") {
      options = false;
    } else if (options && args[i] == "--tag" && i + 1 < args.size()) {
      tag = ToEngineText(args[++i]);
    } else if (options && args[i] == "--exact") {
      exact = true;
    } else if (options && (args[i] == "--ansi" || args[i] == "--oem")) {
      rest.push_back(args[i]);
    } else if (options && args[i].size() > 1 && args[i][0] == '-') {
      PrintError("find: unknown option " + ToEngineText(args[i]) +
                 " (a key that begins with \"-\" follows \"--\")");
      return kExitUsage;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 3) {
    PrintError("find: needs a table, an index file and a key");
    return kExitUsage;
  }
  TableArgs table;
  rest.push_back("--");
  rest.push_back(positional[0]);
  if (!ParseTableArgs(rest, false, table, "find")) return kExitUsage;
  OpenForReading(table);
  OpenIndexForReading(positional[1], tag);
  std::string key;
  LostCharacters lost;
  const std::string text = lost.FromUtf8(positional[2]);
  if (!KeyForType(ControllingKeyType(positional[1]), text, key)) {
    morvane::CloseArea();
    return kExitUsage;
  }
  morvane::SetIgnoreDel(true);
  if (exact) morvane::SetExactOn();
  morvane::Find(key);
  morvane::SetExactOff();
  const bool found = morvane::IndexFound();
  if (found) {
    PrintLine("found " + std::to_string(morvane::RecNo()));
    const std::string line = DumpRecordLine() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  } else {
    PrintLine("not found");
  }
  lost.Warn("find");
  morvane::CloseArea();
  return found ? kExitOk : 1;
}

}  // namespace

int cmd_find(const Args& args) { return RunGuarded(&FindCommand, args); }

}  // namespace morvane_cli
