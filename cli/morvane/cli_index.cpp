// Opening an index for the index commands.
#include "cli/morvane/cli_index.h"

#include "cli/morvane/cli_support.h"
#include "engine/dbf/workarea.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"

namespace morvane_cli {

// Open is a plain function pointer, so only lambdas without captures fit. The exception is
// rethrown unchanged, so the engine's own message still reaches the caller. Only code 222 gets the
// rebuild hint.
void ExplainUnusableIndex(const std::string& IndexFile, void (*Open)(const std::string& IndexFile)) {
  try {
    Open(IndexFile);
  } catch (const morvane::EMorvaneError&) {
    if (morvane::Errors.DbfError == 222) {
      PrintError("the index " + morvane::ResolveIndexFileName(IndexFile) +
                 " cannot be used and nothing was changed; rebuild it with: morvane index " +
                 morvane::AreaFileName() + " " + morvane::ResolveIndexFileName(IndexFile));
    }
    throw;
  }
}

void OpenIndexForReading(const std::string& IndexFile, const std::string& Tag) {
  namespace os = platform::os;
  // Restore puts the override back to -1 on return and also when the open raises.
  morvane::WorkAreas.FileModeOverride = os::fmOpenRead | os::fmShareDenyNone;
  struct Restore {
    ~Restore() { morvane::WorkAreas.FileModeOverride = -1; }
  } restore;
  ExplainUnusableIndex(IndexFile, [](const std::string& File) { morvane::SetIndexTo(File); });
  // The tag is set only after the index file has opened.
  if (!Tag.empty()) morvane::SetOrderToTag(Tag);
}

}  // namespace morvane_cli
