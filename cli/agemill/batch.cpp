/*
 * Runs Agemill's batch commands and sets up its window from a command line. Each command parses
 * its arguments first, so a usage error ends the run before any engine starts. It then builds a
 * Session, which starts the engine and a window object wired to a BatchUi, queues the answers the
 * window's dialogs will ask for, and calls the window's own click handlers in the order a user
 * would. RunBatch picks the command from kCommands and turns a UsageError into exit status 2 and
 * any other exception into 1. ParseWindowArgs and PrepareWindow do the same parsing and selecting
 * for the real window.
 */
#include "cli/agemill/batch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "app/profile/indicators.h"
#include "app/profile/profile_csv.h"
#include "app/profile/pyramid.h"
#include "app/profile/pyramid_svg.h"
#include "app/tract1/ax_layout.h"
#include "app/tract1/program.h"
#include "app/tract1/tract1.h"
#include "cli/agemill/batch_ui.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "platform/codepage/codepage.h"
#include "platform/os/exception.h"
#include "platform/os/files.h"

namespace agemill_cli {
namespace {

constexpr const char* kUsage =
    "usage: agemill [DATASET.dbf] [--area KEY]... [--race CODE] [--view 1|2|3]\n"
    "               [--screenshot FILE.png]\n"
    "       agemill create TEMPLATE OUT.dbf\n"
    "       agemill list DATASET.dbf [--sorted]\n"
    "       agemill report DATASET.dbf (--area KEY... | --geolist FILE | --all)\n"
    "                      [--race total|A..H] [--ages LO-HI] [--grid 1|2|3]\n"
    "                      [-o FILE.csv|FILE.rtf|FILE.htm]\n"
    "       agemill html-batch DATASET.dbf --out DIR [--ages LO-HI]\n"
    "       agemill profile DATASET.dbf (--area KEY... | --geolist FILE | --all) [-o FILE.csv]\n"
    "       agemill pyramid DATASET.dbf --area KEY [--race total|A..H] [-o FILE.svg|FILE.png]\n"
    "Without a command word Agemill opens its window. KEY is an area's summary level and\n"
    "geographic code, with or without its \".\" padding (05001001 or 05001001......).\n";

// A wrong command line: the message, then the usage text, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A dataset named on the command line must be there (the open dialog only offers files that are).
void CheckReadable(const std::string& file) {
  if (!platform::os::FileExists(file)) throw platform::Exception("cannot open " + file + ": no such file");
}

// The window's logic without a window, with the engine started for it and stopped after it.
class Session {
 public:
  // Progress lines are drawn only when standard error is a terminal; a redirected run gets the
  // messages alone.
  Session() : ui_(stderr, isatty(STDERR_FILENO) == 1) {
    // The engine is started before the window object is built. Because ui_ is declared before
    // window_, the UI the window was given outlives the window.
    app::ProgramStartup(ui_);
    // Engine failures end the command with a message instead of ending the process.
    morvane::SetRaiseErrors(true);
    window_ = std::make_unique<app::Ttract1f>(ui_);
    window_->FormShow();
  }
  ~Session() {
    // The window is destroyed before ProgramShutdown, which reverses the start-up order in the
    // constructor.
    window_.reset();
    app::ProgramShutdown();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  BatchUi& ui() { return ui_; }
  app::Ttract1f& window() { return *window_; }

  // Opens DATASET through File > Open; false when it was refused (the message is shown).
  bool Open(const std::string& dataset) {
    CheckReadable(dataset);
    // The path is queued before Open1Click so the handler's open dialog takes it; with nothing
    // queued, the dialog would count as cancelled.
    ui_.QueueOpenFile(morvane::ExpandPath(dataset));
    return window_->Open1Click();
  }

 private:
  BatchUi ui_;
  std::unique_ptr<app::Ttract1f> window_;
};

// The value after option args[i]; a missing one is a usage error.
const std::string& Value(const std::vector<std::string>& args, size_t& i) {
  // Value advances i past the value, so the caller's loop resumes at the next option; for example
  // {"report","--race"} fails here because no value follows.
  if (i + 1 >= args.size()) throw UsageError("option " + args[i] + " needs a value");
  return args[++i];
}

// "LO-HI" with both ages between 0 and 100.
std::pair<int, int> ParseAges(const std::string& text) {
  int lo = -1, hi = -1;
  char end = '\0';
  // The trailing %c catches extra text: "5-17" fills two fields and passes, "5-17x" fills three
  // and is refused, and so is "5", which fills one.
  if (std::sscanf(text.c_str(), "%d-%d%c", &lo, &hi, &end) != 2 || lo < 0 || lo > 100 ||
      hi < 0 || hi > 100) {
    throw UsageError("--ages takes LO-HI, two ages from 0 to 100 (for example 5-17), not \"" +
                     text + "\"");
  }
  return {lo, hi};
}

// Engine strings are in the ANSI code page; standard output gets them as UTF-8.
void PrintUtf8(const std::string& ansi) {
  const std::string text = platform::codepage::AnsiToUtf8(ansi);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// An argument that is no known option of `command`: an unknown option, else its one dataset.
void TakeDataset(const char* command, const std::string& arg, std::string& dataset) {
  // Any word starting with '-' that the command did not recognise lands here, so a misspelt option
  // is reported instead of being taken as the dataset.
  if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
  if (!dataset.empty()) throw UsageError(std::string(command) + " takes one dataset");
  dataset = arg;
}

int Create(const std::vector<std::string>& args) {
  // args[0] is "create" itself, so exactly two more words are needed.
  if (args.size() != 3) throw UsageError("create takes TEMPLATE and OUT.dbf");
  Session s;
  // The template name answers the handler's input prompt and the output path its save dialog, each
  // from its own BatchUi queue; Load1Click's result decides exit status 0 or 1.
  s.ui().QueueInput(args[1]);
  s.ui().QueueSaveFile(morvane::ExpandPath(args[2]));
  return s.window().Load1Click() ? 0 : 1;
}

int List(const std::vector<std::string>& args) {
  std::string dataset;
  bool sorted = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--sorted") {
      sorted = true;
    } else {
      TakeDataset("list", args[i], dataset);
    }
  }
  if (dataset.empty()) throw UsageError("list needs a dataset");
  Session s;
  if (!s.Open(dataset)) return 1;
  // Sorting goes through the window's own handler, so the printed order is the one the window
  // would show.
  if (sorted) s.window().SortListbox1Click();
  for (const std::string& entry : s.window().ListBox1.Items) {
    // Trailing spaces are trimmed: for an entry made only of spaces, npos + 1 wraps to 0 and an
    // empty line is printed.
    PrintUtf8(entry.substr(0, entry.find_last_not_of(' ') + 1) + "\n");
  }
  // A failed flush, such as a full disk, turns into exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Selects the list entries whose key prefix is one of `keys`; an unknown key is an error.
void SelectAreas(app::Ttract1f& w, const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  const size_t width = app::kKeyPrefixLength;
  std::unordered_multimap<std::string, size_t> byKey;
  byKey.reserve(w.ListBox1.Items.size());
  for (size_t i = 0; i < w.ListBox1.Items.size(); ++i) {
    const std::string& entry = w.ListBox1.Items[i];
    // Only entries with a space right after the key prefix are indexed. The multimap keeps every
    // entry that shares a prefix, and each of them is selected.
    if (entry.size() > width && entry[width] == ' ') byKey.emplace(entry.substr(0, width), i);
  }
  for (const std::string& given : keys) {
    std::string key = given;
    // Short keys are padded with dots to the prefix width, so 05001001 and its dotted form find
    // the same entries; a key longer than the width matches nothing.
    if (key.size() < width) key.append(width - key.size(), '.');
    auto [from, to] = byKey.equal_range(key);
    // One unknown key aborts with an error, and keys before it may already be selected by then.
    if (from == to) throw platform::Exception("area " + given + " is not in the dataset");
    for (auto it = from; it != to; ++it) w.ListBox1.Selected[it->second] = true;
  }
}

// Null until SetPyramidPngWriter installs one; Pyramid refuses PNG output while it is null.
PngWriter gPngWriter = nullptr;

// Writes `text` to the file `output`, or to standard output when it is empty.
int WriteOutput(const std::string& output, const std::string& text) {
  if (output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::FILE* f = std::fopen(output.c_str(), "wb");
  if (f == nullptr) throw platform::Exception("cannot write " + output + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose is checked as well as the write count, because buffered data can fail only at close;
  // either failure throws with errno's text.
  if (std::fclose(f) != 0 || !written) {
    throw platform::Exception("cannot write " + output + ": " + std::strerror(errno));
  }
  return 0;
}

// The areas a command names: --area KEY..., --geolist FILE or --all, exactly one of them.
struct AreaChoice {
  // Each repeated --area adds a key; a repeated --geolist keeps only the last file.
  std::vector<std::string> keys;
  std::string geolist;
  bool all = false;
  // Takes args[i] when it is one of the three options (true), advancing i past its value.
  bool Parse(const std::vector<std::string>& args, size_t& i) {
    if (args[i] == "--area") {
      keys.push_back(Value(args, i));
    } else if (args[i] == "--geolist") {
      geolist = Value(args, i);
    } else if (args[i] == "--all") {
      all = true;
    } else {
      return false;
    }
    return true;
  }
  void Check() const {
    // Counts how many of the three forms were used; using none, or two or more, is a usage error.
    if ((keys.empty() ? 0 : 1) + (geolist.empty() ? 0 : 1) + (all ? 1 : 0) != 1) {
      throw UsageError("one of --area KEY..., --geolist FILE and --all is needed");
    }
  }
  // Selects the chosen areas in the window's list.
  void Apply(app::Ttract1f& w) const {
    // --all runs through Button1Click, then the keys are selected, then the geography list is set
    // in settings.optfile3 before SelectFromGeographyList is called.
    if (all) w.Button1Click();
    SelectAreas(w, keys);
    if (!geolist.empty()) {
      w.settings.optfile3 = morvane::ExpandPath(geolist);
      w.SelectFromGeographyList();
    }
  }
};

// The race list's item for "total" or a letter A to H; anything else is a usage error.
int RaceItem(const std::string& race) {
  const std::string upper = platform::codepage::UpperAnsi(race);
  if (upper == "TOTAL") return 0;
  // Case does not matter: "total" gives item 0, and "c" gives 1 + ('C' - 'A') = 3.
  if (upper.size() == 1 && upper[0] >= 'A' && upper[0] <= 'H') return 1 + (upper[0] - 'A');
  throw UsageError("--race takes total or a letter A to H, not \"" + race + "\"");
}

void ChooseRace(app::Ttract1f& w, const std::string& race) { w.racecombo.ItemIndex = RaceItem(race); }

void ChooseView(app::Ttract1f& w, int view) {
  // Views 1 to 3 map to radio items 0 to 2, and the click handler is called so the window acts on
  // the change as it would on a click.
  w.RadioGroup1.ItemIndex = view - 1;
  w.RadioButton1Click();
}

int Report(const std::vector<std::string>& args) {
  std::string dataset, race, output;
  AreaChoice areas;
  std::optional<std::pair<int, int>> ages;
  int grid = 1;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // AreaChoice sees each argument first, so its options never reach the checks below.
    if (areas.Parse(args, i)) continue;
    if (a == "--race") {
      race = Value(args, i);
    } else if (a == "--ages") {
      ages = ParseAges(Value(args, i));
    } else if (a == "--grid") {
      const std::string& g = Value(args, i);
      if (g != "1" && g != "2" && g != "3") throw UsageError("--grid takes 1, 2 or 3");
      // Only the exact words 1, 2 and 3 pass, so subtracting '0' gives the grid number.
      grid = g[0] - '0';
    } else if (a == "-o" || a == "--output") {
      output = Value(args, i);
    } else {
      TakeDataset("report", a, dataset);
    }
  }
  if (dataset.empty()) throw UsageError("report needs a dataset");
  areas.Check();
  std::string extension;
  // Output checks run before the Session, so a bad -o costs no dataset load; ".html" is accepted
  // alongside the listed endings.
  if (!output.empty()) {
    extension = platform::codepage::LowerAnsi(morvane::SplitPath(output).Ext);
    if (extension != ".csv" && extension != ".rtf" && extension != ".htm" && extension != ".html") {
      throw UsageError("-o takes a file ending in .csv, .rtf or .htm");
    }
    if ((extension == ".htm" || extension == ".html") && grid != 3) {
      throw UsageError("an HTML page is made of grid 3 only (--grid 3)");
    }
  }
  Session s;
  app::Ttract1f& w = s.window();
  if (!s.Open(dataset)) return 1;
  // Race and ages are set before the areas are selected and the view is chosen; Button2Click, the
  // window's Go, then runs on that state.
  if (!race.empty()) ChooseRace(w, race);
  if (ages) {
    w.settings.SetAge1(ages->first);
    w.settings.SetAge2(ages->second);
  }
  areas.Apply(w);
  ChooseView(w, grid);
  w.Button2Click();
  if (output.empty()) {
    // Without -o, the chosen grid goes to standard output as CSV.
    const std::string csv = w.Grid(grid).ToCSV();  // already UTF-8
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The save path is queued for whichever save handler the extension picks; ".htm" and ".html"
  // both reach SaveGridtoHTML1Click.
  s.ui().QueueSaveFile(morvane::ExpandPath(output));
  if (extension == ".csv") return w.SaveAsGrid1Click() ? 0 : 1;
  if (extension == ".rtf") return w.SaveGrid2As1Click() ? 0 : 1;
  return w.SaveGridtoHTML1Click() ? 0 : 1;
}

int HtmlBatch(const std::vector<std::string>& args) {
  std::string dataset, out;
  std::optional<std::pair<int, int>> ages;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--out") {
      out = Value(args, i);
    } else if (a == "--ages") {
      ages = ParseAges(Value(args, i));
    } else {
      TakeDataset("html-batch", a, dataset);
    }
  }
  if (dataset.empty() || out.empty()) throw UsageError("html-batch needs a dataset and --out DIR");
  Session s;
  app::Ttract1f& w = s.window();
  if (!s.Open(dataset)) return 1;
  if (ages) {
    w.settings.SetAge1(ages->first);
    w.settings.SetAge2(ages->second);
  }
  // HTML pages are built from grid 3, so the view is fixed here.
  ChooseView(w, 3);
  // A folder that is not there yet is made, parents included, as a user makes one in the
  // window's folder dialog.
  const std::string folder = morvane::ExpandPath(out);
  std::error_code made;
  // With an error_code, create_directories reports failure there instead of throwing, and an
  // existing folder is no error.
  std::filesystem::create_directories(folder, made);
  if (made) throw platform::Exception("Cannot create the folder " + folder + ": " + made.message());
  // Queued as the answer to the folder dialog HTMLBatch1Click asks for.
  s.ui().QueueFolder(folder);
  return w.HTMLBatch1Click() ? 0 : 1;
}

int Profile(const std::vector<std::string>& args) {
  std::string dataset, output;
  AreaChoice areas;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (areas.Parse(args, i)) continue;
    if (a == "-o" || a == "--output") {
      output = Value(args, i);
    } else {
      TakeDataset("profile", a, dataset);
    }
  }
  if (dataset.empty()) throw UsageError("profile needs a dataset");
  areas.Check();
  Session s;
  app::Ttract1f& w = s.window();
  if (!s.Open(dataset)) return 1;
  areas.Apply(w);
  std::string text = app::profile::ProfileCsvHeader() + "\n";
  std::vector<std::string> missing;
  // Each selected entry yields one CSV line per race code in kRaceCodes. The key is the entry's
  // text up to its first space, and the name is its text from position 15 on, empty for shorter
  // entries.
  for (int entry : w.SelectedEntries()) {
    const std::string& item = w.ListBox1.Items[static_cast<size_t>(entry)];
    const std::string key = item.substr(0, item.find(' '));
    const std::string name = item.size() > 15 ? item.substr(15) : std::string();
    for (char race : std::string(app::kRaceCodes)) {
      const std::optional<app::profile::CensusCells> cells = w.ReadCells(key, race);
      // A race with no record is skipped and named in a warning; it does not change the exit
      // status.
      if (!cells) {
        missing.push_back(key + " " + app::profile::RaceField(race));
        continue;
      }
      text += app::profile::ProfileCsvLine(key, name, race, app::profile::ComputeIndicators(*cells));
      text += "\n";
    }
  }
  // Warnings are printed after the loop and before the output is written.
  for (const std::string& m : missing) {
    std::fprintf(stderr, "agemill: warning: no record for %s\n", platform::codepage::AnsiToUtf8(m).c_str());
  }
  return WriteOutput(output, text);
}

int Pyramid(const std::vector<std::string>& args) {
  std::string dataset, output, race = "total";
  std::vector<std::string> keys;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--area") {
      keys.push_back(Value(args, i));
    } else if (a == "--race") {
      race = Value(args, i);
    } else if (a == "-o" || a == "--output") {
      output = Value(args, i);
    } else {
      TakeDataset("pyramid", a, dataset);
    }
  }
  // Exactly one --area is allowed; repeating it is a usage error, not a second pyramid.
  if (dataset.empty() || keys.size() != 1) throw UsageError("pyramid needs a dataset and one --area KEY");
  const int raceItem = RaceItem(race);
  // Without -o, the picture is SVG on standard output.
  const std::string extension =
      output.empty() ? ".svg" : platform::codepage::LowerAnsi(morvane::SplitPath(output).Ext);
  if (extension != ".svg" && extension != ".png") throw UsageError("-o takes a file ending in .svg or .png");
  // A missing PNG writer is reported before a missing -o file, and both checks run before the
  // engine starts.
  if (extension == ".png" && gPngWriter == nullptr) {
    throw platform::Exception("this build has no window toolkit to draw a PNG; write an SVG instead");
  }
  if (extension == ".png" && output.empty()) throw UsageError("a PNG picture needs -o FILE.png");
  Session s;
  app::Ttract1f& w = s.window();
  if (!s.Open(dataset)) return 1;
  // The race is set straight on the combo box; RaceCode and RaceLabel below read it back from the
  // window.
  w.racecombo.ItemIndex = raceItem;
  SelectAreas(w, keys);
  // SelectAreas has already thrown if the key was absent, so at least one entry is selected here;
  // when several entries share the prefix, the first one is drawn.
  const int entry = w.SelectedEntries().front();
  const std::string& item = w.ListBox1.Items[static_cast<size_t>(entry)];
  const std::string key = item.substr(0, item.find(' '));
  const std::string name = item.size() > 15 ? item.substr(15) : std::string();
  const std::optional<app::profile::CensusCells> cells = w.ReadCells(key, w.RaceCode());
  if (!cells) throw platform::Exception("no record for " + key + " " + app::profile::RaceField(w.RaceCode()));
  const app::profile::PyramidDrawing drawing = app::profile::BuildPyramid(*cells, name, w.RaceLabel());
  if (extension == ".png") {
    // The writer reports failure by throwing, which RunBatch turns into exit status 1.
    gPngWriter(drawing, output);
    return 0;
  }
  return WriteOutput(output, app::profile::PyramidSvg(drawing));
}

