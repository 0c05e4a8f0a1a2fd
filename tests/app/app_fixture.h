// The application tests' fixtures: a private program folder (AGEMILL_HOME), the shipped files of
// the build (AGEMILL_SHARE), a scripted UI whose unexpected dialogs fail the running test, and,
// for tests that use datasets, the engine started as the program starts it (with engine errors
// raised as exceptions instead of ending the test program).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/tract1/program.h"
#include "app/tract1/tract1.h"
#include "engine/util/errors.h"
#include "platform/ui/scripted_ui.h"
#include "tests/app/factfinder_fixture.h"
#include "tests/support/test_support.h"

namespace apptest {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class AppTest : public ::testing::Test {
 protected:
  AppTest() { ui.SetApplicationTitle("Agemill"); }
  // The program folder as the program sees it (with trailing "/").
  std::string Folder() const { return dir.path() + "/"; }
  // The build's shipped files (with trailing "/").
  static std::string ShareFolder() { return std::string(AGEMILL_TEST_SHARE_DIR) + "/"; }

  testsupport::TempDir dir;
  ScopedEnv home_{"AGEMILL_HOME", dir.path()};
  ScopedEnv share_{"AGEMILL_SHARE", AGEMILL_TEST_SHARE_DIR};
  platform::ui::ScriptedUi ui{[](const std::string& failure) { ADD_FAILURE() << failure; }};
};

// A started program with its main window set up.
class DatasetTest : public AppTest {
 protected:
  DatasetTest() {
    app::ProgramStartup(ui);
    morvane::SetRaiseErrors(true);
    w = std::make_unique<app::Ttract1f>(ui);
    w->FormShow();
  }
  ~DatasetTest() override {
    w.reset();
    app::ProgramShutdown();
  }

  // Writes the download `areas` as <folder>/<stem>*.csv and returns the template (no ".csv").
  std::string Download(const std::vector<FfArea>& areas, const std::string& stem = "dl",
                       const FfOptions& o = {}) {
    const std::string templ = dir.file(stem);
    WriteFactFinder(templ, areas, o);
    return templ;
  }

  // File > Create with the dialogs answered; expects the messages of a successful run.
  void Create(const std::string& templ, const std::string& out) {
    ui.QueueInput(templ);
    ui.ExpectMessage("Folder/name template is: " + templ);
    ui.QueueSaveFile(out);
    ui.ExpectMessage("done.");
    ASSERT_TRUE(w->Load1Click());
  }

  // File > Open of `path`.
  bool Open(const std::string& path) {
    ui.QueueOpenFile(path);
    return w->Open1Click();
  }

  // Creates the dataset of `areas` as <folder>/ax.dbf and opens it.
  std::string CreateAndOpen(const std::vector<FfArea>& areas) {
    const std::string out = dir.file("ax.dbf");
    Create(Download(areas), out);
    EXPECT_TRUE(Open(out));
    return out;
  }

  std::unique_ptr<app::Ttract1f> w;
};

}  // namespace apptest
