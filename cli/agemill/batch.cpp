#include "cli/agemill/batch.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unordered_map>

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
  Session() : ui_(stderr, isatty(STDERR_FILENO) == 1) {
    app::ProgramStartup(ui_);
    // Engine failures end the command with a message instead of ending the process.
    morvane::SetRaiseErrors(true);
    window_ = std::make_unique<app::Ttract1f>(ui_);
    window_->FormShow();
  }
  ~Session() {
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
    ui_.QueueOpenFile(morvane::ExpandPath(dataset));
    return window_->Open1Click();
  }

 private:
  BatchUi ui_;
  std::unique_ptr<app::Ttract1f> window_;
};

// The value after option args[i]; a missing one is a usage error.
const std::string& Value(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw UsageError("option " + args[i] + " needs a value");
  return args[++i];
}

// "LO-HI" with both ages between 0 and 100.
std::pair<int, int> ParseAges(const std::string& text) {
  int lo = -1, hi = -1;
  char end = '\0';
  if (std::sscanf(text.c_str(), "%d-%d%c", &lo, &hi, &end) != 2 || lo < 0 || lo > 100 ||
      hi < 0 || hi > 100) {
    throw UsageError("--ages takes LO-HI, two ages from 0 to 100 (for example 5-17), not \"" +
                     text + "\"");
  }
  return {lo, hi};
}

void PrintUtf8(const std::string& ansi) {
  const std::string text = platform::codepage::AnsiToUtf8(ansi);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int Create(const std::vector<std::string>& args) {
  if (args.size() != 3) throw UsageError("create takes TEMPLATE and OUT.dbf");
  Session s;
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
    } else if (!args[i].empty() && args[i][0] == '-') {
      throw UsageError("unknown option " + args[i]);
    } else if (dataset.empty()) {
      dataset = args[i];
    } else {
      throw UsageError("list takes one dataset");
    }
  }
  if (dataset.empty()) throw UsageError("list needs a dataset");
  Session s;
  if (!s.Open(dataset)) return 1;
  if (sorted) s.window().SortListbox1Click();
  for (const std::string& entry : s.window().ListBox1.Items) {
    PrintUtf8(entry.substr(0, entry.find_last_not_of(' ') + 1) + "\n");
  }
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
    if (entry.size() > width && entry[width] == ' ') byKey.emplace(entry.substr(0, width), i);
  }
  for (const std::string& given : keys) {
    std::string key = given;
    if (key.size() < width) key.append(width - key.size(), '.');
    auto [from, to] = byKey.equal_range(key);
    if (from == to) throw platform::Exception("area " + given + " is not in the dataset");
    for (auto it = from; it != to; ++it) w.ListBox1.Selected[it->second] = true;
  }
}

// The race list's item for "total" or a letter A to H; anything else is a usage error.
int RaceItem(const std::string& race) {
  const std::string upper = platform::codepage::UpperAnsi(race);
  if (upper == "TOTAL") return 0;
  if (upper.size() == 1 && upper[0] >= 'A' && upper[0] <= 'H') return 1 + (upper[0] - 'A');
  throw UsageError("--race takes total or a letter A to H, not \"" + race + "\"");
}

void ChooseRace(app::Ttract1f& w, const std::string& race) { w.racecombo.ItemIndex = RaceItem(race); }

void ChooseView(app::Ttract1f& w, int view) {
  w.RadioGroup1.ItemIndex = view - 1;
  w.RadioButton1Click();
}

int Report(const std::vector<std::string>& args) {
  std::string dataset, geolist, race, output;
  std::vector<std::string> areas;
  bool all = false;
  std::optional<std::pair<int, int>> ages;
  int grid = 1;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--area") {
      areas.push_back(Value(args, i));
    } else if (a == "--geolist") {
      geolist = Value(args, i);
    } else if (a == "--all") {
      all = true;
    } else if (a == "--race") {
      race = Value(args, i);
    } else if (a == "--ages") {
      ages = ParseAges(Value(args, i));
    } else if (a == "--grid") {
      const std::string& g = Value(args, i);
      if (g != "1" && g != "2" && g != "3") throw UsageError("--grid takes 1, 2 or 3");
      grid = g[0] - '0';
    } else if (a == "-o" || a == "--output") {
      output = Value(args, i);
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else if (dataset.empty()) {
      dataset = a;
    } else {
      throw UsageError("report takes one dataset");
    }
  }
  if (dataset.empty()) throw UsageError("report needs a dataset");
  if ((areas.empty() ? 0 : 1) + (geolist.empty() ? 0 : 1) + (all ? 1 : 0) != 1) {
    throw UsageError("report takes one of --area KEY..., --geolist FILE and --all");
  }
  std::string extension;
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
  if (!race.empty()) ChooseRace(w, race);
  if (ages) {
    w.settings.SetAge1(ages->first);
    w.settings.SetAge2(ages->second);
  }
  if (!geolist.empty()) w.settings.optfile3 = morvane::ExpandPath(geolist);
  if (all) w.Button1Click();
  SelectAreas(w, areas);
  ChooseView(w, grid);
  w.Button2Click();
  if (output.empty()) {
    const std::string csv = w.Grid(grid).ToCSV();  // already UTF-8
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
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
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else if (dataset.empty()) {
      dataset = a;
    } else {
      throw UsageError("html-batch takes one dataset");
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
  ChooseView(w, 3);
  s.ui().QueueFolder(morvane::ExpandPath(out));
  return w.HTMLBatch1Click() ? 0 : 1;
}

struct BatchCommand {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};
constexpr BatchCommand kCommands[] = {
    {"create", Create}, {"list", List}, {"report", Report}, {"html-batch", HtmlBatch}};

}  // namespace

const char* UsageText() { return kUsage; }

std::optional<WindowArgs> ParseWindowArgs(const std::vector<std::string>& args) {
  WindowArgs w;
  try {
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
    if (!w.race.empty()) RaceItem(w.race);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "agemill: %s\n%s", e.what(), kUsage);
    return std::nullopt;
  }
  return w;
}

bool PrepareWindow(app::Ttract1f& window, const WindowArgs& args, std::string& error) {
  try {
    if (!args.race.empty()) ChooseRace(window, args.race);
    if (args.view != 0) ChooseView(window, args.view);
    if (args.dataset.empty()) return true;
    CheckReadable(args.dataset);
    if (!window.Open1Click(morvane::ExpandPath(args.dataset))) return false;
    if (args.areas.empty()) return true;
    SelectAreas(window, args.areas);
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
  std::fprintf(stderr, "agemill: unknown command\n%s", kUsage);
  return 2;
}

}  // namespace agemill_cli