// One row per command word: IsBatchCommand and RunBatch both search kCommands, so a new command
// needs only a row here.
struct BatchCommand {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};
constexpr BatchCommand kCommands[] = {{"create", Create},         {"list", List},
                                      {"report", Report},         {"html-batch", HtmlBatch},
                                      {"profile", Profile},       {"pyramid", Pyramid}};

}  // namespace

const char* UsageText() { return kUsage; }

// The writer is stored in a global that Pyramid reads, so it must be set before RunBatch for PNG
// output to work.
void SetPyramidPngWriter(PngWriter writer) { gPngWriter = writer; }

std::optional<WindowArgs> ParseWindowArgs(const std::vector<std::string>& args) {
  WindowArgs w;
  try {
    // Window arguments have no command word, so parsing starts at index 0.
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--area") {
        w.areas.push_back(Value(args, i));
      } else if (a == "--race") {
        w.race = Value(args, i);
      } else if (a == "--view") {
        const std::string& v = Value(args, i);
        if (v != "1" && v != "2" && v != "3") throw UsageError("--view takes 1, 2 or 3");
        w.view = v[0] - '0';
      } else if (a == "--screenshot") {
        w.screenshot = Value(args, i);
      } else if (!a.empty() && a[0] == '-') {
        throw UsageError("unknown option " + a);
      } else if (w.dataset.empty() &&
                 platform::codepage::LowerAnsi(morvane::SplitPath(a).Ext) == ".dbf") {
        w.dataset = a;
      } else if (w.dataset.empty()) {
        throw UsageError("unknown command " + a);
      } else {
        throw UsageError("the window opens one dataset");
      }
    }
    if (w.dataset.empty() && (!w.areas.empty())) throw UsageError("--area needs a dataset");
    // RaceItem is called only so that a bad race throws UsageError here; its result is discarded,
    // and PrepareWindow maps the race again.
    if (!w.race.empty()) RaceItem(w.race);
  } catch (const UsageError& e) {
    // Usage errors are printed here and become nullopt, so the caller only has to return status 2.
    std::fprintf(stderr, "agemill: %s\n%s", e.what(), kUsage);
    return std::nullopt;
  }
  return w;
}

