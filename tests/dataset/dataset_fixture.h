// Shared fixture of the dataset suites: a fresh engine per test with the application's error
// switches (errors raise EMorvaneError), the American date convention with two-digit years, the
// scripted UI as the engine's message and progress surface, a private folder, and a small table
// of people written byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/uxqfds.h"
#include "dataset/xqmsg.h"
#include "engine/dbf/workarea.h"
#include "engine/util/dates.h"
#include "engine/util/errors.h"
#include "engine/util/startup.h"
#include "platform/ui/scripted_ui.h"
#include "tests/dbf/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace datasettest {

using dbftest::Fd;

class DatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    morvane::EngineStartup();
    morvane::SetErrorCheck(true);
    morvane::SetRaiseErrors(true);
    morvane::SetDateConvention(0);
    morvane::SetCenturyOn(false);
    morvane::SetProgressUi(&ui);
  }
  void TearDown() override {
    morvane::SetProgressUi(nullptr);
    morvane::EngineShutdown();
  }

  std::string file(const std::string& name) const { return dir_.file(name); }

  // people.dbf: NAME C(10), AGE N(3), PAY N(8,2), BORN D, OK L, with the given raw records
  // (deletion byte + 30 bytes of fields each).
  std::string People(const std::vector<std::string>& records, const std::string& name = "people.dbf") {
    const std::string path = file(name);
    dbftest::CreateTable(path, {Fd("NAME", 'C', 10), Fd("AGE", 'N', 3), Fd("PAY", 'N', 8, 2),
                                Fd("BORN", 'D', 8), Fd("OK", 'L', 1)});
    dbftest::AppendRaw(path, records);
    return path;
  }
  // One raw people record.
  static std::string Person(const std::string& name, int age, const std::string& pay,
                            const std::string& born, char ok, bool deleted = false) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%-10s%3d%8s%-8s%c", deleted ? '*' : ' ', name.c_str(), age,
                  pay.c_str(), born.c_str(), ok);
    return buf;
  }
  std::vector<std::string> ThreePeople() {
    return {Person("ALICE", 30, "100.50", "19800131", 'T'), Person("BOB", 41, "7.25", "19721105", 'F'),
            Person("CAROL", 5, "0.00", "", 'T')};
  }

  // Opens Path with component Dbf, exclusive unless Shared.
  static void OpenTable(morvane::TXqDbf& dbf, const std::string& path, bool shared = false) {
    dbf.SetExclusive(!shared);
    dbf.SetDbfFileName(path);
    dbf.Open();
  }

  // The names of every record of the set from the first to the end (the walk the application does).
  static std::vector<std::string> Walk(morvane::TXqDbf& dbf, const std::string& field = "NAME") {
    std::vector<std::string> names;
    for (dbf.GoFirst(); !dbf.IsEof(); dbf.Skip(1)) names.push_back(dbf.FieldByName(field).AsString());
    return names;
  }

  platform::ui::ScriptedUi ui{[](const std::string& failure) { ADD_FAILURE() << failure; }};
  testsupport::TempDir dir_;
};

}  // namespace datasettest
