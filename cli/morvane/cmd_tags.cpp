// morvane tags INDEXFILE: the tag list of an index file, two lines per tag: "NAME,D,U,key" (D and
// U are T or F for descending and unique) and the FOR condition (empty when there is none). A
// file that is not an index is refused (exit status of 222).
#include <fstream>
#include <string>
#include <vector>

#include "cli/morvane/cli_support.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "platform/os/files.h"

namespace morvane_cli {

namespace {

int Tags(const Args& args) {
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) {
    PrintError("tags: needs exactly one index file");
    return kExitUsage;
  }
  const std::string name = morvane::DefaultExtension(args[0], "mdx");
  if (!morvane::FileExists(name)) {
    PrintError("tags: no such index file: " + name);
    return 2;
  }
  // The header of a multiple-tag index: version 2, pages of 1024 bytes, 48 tag entries of 32
  // bytes. Anything else is said to be no index (GetTagList would list nothing).
  uint8_t header[32] = {};
  std::ifstream in(platform::os::ResolveCase(name), std::ios::binary);
  const bool read = in && in.read(reinterpret_cast<char*>(header), sizeof header);
  if (!read || header[0] != 2 || header[22] != 0x00 || header[23] != 0x04 || header[25] != 48 ||
      header[26] != 32) {
    PrintError("tags: " + name + " is not an index file (.mdx)");
    return morvane::ExitStatusOf(222);
  }
  std::vector<std::string> list;
  morvane::GetTagList(list, name);
  for (const std::string& line : list) PrintLine(line);
  return kExitOk;
}

}  // namespace

int cmd_tags(const Args& args) { return RunGuarded(&Tags, args); }

}  // namespace morvane_cli
