// morvane index TABLE INDEXFILE TAG=EXPR [--for COND] [--unique] [--descending] [TAG=EXPR ...]
// [--ansi]: builds INDEXFILE (default extension mdx, in the table's folder) with the tags given,
// each option applying to the tag before it, and prints one line per tag: "NAME: N keys". Without
// a TAG=EXPR it rebuilds the tags INDEXFILE defines (the cure for an index refused as out of step
// with its table). When INDEXFILE is the table's own name with extension mdx, the table's
// production-index flag is set. A build that fails changes nothing: the old file (or none) stays,
// and so does the table. The table is opened shared: while the build runs, other processes cannot
// append or lock records (their commands are refused), and a build finds other processes using
// the index file refused.
#include <string>
#include <vector>

#include "cli/morvane/cli_support.h"
#include "engine/dbf/workarea.h"
#include "engine/expr/xqparser.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "engine/util/texts.h"

namespace morvane_cli {

namespace {

struct IndexArgs {
  std::string table;
  std::string index;
  CodePageOption codePage;
  std::vector<morvane::IndexTagDef> tags;
};

bool Parse(const Args& args, IndexArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool option = a.size() > 1 && a[0] == '-';
    if (option && ParseCodePageOption(a, out.codePage)) {
    } else if (option && (a == "--for" || a == "--unique" || a == "--descending")) {
      if (out.tags.empty()) {
        PrintError("index: " + a + " belongs after a TAG=EXPR");
        return false;
      }
      morvane::IndexTagDef& tag = out.tags.back();
      if (a == "--unique") {
        tag.Unique = true;
      } else if (a == "--descending") {
        tag.Descending = true;
      } else if (i + 1 >= args.size()) {
        PrintError("index: --for needs a condition");
        return false;
      } else {
        tag.ForCond = ToEngineText(args[++i]);
      }
    } else if (option) {
      PrintError("index: unknown option " + ToEngineText(a));
      return false;
    } else if (out.table.empty()) {
      out.table = a;
    } else if (out.index.empty()) {
      out.index = a;
    } else {
      const size_t eq = a.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == a.size()) {
        PrintError("index: a tag is NAME=EXPRESSION, not " + ToEngineText(a));
        return false;
      }
      morvane::IndexTagDef tag;
      tag.TagName = ToEngineText(a.substr(0, eq));
      tag.KeyExpr = ToEngineText(a.substr(eq + 1));
      if (tag.TagName.size() > 10) {
        PrintError("index: a tag name has at most 10 characters: " + tag.TagName);
        return false;
      }
      out.tags.push_back(tag);
    }
  }
  if (out.table.empty() || out.index.empty()) {
    PrintError("index: needs a table, an index file and TAG=EXPR for each tag (none: rebuild its tags)");
    return false;
  }
  return true;
}

// The tags an existing index file defines (its tag list), for a rebuild. False after a message.
bool StoredTags(const std::string& index, std::vector<morvane::IndexTagDef>& tags) {
  std::vector<std::string> list;
  morvane::GetTagList(list, index);
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    // NAME,D,U,key expression (the key may hold commas itself), then the FOR condition.
    const std::string& line = list[i];
    const size_t c1 = line.find(',');
    const size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
    const size_t c3 = c2 == std::string::npos ? c2 : line.find(',', c2 + 1);
    if (c3 == std::string::npos) continue;
    morvane::IndexTagDef tag;
    tag.TagName = line.substr(0, c1);
    tag.Descending = line.substr(c1 + 1, c2 - c1 - 1) == "T";
    tag.Unique = line.substr(c2 + 1, c3 - c2 - 1) == "T";
    tag.KeyExpr = line.substr(c3 + 1);
    tag.ForCond = list[i + 1];
    tags.push_back(tag);
  }
  if (tags.empty()) {
    PrintError("index: " + morvane::ResolveIndexFileName(index) +
               (morvane::FileExists(morvane::ResolveIndexFileName(index)) ? " defines no tag to rebuild"
                                                                           : " does not exist") +
               "; give TAG=EXPR for each tag to build");
    return false;
  }
  return true;
}

int Index(const Args& args) {
  IndexArgs a;
  if (!Parse(args, a)) return kExitUsage;
  UseCodePageOf(a.table, a.codePage);
  morvane::Select(1);
  morvane::Use(a.table + " ALIAS MORVANE", nullptr, 0);
  if (a.tags.empty() && !StoredTags(a.index, a.tags)) return kExitUsage;
  // A key is a text, number or date: a logical or memo expression is refused by name.
  for (const morvane::IndexTagDef& tag : a.tags) {
    morvane::CompiledExpr* key = morvane::AssignExpr(tag.KeyExpr);  // an error raises
    const char type = key != nullptr ? key->ResultType : 'C';
    morvane::FreeExpr(key);
    if (type != 'C' && type != 'N' && type != 'D') {
      PrintError("index: the key of " + morvane::UpperText(tag.TagName) + " (" + tag.KeyExpr +
                 ") is " + (type == 'L' ? "a logical" : "a memo") +
                 " expression; a key is a text, a number or a date");
      return kExitUsage;
    }
  }
  const bool check = morvane::SetErrorCheck(false);
  const bool built = morvane::MakeIndex(a.tags, a.index);
  morvane::SetErrorCheck(check);
  if (!built) {
    const uint16_t code = morvane::Errors.DbfError;
    if (code == 225 || code == 32) {
      morvane::TakeErrorDetail();
      PrintError("index: " + morvane::ResolveIndexFileName(a.index) +
                 " is open in another process; nothing was changed");
      return morvane::ExitStatusOf(code);
    }
    const int status = EngineFailureStatus();
    return status != kExitOk ? status : 1;
  }
  morvane::SetIndexTo(a.index);
  for (size_t k = 1; k <= a.tags.size(); ++k) {
    const std::string name = morvane::UpperText(a.tags[k - 1].TagName);
    morvane::SetOrderToTag(name);
    PrintLine(name + ": " + std::to_string(morvane::TagKeyCount()) + " keys");
  }
  morvane::CloseArea();
  return kExitOk;
}

}  // namespace

int cmd_index(const Args& args) { return RunGuarded(&Index, args); }

}  // namespace morvane_cli
