// Code pages and memo files as other real programs see them: GDAL (ogrinfo, ogr2ogr) and
// LibreOffice (soffice, headless) read the text and memos of tables morvane writes without being
// told the code page, and morvane reads a table GDAL writes in the code page its header names.
// The programs come from the system packages (gdal-bin, libreoffice-calc-nogui,
// libreoffice-base-drivers); a missing one fails the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/test_support.h"

namespace {

using ::testing::HasSubstr;
using testsupport::TempDir;

clitest::RunResult Morvane(const std::vector<std::string>& args) {
  return clitest::Run(MORVANE_PATH, args);
}

// Bayamón, Müller and a memo with accents and a line break: letters both code pages have, at
// other byte values in each (ó is 0xF3 in Windows-1252, 0xA2 in code page 437).
const std::string kPlace = "Bayam\xC3\xB3n";
const std::string kName = "M\xC3\xBCller";
const std::string kMemo = "Caf\xC3\xA9 au lait, \xC3\xBC" "ber";

class CodePageTest : public ::testing::Test {
 protected:
  // Creates Name (fields NAME C 20, NOTE M) with one record and its memo, in the code page the
  // options choose.
  void MakeTable(const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> create = {"create", file(name), "NAME,C,20", "NOTE,M"};
    create.insert(create.end(), options.begin(), options.end());
    ASSERT_EQ(Morvane(create).status, 0);
    clitest::RunResult r = Morvane({"append", file(name), "NAME=" + kPlace + " " + kName});
    ASSERT_EQ(r.status, 0) << r.err;
    testsupport::WriteFileText(file("memo.txt"), kMemo);
    r = Morvane({"memo", file(name), "NOTE", "1", "--set", file("memo.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  TempDir dir_;
};

TEST_F(CodePageTest, GdalAndLibreOfficeReadEngineTablesWithoutBeingToldTheCodePage) {
  // The header names code page 437 (byte 0x01) or Windows-1252 (0x03), and GDAL reads the text
  // by it. The memo file takes the letter case of the table's extension (as python3-dbf looks for
  // it); LibreOffice on Linux looks for a lower-case ".dbt" whatever the table's case, and reads
  // every table's text as code page 850 whatever its byte (LibreOffice 7.4), which agrees with
  // 437 on these letters: it reads the engine's default tables, OEM ones, text and memos.
  const struct {
    const char* table;
    std::vector<std::string> options;
    const char* memoFile;
    const char* codePage;
    bool office;  // LibreOffice reads it
  } cases[] = {
      {"Memos.dbf", {}, "Memos.dbt", "code page: 437 (byte 0x01)", true},
      {"fox.dbf", {"--version", "0xF5"}, "fox.fpt", "code page: 437 (byte 0x01)", true},
      {"ANSI.DBF", {"--ansi"}, "ANSI.DBT", "code page: 1252 (byte 0x03)", false},
  };
  std::vector<std::string> convert = {"--headless", "--convert-to",
                                      "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                                      file("out")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    MakeTable(c.table, c.options);
    EXPECT_TRUE(std::filesystem::exists(file(c.memoFile)));
    EXPECT_THAT(Morvane({"info", file(c.table)}).out, HasSubstr(c.codePage));
    const clitest::RunResult gdal = clitest::Run(OGRINFO_PATH, {"-q", "-al", file(c.table)});
    EXPECT_EQ(gdal.status, 0) << gdal.err;
    EXPECT_THAT(gdal.out, HasSubstr("NAME (String) = " + kPlace + " " + kName));
    if (c.office) convert.push_back(file(c.table));
  }
  // One LibreOffice run converts the tables to CSV (UTF-8); its profile lives in the test's
  // folder.
  const clitest::RunResult office =
      clitest::Run(SOFFICE_PATH, convert, {{"HOME", file("home")}});
  ASSERT_EQ(office.status, 0) << office.err << office.out;
  for (const char* csv : {"out/Memos.csv", "out/fox.csv"}) {
    SCOPED_TRACE(csv);
    EXPECT_THAT(testsupport::ReadFileText(file(csv)),
                HasSubstr(kPlace + " " + kName + ",\"" + kMemo + "\""));
  }
}

TEST_F(CodePageTest, MorvaneReadsATableInTheCodePageItsHeaderNames) {
  // ogr2ogr writes Windows-1252 and says so with byte 0x57: the text reads right without --ansi.
  testsupport::WriteFileText(file("in.csv"), "NAME,CITY\n" + kPlace + "," + kName + "\n");
  const clitest::RunResult gdal =
      clitest::Run(OGR2OGR_PATH, {"-f", "ESRI Shapefile", file("gdal"), file("in.csv")});
  ASSERT_EQ(gdal.status, 0) << gdal.err;
  const std::string table = file("gdal/in.dbf");
  EXPECT_THAT(Morvane({"info", table}).out, HasSubstr("code page: 1252 (byte 0x57)\n"));
  EXPECT_EQ(Morvane({"dump", table}).out, "NAME,CITY\r\n" + kPlace + "," + kName + "\r\n");
  // --oem reads it as code page 437 all the same, and info says so.
  EXPECT_THAT(Morvane({"dump", table, "--oem"}).out, ::testing::Not(HasSubstr(kPlace)));
  EXPECT_THAT(Morvane({"info", table, "--oem"}).out,
              HasSubstr("code page: 1252 (byte 0x57), read as 437 (--oem)\n"));
  // A byte naming a code page the engine cannot translate is read as 437, with a warning.
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(table);
  bytes[29] = 0x26;  // code page 866
  testsupport::WriteFileBytes(table, bytes);
  const clitest::RunResult r = Morvane({"info", table});
  EXPECT_THAT(r.out, HasSubstr("code page: 866 (byte 0x26), read as 437\n"));
  EXPECT_THAT(r.err, HasSubstr("names code page 866 (byte 0x26), which this tool cannot translate"));
}

}  // namespace
