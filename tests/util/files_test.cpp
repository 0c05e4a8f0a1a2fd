/*
 * Tests the engine's file helpers against a fresh temporary folder per test: path splitting,
 * extension handling, on-disk name lookup, existence and date checks, erasing, unique temporary
 * names, free disk space, directory search and calendar arithmetic. Each test builds its files
 * with Make, calls the helper and then checks the result together with the engine's error state.
 * Errors land in Errors.DbfError, and their text is read through TakeErrorDetail, so a check of
 * the detail must follow the failing call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "engine/util/startup.h"
#include "platform/os/files.h"
#include "tests/support/test_support.h"
#include "tests/util/util_test_env.h"

namespace {

using morvane::Errors;
using testsupport::TempDir;

// The fixture gives each test its own TempDir; Make writes a file into it and returns the full
// path.
class FilesTest : public utiltest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // With error checking off, a failing call returns normally, so the tests can read
    // Errors.DbfError and TakeErrorDetail afterwards.
    morvane::SetErrorCheck(false);  // failures are only recorded here
  }
  // The default text "x" makes every created file non-empty.
  std::string Make(const std::string& name, const std::string& text = "x") {
    const std::string path = dir_.file(name);
    testsupport::WriteFileText(path, text);
    return path;
  }
  TempDir dir_;
};

TEST_F(FilesTest, SplitPath) {
  struct Case {
    std::string path, dir, name, ext;
  };
  // Dir keeps its trailing separator and Ext starts at the last dot of the final component, e.g.
  // "x.tar.gz" gives Name "x.tar" and Ext ".gz", while the dot in "/a.b/c" belongs to the folder
  // and gives no Ext.
  const Case cases[] = {
      {"/a/b/c.dbf", "/a/b/", "c", ".dbf"}, {"c.dbf", "", "c", ".dbf"},
      {"/a/b/", "/a/b/", "", ""},           {"/a.b/c", "/a.b/", "c", ""},
      {"x.tar.gz", "", "x.tar", ".gz"},     {"name.", "", "name", "."},
      {"/top", "/", "top", ""},             {"", "", "", ""},
      // Long names are kept whole.
      {"d/" + std::string(100, 'n') + "." + std::string(70, 'e'), "d/", std::string(100, 'n'),
       "." + std::string(70, 'e')},
  };
  for (const Case& c : cases) {
    const morvane::PathParts parts = morvane::SplitPath(c.path);
    EXPECT_EQ(parts.Dir, c.dir) << c.path;
    EXPECT_EQ(parts.Name, c.name) << c.path;
    EXPECT_EQ(parts.Ext, c.ext) << c.path;
  }
}

TEST_F(FilesTest, DefaultForceAndRemoveExtension) {
  struct Case {
    const char* path;
    const char* ext;
    const char* withDefault;
    const char* forced;
    const char* removed;
  };
  // An added extension takes the case of the path: "pct12" gets ".dbf", "PCT12" gets ".DBF", and
  // mixed "Pct12" keeps the given "DBF". A lone trailing dot counts as an extension for
  // DefaultExtension, but ForceExtension replaces it. Trailing spaces are dropped by
  // DefaultExtension ("name.dbf") and kept by ForceExtension ("name  .dbf").
  const Case cases[] = {
      {"pct12", "DBF", "pct12.dbf", "pct12.dbf", "pct12"},
      {"PCT12", "DBF", "PCT12.DBF", "PCT12.DBF", "PCT12"},
      {"Pct12", "DBF", "Pct12.DBF", "Pct12.DBF", "Pct12"},
      {"pct12.dbf", "MDX", "pct12.dbf", "pct12.mdx", "pct12"},
      {"PCT12.DBF", "MDX", "PCT12.DBF", "PCT12.MDX", "PCT12"},
      {"name.", "DBF", "name.", "name.dbf", "name"},
      {"Data/x.y/name", "MDX", "Data/x.y/name.mdx", "Data/x.y/name.mdx", "Data/x.y/name"},
      {"name  ", "DBF", "name.dbf", "name  .dbf", "name  "},
      {"t", "@S@", "t.@s@", "t.@s@", "t"},
      // A file beside a table takes the case of the table's extension, not of its name.
      {"Memos.dbf", "DBT", "Memos.dbf", "Memos.dbt", "Memos"},
      {"memos.DBF", "DBT", "memos.DBF", "memos.DBT", "memos"},
      {"T.Dbf", "MDX", "T.Dbf", "T.mdx", "T"},
      {"T.DBF", "@S@", "T.DBF", "T.@S@", "T"},
      {"t.123", "DBT", "t.123", "t.dbt", "t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(morvane::DefaultExtension(c.path, c.ext), c.withDefault) << c.path;
    EXPECT_EQ(morvane::ForceExtension(c.path, c.ext), c.forced) << c.path;
    EXPECT_EQ(morvane::RemoveExtension(c.path), c.removed) << c.path;
  }
}

TEST_F(FilesTest, PathNamesOfExistingAndMissingPaths) {
  const std::string file = Make("Table.dbf");
  EXPECT_EQ(morvane::ShortPathName(file), file);
  EXPECT_EQ(morvane::LongPathName(dir_.path()), dir_.path());
  // The lookup ignores case and returns the name as stored, "Table.dbf". A missing file, a missing
  // folder or an empty path gives "".
  EXPECT_EQ(morvane::LongPathName(dir_.file("TABLE.DBF")), file);  // as found on disk
  EXPECT_EQ(morvane::ShortPathName(dir_.file("missing.dbf")), "");
  EXPECT_EQ(morvane::LongPathName(dir_.file("missing/Table.dbf")), "");
  EXPECT_EQ(morvane::LongPathName(""), "");
  // "." and ".." are resolved even though /a does not exist.
  EXPECT_EQ(morvane::ExpandPath("/a/./b/../c"), "/a/c");
}

TEST_F(FilesTest, FileExistsAndFromToday) {
  const std::string file = Make("today.dbf");
  EXPECT_TRUE(morvane::FileExists(file));
  EXPECT_FALSE(morvane::FileExists(dir_.file("none.dbf")));
  EXPECT_FALSE(morvane::FileExists(dir_.path()));  // a folder is not a file
  EXPECT_TRUE(morvane::FileIsFromToday(file));

  const std::string old = Make("old.dbf");
  utimbuf times{};
  // Three days back is surely another calendar day, whatever the local time of day.
  times.actime = times.modtime = std::time(nullptr) - 3 * 24 * 3600;
  ASSERT_EQ(utime(old.c_str(), &times), 0);
  EXPECT_FALSE(morvane::FileIsFromToday(old));
  EXPECT_FALSE(morvane::FileIsFromToday(dir_.file("none.dbf")));

  // Held exclusively by another handle: it cannot be opened shared, so it does not count.
  const platform::os::Handle h = platform::os::FileOpen(
      file, platform::os::fmOpenReadWrite | platform::os::fmShareExclusive);
  ASSERT_NE(h, platform::os::kInvalidHandle);
  EXPECT_FALSE(morvane::FileIsFromToday(file));
  platform::os::FileClose(h);
}

TEST_F(FilesTest, EraseFileRefusesAFileInUse) {
  const std::string file = Make("busy.dbf");
  // EraseFile returns 32 under both sharing modes, so any open handle blocks the erase and the
  // file stays.
  for (unsigned sharing : {platform::os::fmShareDenyNone, platform::os::fmShareExclusive}) {
    const platform::os::Handle h = platform::os::FileOpen(file, platform::os::fmOpenRead | sharing);
    ASSERT_NE(h, platform::os::kInvalidHandle);
    EXPECT_EQ(morvane::EraseFile(file), 32u);
    EXPECT_TRUE(morvane::FileExists(file));
    platform::os::FileClose(h);
  }
  EXPECT_EQ(morvane::EraseFile(file), 0u);
  EXPECT_FALSE(morvane::FileExists(file));
  // A second erase returns 2 instead of the 0 it returned on success.
  EXPECT_EQ(morvane::EraseFile(file), 2u);
}

TEST_F(FilesTest, EraseFilesByNameAndPattern) {
  // One name that does not exist: reported with its code.
  morvane::EraseFiles(dir_.file("none.@S@"));
  EXPECT_EQ(Errors.DbfError, 2);
  EXPECT_EQ(morvane::TakeErrorDetail(), "Error erasing " + dir_.file("none.@S@"));

  // A pattern that matches nothing: no error, and a former code is cleared.
  morvane::EraseFiles(dir_.file("*.tmp"));
  EXPECT_EQ(Errors.DbfError, 0);

  // Matching names in both cases, a non-matching file, a folder whose name matches the pattern,
  // and one file held open.
  const std::string a = Make("a.tmp"), b = Make("B.TMP"), keep = Make("keep.dbf");
  ASSERT_EQ(::mkdir(dir_.file("sub.tmp").c_str(), 0700), 0);
  const std::string busy = Make("busy.tmp");
  const platform::os::Handle h =
      platform::os::FileOpen(busy, platform::os::fmOpenRead | platform::os::fmShareDenyNone);
  ASSERT_NE(h, platform::os::kInvalidHandle);
  morvane::EraseFiles(dir_.file("*.tmp"));
  // The matching files that can be erased are removed and only failures are counted: busy.tmp
  // gives the count 1, and the folder sub.tmp is neither erased nor counted.
  EXPECT_EQ(Errors.DbfError, 5);
  EXPECT_EQ(morvane::TakeErrorDetail(), "Could not erase 1 files like " + dir_.file("*.tmp"));
  EXPECT_FALSE(morvane::FileExists(a));
  EXPECT_FALSE(morvane::FileExists(b));
  EXPECT_TRUE(morvane::FileExists(busy));
  EXPECT_TRUE(morvane::FileExists(keep));
  EXPECT_TRUE(platform::os::DirectoryExists(dir_.file("sub.tmp")));
  platform::os::FileClose(h);

  // "?" matches one character.
  morvane::EraseFiles(dir_.file("bus?.tmp"));
  EXPECT_EQ(Errors.DbfError, 0);
  EXPECT_FALSE(morvane::FileExists(busy));
}

TEST_F(FilesTest, UniqueFilenamesAreNewEmptyFiles) {
  utiltest::ScopedEnv env;
  // UniqueFilename creates its files in the folder named by TMPDIR.
  env.Set("TMPDIR", dir_.path());
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const std::string name = morvane::UniqueFilename();
    ASSERT_FALSE(name.empty());
    // rfind with position 0 only matches at the start, so this checks the prefix TMPDIR + "/XQP".
    EXPECT_EQ(name.rfind(dir_.path() + "/XQP", 0), 0u) << name;
    EXPECT_TRUE(morvane::FileExists(name));
    EXPECT_TRUE(testsupport::ReadFileText(name).empty());
    names.insert(name);
  }
  // Twenty calls yield twenty distinct names, and each one already exists as an empty file.
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(Errors.DbfError, 0);

  // When the folder is missing, the result is "" with error 3 and a detail naming the function.
  env.Set("TMPDIR", dir_.file("no/such/folder"));
  EXPECT_EQ(morvane::UniqueFilename(), "");
  EXPECT_EQ(Errors.DbfError, 3);
  EXPECT_EQ(morvane::TakeErrorDetail(), "Error requesting unique file name [UniqueFilename]");
}

TEST_F(FilesTest, DiskFree) {
  const int32_t kb = morvane::DiskFreeKB(dir_.path());
  EXPECT_GT(kb, 0);
  // An empty path and drive 0 both give a positive figure.
  EXPECT_GT(morvane::DiskFreeKB(""), 0);
  EXPECT_GT(morvane::DiskFreeKBOfDrive(0), 0);
  EXPECT_LE(kb, std::numeric_limits<int32_t>::max());
}

TEST_F(FilesTest, DirectorySearch) {
  Make("a.dbf");
  Make("B.DBF");
  Make("c.txt");
  ASSERT_EQ(::mkdir(dir_.file("d.dbf").c_str(), 0700), 0);

  // The search collects names and marks folders with "/". The loop ends when FindNextFile stops
  // returning 0, after which Settings.SearchResult must be 18.
  auto search = [&](unsigned attr) {
    std::vector<std::string> found;
    morvane::TSearchRec rec;
    for (int rc = morvane::FindFirstFile(dir_.file("*.dbf"), attr, rec); rc == 0;
         rc = morvane::FindNextFile(rec)) {
      found.push_back(rec.Name + ((rec.Attr & morvane::faDirectory) ? "/" : ""));
    }
    EXPECT_EQ(morvane::Settings.SearchResult, 18);
    morvane::FindClose(rec);
    morvane::FindClose(rec);  // twice is harmless
    return found;
  };
  // Without faDirectory the folder d.dbf is left out; c.txt never matches, and "*.dbf" matches
  // "B.DBF" regardless of case.
  EXPECT_EQ(search(morvane::faArchive), (std::vector<std::string>{"B.DBF", "a.dbf"}));
  EXPECT_EQ(search(morvane::faArchive | morvane::faDirectory),
            (std::vector<std::string>{"B.DBF", "a.dbf", "d.dbf/"}));

  morvane::TSearchRec rec;
  // With no match, FindFirstFile returns 2 and stores it in Settings.SearchResult.
  EXPECT_EQ(morvane::FindFirstFile(dir_.file("*.mdx"), morvane::faArchive, rec), 2);
  EXPECT_EQ(morvane::Settings.SearchResult, 2);
  EXPECT_EQ(morvane::FindNextFile(rec), 18);  // after a failed start: no crash
  morvane::FindClose(rec);
}

TEST_F(FilesTest, CalendarHelpers) {
  struct Leap {
    int year;
    bool leap;
  };
  // Century years are leap years only when divisible by 400 (1900 no, 2000 yes); year 0 counts as
  // a leap year.
  for (const Leap& c : {Leap{1900, false}, Leap{2000, true}, Leap{2004, true}, Leap{2001, false},
                        Leap{2100, false}, Leap{2400, true}, Leap{0, true}}) {
    EXPECT_EQ(morvane::IsLeapYear(c.year), c.leap) << c.year;
  }
  struct Mod {
    int64_t a, b, r;
  };
  // The result takes the sign of b: -7 = 3*(-3) + 2 gives 2, and 7 mod -3 gives -2. A zero divisor
  // gives 0, and min mod -1 gives 0.
  for (const Mod& c : {Mod{7, 3, 1}, Mod{-7, 3, 2}, Mod{7, -3, -2}, Mod{-7, -3, -1}, Mod{0, 5, 0},
                       Mod{-21, 7, 0}, Mod{5, 0, 0},
                       Mod{std::numeric_limits<int64_t>::min(), -1, 0}}) {
    EXPECT_EQ(morvane::FloorMod(c.a, c.b), c.r) << c.a << " mod " << c.b;
  }

  const morvane::TodayDate today = morvane::Today();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(today.Year, local.tm_year + 1900);
  EXPECT_EQ(today.Month, local.tm_mon + 1);
  EXPECT_EQ(today.Day, local.tm_mday);
  // Day number since 1 January of year 1 (day 1), modulo 7, plus 1.
  int64_t days = 0;
  for (int y = 1; y < today.Year; ++y) days += morvane::IsLeapYear(y) ? 366 : 365;
  const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The bool adds one day for February in a leap year. Traced: 1 January of year 1 is day 1, so
  // its WeekDay is 1 % 7 + 1 = 2.
  for (int m = 1; m < today.Month; ++m) days += monthDays[m - 1] + (m == 2 && morvane::IsLeapYear(today.Year));
  days += today.Day;
  EXPECT_EQ(today.WeekDay, days % 7 + 1);

  // The counter never decreases between two calls.
  const uint32_t first = morvane::SecondsSinceStart();
  EXPECT_GE(morvane::SecondsSinceStart(), first);
}

}  // namespace
