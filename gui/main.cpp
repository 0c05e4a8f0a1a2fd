// agemill: the desktop program. Starts the engine, shows the main window and runs the window
// system's loop until the window closes; with a command word it runs a batch command instead
// (cli/agemill/batch.h), without a window.
//   agemill                        the window
//   agemill --screenshot FILE.png  the window after its set-up, saved as a picture; then exits
//                                  (offscreen when there is no display)
//   agemill create|list|report|html-batch ...   a batch command
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>
#include <vector>

#include "app/tract1/program.h"
#include "app/tract1/tract1.h"
#include "cli/agemill/batch.h"
#include "gui/main_window.h"
#include "gui/pyramid_painter.h"
#include "gui/qt_ui.h"

namespace {

bool Empty(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr || *v == '\0';
}

void Usage(FILE* out) { std::fputs(agemill_cli::UsageText(), out); }

// The batch commands' PNG pictures of pyramids, drawn with Qt (offscreen without a display).
void WritePyramidPng(const app::profile::PyramidDrawing& drawing, const std::string& path) {
  static int argc = 1;
  static char name[] = "agemill";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() == nullptr) {
    if (Empty("QT_QPA_PLATFORM") && Empty("DISPLAY") && Empty("WAYLAND_DISPLAY")) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    new QGuiApplication(argc, argv);  // lives until the command ends
  }
  gui::SavePyramidPng(drawing, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && agemill_cli::IsBatchCommand(argv[1])) {
    agemill_cli::SetPyramidPngWriter(&WritePyramidPng);
    return agemill_cli::RunBatch(std::vector<std::string>(argv + 1, argv + argc));
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    Usage(stdout);
    return 0;
  }
  const std::optional<agemill_cli::WindowArgs> options = agemill_cli::ParseWindowArgs(args);
  if (!options) return 2;
  const std::string& screenshot = options->screenshot;
  // Without a display a screenshot is taken offscreen.
  if (!screenshot.empty() && Empty("QT_QPA_PLATFORM") && Empty("DISPLAY") &&
      Empty("WAYLAND_DISPLAY")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(app::kApplicationTitle);
  gui::ApplyApplicationFont();
  gui::QuietOffscreenNotes();

  gui::QtUi ui;
  ui.SetUnattended(!screenshot.empty());
  gui::StartProgram(ui);
  int rc = 0;
  {
    app::Ttract1f tract(ui);
    gui::MainWindow window(tract, ui);
    window.show();  // runs the window's set-up
    std::string error;
    bool prepared = false;
    if (tract.SetUpDone()) {
      window.RunHandler([&] { prepared = agemill_cli::PrepareWindow(tract, *options, error); });
    }
    if (!error.empty()) {
      std::fprintf(stderr, "agemill: %s\n", error.c_str());
      if (screenshot.empty()) ui.ShowMessage(error);
    }
    if (!screenshot.empty()) {
      if (!prepared) rc = 1;
      QApplication::processEvents();
      QPixmap picture = window.grab();
      if (!picture.save(QString::fromLocal8Bit(screenshot.c_str()), "PNG")) {
        std::fprintf(stderr, "agemill: cannot write %s\n", screenshot.c_str());
        rc = 1;
      }
    } else {
      rc = QApplication::exec();
    }
  }
  app::ProgramShutdown();
  return rc;
}