bool PrepareWindow(app::Ttract1f& window, const WindowArgs& args, std::string& error) {
  try {
    // Race and view are set even without a dataset, so the window starts with them.
    if (!args.race.empty()) ChooseRace(window, args.race);
    if (args.view != 0) ChooseView(window, args.view);
    if (args.dataset.empty()) return true;
    CheckReadable(args.dataset);
    // This Open1Click takes the path directly instead of through a queued dialog answer; false
    // means the window has already shown why.
    if (!window.Open1Click(morvane::ExpandPath(args.dataset))) return false;
    if (args.areas.empty()) return true;
    SelectAreas(window, args.areas);
    // Go runs only when areas were named and every one of them was found.
    window.Button2Click();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool IsBatchCommand(const std::string& word) {
  for (const BatchCommand& c : kCommands) {
    if (word == c.name) return true;
  }
  return false;
}

int RunBatch(const std::vector<std::string>& args) {
  for (const BatchCommand& c : kCommands) {
    if (args.empty() || args[0] != c.name) continue;
    // Any argument equal to --help or -h, even one given as an option's value, prints the usage
    // and exits 0 before parsing.
    for (const std::string& a : args) {
      if (a == "--help" || a == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
      }
    }
    try {
      return c.run(args);
    } catch (const UsageError& e) {
      std::fprintf(stderr, "agemill %s: %s\n%s", c.name, e.what(), kUsage);
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "agemill: %s\n",
                   platform::codepage::AnsiToUtf8(e.what()).c_str());
      return 1;
    }
  }
  // Reached for an empty argument list or for a first word that is no command.
  std::fprintf(stderr, "agemill: unknown command\n%s", kUsage);
  return 2;
}

}  // namespace agemill_cli
