// morvane create TABLE FIELD... [--version 0x03|0x83|0x8B|0xF5|0x04|0x8C] [--force]
// [--ansi|--oem]: creates an empty table. Each FIELD is NAME,TYPE,LEN,DEC (the field-list line form; blanks
// around the items allowed, LEN and DEC may be left out where the type fixes them); names that
// are not identifiers, that become equal when cut to 10 characters, and numbers whose decimals
// leave no room are refused. --version sets the default version byte for this call. The header
// names code page 437 for the table's texts, or Windows-1252 with --ansi. An existing table is
// replaced only with --force, its production index and memo file removed with it.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/morvane/cli_support.h"
#include "cli/morvane/cli_tables.h"
#include "engine/dbf/dbf_file.h"
#include "engine/dbf/workarea.h"
#include "engine/util/texts.h"

namespace morvane_cli {

namespace {

bool ParseVersion(const std::string& text, uint8_t& version) {
  const std::string upper = morvane::UpperText(text);
  for (uint8_t v : {0x03, 0x83, 0x8B, 0xF5, 0x04, 0x8C}) {
    char name[8];
    std::snprintf(name, sizeof name, "0X%02X", v);
    if (upper == name) {
      version = v;
      return true;
    }
  }
  return false;
}

// NAME,TYPE,LEN,DEC into a field definition; false with a message when it cannot be read or
// does not make a field other programs can use: the name must be an identifier (a letter, then
// letters, digits and "_"; longer names are cut to 10 characters), the type one the version
// takes, a C, N or F field needs a width, and the decimals of a number must leave room for a
// digit and the point.
bool ParseField(const std::string& utf8, uint8_t version, morvane::FieldDescriptor& f) {
  const std::string text = ToEngineText(utf8);
  std::vector<std::string> items;
  size_t from = 0;
  while (true) {
    size_t comma = text.find(',', from);
    items.push_back(morvane::Trim(text.substr(from, comma - from)));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (items.size() < 2 || items.size() > 4 || items[1].size() != 1) {
    PrintError("create: a field is NAME,TYPE,LEN,DEC: " + text);
    return false;
  }
  const std::string& name = items[0];
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  bool identifier = !name.empty() && letter(name[0]);
  for (char c : name) identifier &= letter(c) || (c >= '0' && c <= '9') || c == '_';
  if (!identifier) {
    PrintError("create: \"" + name + "\" is not a field name (a letter, then letters, digits " +
               "and \"_\")");
    return false;
  }
  const char type = morvane::UpperChar(items[1][0]);
  const bool blobs = version == 0x8B || version == 0x8C;
  const std::string types = blobs ? "CNFDLMBGP" : "CNFDLM";
  if (types.find(type) == std::string::npos) {
    PrintError("create: " + name + ": type " + items[1] + " is not one of C, N, F, D, L, M" +
               (blobs ? ", B, G, P" : ""));
    return false;
  }
  for (size_t i = 2; i < items.size(); ++i) {
    if (items[i].empty() || items[i].find_first_not_of("0123456789") != std::string::npos) {
      PrintError("create: " + name + ": length and decimals are whole numbers: " + text);
      return false;
    }
  }
  const int length = items.size() > 2 ? morvane::TextToInt16(items[2]) : 0;
  const int decimals = items.size() > 3 ? morvane::TextToInt16(items[3]) : 0;
  if (length > 255 || decimals > 255) {
    PrintError("create: length and decimals must be 0 to 255: " + text);
    return false;
  }
  const bool sized = type == 'C' || type == 'N' || type == 'F';
  if (sized && length == 0) {
    PrintError("create: " + name + " " + std::string(1, type) + " needs a length: " + text);
    return false;
  }
  if ((type == 'N' || type == 'F') && decimals > 0 && decimals + 2 > length) {
    PrintError("create: " + name + " " + std::string(1, type) + "(" + std::to_string(length) +
               "," + std::to_string(decimals) + ") leaves no room for a digit and the point " +
               "before the decimals (the length must be at least the decimals + 2)");
    return false;
  }
  f.Name = name;
  f.Type = type;
  f.Width = static_cast<uint8_t>(length);
  f.Decimals = static_cast<uint8_t>(decimals);
  return true;
}

int Create(const Args& args) {
  std::string table;
  std::vector<std::string> fieldArgs;
  uint8_t version = morvane::DbfSettings.DefaultVersion;
  bool force = false, options = true;
  CodePageOption codePage;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--version") {
      if (i + 1 >= args.size() || !ParseVersion(args[i + 1], version)) {
        PrintError("create: --version takes 0x03, 0x83, 0x8B, 0xF5, 0x04 or 0x8C");
        return kExitUsage;
      }
      ++i;
    } else if (options && a == "--force") {
      force = true;
    } else if (options && ParseCodePageOption(a, codePage)) {
    } else if (options && a.size() > 1 && a[0] == '-' && a[1] == '-') {
      PrintError("create: unknown option " + ToEngineText(a));
      return kExitUsage;
    } else if (table.empty()) {
      table = a;
    } else {
      fieldArgs.push_back(a);
    }
  }
  if (table.empty() || fieldArgs.empty()) {
    PrintError("create: give the table and at least one field NAME,TYPE,LEN,DEC");
    return kExitUsage;
  }
  std::vector<morvane::FieldDescriptor> fields;
  std::map<std::string, std::string> names;  // stored name -> name given
  for (const std::string& arg : fieldArgs) {
    morvane::FieldDescriptor f;
    if (!ParseField(arg, version, f)) return kExitUsage;
    const std::string stored = morvane::UpperText(f.Name.substr(0, 10));
    if (names.count(stored) != 0) {
      PrintError("create: " + names[stored] + " and " + f.Name + " are both the field " + stored +
                 (f.Name.size() > 10 || names[stored].size() > 10
                      ? " (field names keep their first 10 characters)"
                      : ""));
      return kExitUsage;
    }
    if (f.Name.size() > 10)
      PrintError("create: the field name " + f.Name + " is cut to " + stored);
    names[stored] = f.Name;
    fields.push_back(f);
  }
  if (fields.size() > 255) {
    PrintError("create: a table has at most 255 fields");
    return kExitUsage;
  }
  if (!MakeRoomForTable(table, force, "create")) return kExitUsage;
  morvane::DbfSettings.DefaultVersion = version;
  // The header names the code page the table's texts are stored in: 437 unless --ansi.
  morvane::WorkAreas.TableLanguage = codePage.ansi ? morvane::tlAnsi : morvane::tlOem;
  morvane::DbfControlBlock scratch;
  morvane::CreateDbf(scratch, table, fields);
  return kExitOk;
}

}  // namespace

int cmd_create(const Args& args) { return RunGuarded(&Create, args); }

}  // namespace morvane_cli
