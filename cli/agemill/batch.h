// Agemill's batch commands: the application's own handlers run without a window, their dialogs
// answered from the command line, messages on standard error, progress on standard error when it
// is a terminal. Exit status 0 on success, 2 for wrong usage (with the usage text), 1 for every
// failure.
//
//   agemill create TEMPLATE OUT.dbf
//   agemill list DATASET.dbf [--sorted]
//   agemill report DATASET.dbf (--area KEY... | --geolist FILE | --all) [--race total|A..H]
//                  [--ages LO-HI] [--grid 1|2|3] [-o FILE.csv|.rtf|.htm]
//   agemill html-batch DATASET.dbf --out DIR [--ages LO-HI]
//   agemill profile DATASET.dbf (--area KEY... | --geolist FILE | --all) [-o FILE.csv]
//   agemill pyramid DATASET.dbf --area KEY [--race total|A..H] [-o FILE.svg|FILE.png]
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {
class Ttract1f;
namespace profile {
struct PyramidDrawing;
}
}  // namespace app

namespace agemill_cli {

// True when `word` names a batch command (the program then runs no window).
bool IsBatchCommand(const std::string& word);

// Runs the batch command args[0] with its arguments args[1..]; returns the exit status.
int RunBatch(const std::vector<std::string>& args);

// The usage text of the whole program (window and batch commands).
const char* UsageText();

// Writes a pyramid as a PNG picture (the front end with Qt installs it; without one `pyramid -o
// FILE.png` is refused). Throws std::exception with a message for the user on failure.
using PngWriter = void (*)(const app::profile::PyramidDrawing& drawing, const std::string& path);
void SetPyramidPngWriter(PngWriter writer);

// The window's command line: agemill [DATASET.dbf] [--area KEY]... [--race CODE] [--view 1|2|3]
// [--screenshot FILE.png].
struct WindowArgs {
  std::string dataset;
  std::vector<std::string> areas;
  std::string race;
  int view = 0;  // 0: as the window starts
  std::string screenshot;
};
// Parses `args` (without the program name); nullopt after printing the error and the usage text to
// standard error.
std::optional<WindowArgs> ParseWindowArgs(const std::vector<std::string>& args);
// On a window whose set-up has run: opens the dataset (File > Open with the dialog answered),
// selects the areas, chooses the race and the view, and runs Go when areas were named. False
// after a message (shown through the window's UI port) or an exception's text in `error`.
bool PrepareWindow(app::Ttract1f& window, const WindowArgs& args, std::string& error);

}  // namespace agemill_cli
