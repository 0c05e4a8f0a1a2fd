// morvane as a tool people can trust with their tables, a table of cases for each way it used to
// change or lose data while reporting success: numbers in the user's language, values the field
// cannot take, tables replaced without a word, keys of the wrong type, characters the code page
// lacks, a memo cut at 0x1A, and errors and usage without a text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/test_support.h"

namespace {

using ::testing::HasSubstr;
using testsupport::TempDir;
using testsupport::WriteFileText;
using Env = std::map<std::string, std::string>;

// Runs morvane with the given arguments and optional environment variables for the child process.
clitest::RunResult Morvane(const std::vector<std::string>& args, const Env& env = {}) {
  return clitest::Run(MORVANE_PATH, args, env);
}

// A German UTF-8 locale, whose decimal separator is ",", for the cases where numbers must still be
// read with ".".
const Env kGerman = {{"LANG", "de_DE.UTF-8"}};

class TrustTest : public ::testing::Test {
 protected:
  // Each test gets its own TempDir, so t.dbf starts empty with NAME, PRICE N(8,2), QTY, BORN and
  // OK.
  void SetUp() override {
    const clitest::RunResult r =
        Morvane({"create", table(), "NAME,C,12", "PRICE,N,8,2", "QTY,N,5", "BORN,D", "OK,L"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string table() const { return file("t.dbf"); }
  // The table's records as dump writes them, without its header line.
  std::string Records(const Env& env = {}) {
    // Skips everything up to and including the first "\n" to drop the CSV header; the records keep
    // their "\r\n" ends.
    const std::string out = Morvane({"dump", table()}, env).out;
    return out.substr(out.find('\n') + 1);
  }
  TempDir dir_;
};

TEST_F(TrustTest, NumbersUseThePointWhateverTheLanguage) {
  // German users got 15.00 for 1.5, and a dump imported back multiplied by 10 or 100.
  clitest::RunResult r = Morvane({"append", table(), "PRICE=1.5", "QTY=2"}, kGerman);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("PRICE: 1.50\n"));
  r = Morvane({"append", table(), "PRICE=1,5"}, kGerman);
  EXPECT_EQ(r.status, 64);
  EXPECT_THAT(r.err, HasSubstr("PRICE N(8,2) takes a number"));
  // The German date convention stays for dates.
  EXPECT_EQ(Morvane({"append", table(), "BORN=31.12.2023"}, kGerman).status, 0);

  // Record 1 holds 1.50 and 2, and record 2 holds BORN 20231231; importing the dump copies both as
  // records 3 and 4, and plain.txt adds record 5 with 2.25 and 7, none of them changed by the
  // German locale.
  WriteFileText(file("dump.csv"), Morvane({"dump", table()}, kGerman).out);
  WriteFileText(file("plain.txt"), ",2.25,7\n");
  EXPECT_EQ(Morvane({"import", table(), file("dump.csv"), "--csv", "--header"}, kGerman).status, 0);
  EXPECT_EQ(Morvane({"import", table(), file("plain.txt")}, kGerman).status, 0);
  EXPECT_EQ(Records(kGerman),
            ",1.50,2,,F\r\n,0.00,0,20231231,F\r\n,1.50,2,,F\r\n,0.00,0,20231231,F\r\n,2.25,7,,F\r\n");
  // 1.50 times 2 is printed with the point, even under German settings.
  EXPECT_EQ(Morvane({"eval", table(), "PRICE * 2"}, kGerman).out, "N 3.00\n");
}

TEST_F(TrustTest, ValuesTheFieldCannotTakeAreRefusedNamingFieldAndValue) {
  struct Case {
    std::string assignment;
    std::string stored;  // the field's line after append, or the message of the refusal
    bool refused = false;
  };
  // Refused cases expect their message after "append: " on stderr; accepted cases expect the
  // field's line on stdout.
  const std::vector<Case> cases = {
      // Stored as something else before: 12.00, 1.00, 35.00, 0.00, false, false, "*".
      {"PRICE=12abc", "PRICE N(8,2) takes a number (digits, an optional sign and \".\" "
                      "decimals), not \"12abc\"", true},
      {"PRICE=1e3", "PRICE N(8,2) takes a number", true},
      {"PRICE=3,5", "PRICE N(8,2) takes a number", true},
      {"PRICE=0x10", "PRICE N(8,2) takes a number", true},
      {"PRICE=123456789", "PRICE N(8,2): 123456789 does not fit (8 characters with 2 decimals)",
       true},
      {"OK=.T.", "OK: T"},
      {"OK=1", "OK: T"},
      {"OK=true", "OK: T"},
      {"OK=.F.", "OK: F"},
      {"OK=maybe", "OK L takes a logical (T, F, Y, N, .T., .F., true, false, 1 or 0), not \"maybe\"",
       true},
      {"BORN=20241301", "BORN D takes a date (YYYYMMDD or the date text of the user's language)",
       true},
      {"BORN=20240131", "BORN: 20240131"},
      {"BORN=01/31/2024", "BORN: 20240131"},
      // Rounded half away from zero on the text, as ROUND rounds.
      {"QTY=2.9", "QTY: 3"},
      {"QTY=-2.5", "QTY: -3"},
      {"PRICE=1.005", "PRICE: 1.01"},
      {"PRICE=-0.125", "PRICE: -0.13"},
      {"QTY=99999.9", "QTY N(5,0): 99999.9 does not fit (5 characters)", true},
  };
  // Counts the accepted appends, so the record count checked afterwards shows that refused ones
  // added nothing.
  int records = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    const clitest::RunResult r = Morvane({"append", table(), c.assignment});
    // A refusal exits 64 and prints nothing on stdout.
    if (c.refused) {
      EXPECT_EQ(r.status, 64);
      EXPECT_THAT(r.err, HasSubstr("append: " + c.stored));
      EXPECT_EQ(r.out, "");
    } else {
      ++records;
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_THAT(r.out, HasSubstr("\n" + c.stored + "\n"));
    }
  }
  // Nothing of a refused value was written; replace refuses the same way.
  EXPECT_THAT(Morvane({"info", table()}).out, HasSubstr("records: " + std::to_string(records)));
  // One bad value stops the whole replace, so NAME=kept is not written either.
  const clitest::RunResult r = Morvane({"replace", table(), "1", "NAME=kept", "PRICE=12abc"});
  EXPECT_EQ(r.status, 64);
  EXPECT_THAT(Records(), ::testing::Not(HasSubstr("kept")));
}

TEST_F(TrustTest, StoredNumbersEqualRound) {
  // Through append, replace and import a number is stored as ROUND gives it at the field's
  // decimals (half away from zero on the decimal text): 2.9 into N(5,0) was stored as 2 (the
  // fraction cut) and 1.005 into N(8,2) as 1.00 (the binary value's rounding).
  const struct {
    const char* field;
    const char* value;
    int width, decimals;
  } cases[] = {{"QTY", "2.9", 5, 0},     {"QTY", "-2.9", 5, 0},    {"QTY", "0.5", 5, 0},
               {"QTY", "99999.9", 5, 0}, {"PRICE", "1.005", 8, 2}, {"PRICE", "2.675", 8, 2},
               {"PRICE", "0.125", 8, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    const std::string round = "STR(ROUND(" + std::string(c.value) + ", " +
                              std::to_string(c.decimals) + "), " + std::to_string(c.width) +
                              ", " + std::to_string(c.decimals) + ")";
    // The expected text comes from eval of STR(ROUND(...)): the output "C <text>\n" loses its
    // two-character type prefix and its newline, then its leading blanks; QTY 2.9 gives
    // STR(ROUND(2.9, 0), 5, 0) = "    3", so "3".
    std::string expected = Morvane({"eval", table(), round}).out;  // "C <text>\n"
    expected = expected.substr(2, expected.size() - 3);
    expected.erase(0, expected.find_first_not_of(' '));
    // STR fills the width with "*" when the rounded value is too wide: 99999.9 rounds to 100000,
    // six digits for a 5-wide field, so it does not fit.
    const bool fits = expected.find('*') == std::string::npos;
    const std::string assignment = std::string(c.field) + "=" + c.value;
    // --force recreates the table for each case, so the records always start from none.
    ASSERT_EQ(Morvane({"create", table(), "NAME,C,12", "PRICE,N,8,2", "QTY,N,5", "--force"}).status,
              0);
    // The empty record 1 gives replace a record to change.
    ASSERT_EQ(Morvane({"append", table()}).status, 0);
    clitest::RunResult r = Morvane({"append", table(), assignment});
    EXPECT_EQ(r.status, fits ? 0 : 64) << r.err;
    r = Morvane({"replace", table(), "1", assignment});
    EXPECT_EQ(r.status, fits ? 0 : 64) << r.err;
    // The value goes into the PRICE column when the field has decimals and into QTY otherwise, so
    // QTY 2.9 writes ",,2.9".
    WriteFileText(file("in.txt"), std::string(",") + (c.decimals > 0 ? c.value : "") + "," +
                                      (c.decimals > 0 ? "" : c.value) + "\n");
    r = Morvane({"import", table(), file("in.txt")});
    // For a value that does not fit, import exits 1 but still appends the line, whose field then
    // dumps as stars.
    EXPECT_EQ(r.status, fits ? 0 : 1) << r.err;
    const std::string shown = fits ? expected : std::string(static_cast<size_t>(c.width), '*');
    const std::string line = c.decimals > 0 ? "," + shown + ",0\r\n" : ",0.00," + shown + "\r\n";
    // When the value fits, record 1 (replaced), record 2 (appended) and record 3 (imported) are
    // equal; when it does not, append and replace are refused, record 1 stays blank and only the
    // imported record shows the stars.
    EXPECT_EQ(Records(), fits ? line + line + line : ",0.00,0\r\n" + line);
  }
}

TEST_F(TrustTest, ATableIsReplacedOnlyWithForceAndTakesItsIndexAndMemoAlong) {
  ASSERT_EQ(Morvane({"append", table(), "NAME=precious"}).status, 0);
  ASSERT_EQ(Morvane({"index", table(), file("t.mdx"), "BYNAME=NAME"}).status, 0);
  // t.dbt is written as plain text so that its removal by create --force can be seen.
  WriteFileText(file("t.dbt"), "an old memo file");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Copying onto an existing table needs --force, and copying a table onto itself is refused even
  // with --force.
  const std::vector<Case> refused = {
      {{"create", table(), "X,C,1"}, "create: " + table() + " exists; give --force to replace it"},
      {{"copy", file("other.dbf"), table()}, "copy: " + table() + " exists; give --force"},
      {{"copy", table(), table(), "--force"}, "copy: the new table is the source itself"},
  };
  ASSERT_EQ(Morvane({"create", file("other.dbf"), "NAME,C,12"}).status, 0);
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args[0]);
    const clitest::RunResult r = Morvane(c.args);
    EXPECT_EQ(r.status, 64);
    EXPECT_THAT(r.err, HasSubstr(c.err));
    // Each refusal leaves the one record untouched.
    EXPECT_EQ(Records(), "precious,0.00,0,,F\r\n");
  }
  // With --force the old production index and memo file go: find no longer answers from them.
  clitest::RunResult r = Morvane({"create", table(), "NAME,C,12", "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(file("t.mdx")));
  EXPECT_FALSE(std::filesystem::exists(file("t.dbt")));
  // With the index file gone, find exits 2, as for a missing file.
  EXPECT_EQ(Morvane({"find", table(), file("t.mdx"), "precious"}).status, 2);
  ASSERT_EQ(Morvane({"index", table(), file("t.mdx"), "BYNAME=NAME"}).status, 0);
  r = Morvane({"copy", file("other.dbf"), table(), "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  // copy --force over the table also drops the index that was built just before.
  EXPECT_FALSE(std::filesystem::exists(file("t.mdx")));
}

TEST_F(TrustTest, FindTakesTheKeyByTheTagsType) {
  // Splits each row at its commas into separate assignments for append.
  for (const char* row : {"NAME=a,PRICE=-5,BORN=20240131", "NAME=b,PRICE=7.25,BORN=20231231"}) {
    std::vector<std::string> args = {"append", table()};
    std::string values = row;
    for (size_t at; (at = values.find(',')) != std::string::npos; values.erase(0, at + 1))
      args.push_back(values.substr(0, at));
    args.push_back(values);
    ASSERT_EQ(Morvane(args).status, 0);
  }
  // Two tags are built; the cases without --tag take date keys, which the BYBORN tag answers.
  ASSERT_EQ(Morvane({"index", table(), file("t.mdx"), "BYBORN=BORN", "BYPRICE=PRICE"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const std::string mdx = file("t.mdx");
  // -5 is record 1's PRICE and 7.25 is record 2's; a key that starts with "-" must follow "--" so
  // that it is not read as an option, and "8" is a valid number that no record holds.
  const std::vector<Case> cases = {
      // A key that was not valid for the tag found another record before.
      {{"20240131"}, 0, "found 1\n", ""},  // the form dump prints
      {{"12/31/2023"}, 0, "found 2\n", ""},
      {{"20241399"}, 64, "", "find: the tag holds dates; \"20241399\" is not a date"},
      {{"yesterday"}, 64, "", "is not a date"},
      {{"--tag", "BYPRICE", "7.25"}, 0, "found 2\n", ""},
      {{"--tag", "BYPRICE", "--", "-5"}, 0, "found 1\n", ""},
      {{"--tag", "BYPRICE", "-5"}, 64, "", "a key that begins with \"-\" follows \"--\""},
      {{"--tag", "BYPRICE", "7,25"}, 64, "", "the tag holds numbers; \"7,25\" is not a number"},
      {{"--tag", "BYPRICE", "abc"}, 64, "", "is not a number"},
      {{"--tag", "BYPRICE", "8"}, 1, "not found\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"find", table(), mdx};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const clitest::RunResult r = Morvane(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Only the first line of stdout is compared.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.out);
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
}

TEST_F(TrustTest, CharactersTheCodePageLacksAreCountedAndShown) {
  // "5€ øre" became "5? ore" without a word. Code page 437 has neither € nor ø; Windows-1252 has
  // both but not Ω.
  struct Case {
    std::vector<std::string> args;
    std::string warning;  // empty: none
  };
  WriteFileText(file("cp1252.txt"), "x\xA4,1\n");  // ¤: Windows-1252 has it, 437 not
  // Without --ansi the table's code page is 437, which lacks € and ø, so the first case warns
  // about 2 characters; with --ansi the text is stored by Windows-1252, which has both but lacks
  // Ω.
  const std::vector<Case> cases = {
      {{"append", table(), "NAME=5\xE2\x82\xAC \xC3\xB8re"},
       "append: 2 characters the table's code page lacks were stored as the nearest character or "
       "\"?\" (the first: \"\xE2\x82\xAC\" in \"5\xE2\x82\xAC \xC3\xB8re\")"},
      {{"append", table(), "NAME=5\xE2\x82\xAC \xC3\xB8re", "--ansi"}, ""},
      {{"append", table(), "NAME=\xCE\xA9", "--ansi"},
       "append: 1 character the table's code page lacks was stored"},
      {{"append", table(), "NAME=Gr\xC3\xBC\xC3\x9F" "e"}, ""},  // ü and ß are in both
      {{"import", table(), file("cp1252.txt")}, "import: 1 character the table's code page lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const clitest::RunResult r = Morvane(c.args);
    // Missing characters only produce a warning: every case still exits 0.
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.warning.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_THAT(r.err, HasSubstr(c.warning));
  }
}

TEST_F(TrustTest, ADbase3MemoWithTheEndByteIsRefused) {
  const std::string memoTable = file("m.dbf");
  ASSERT_EQ(Morvane({"create", memoTable, "NOTE,M", "--version", "0x83"}).status, 0);
  ASSERT_EQ(Morvane({"append", memoTable}).status, 0);
  // The explicit length 12 keeps all of "before", the byte 0x1A and "after".
  WriteFileText(file("note.txt"), std::string("before\x1A" "after", 12));
  const clitest::RunResult r = Morvane({"memo", memoTable, "NOTE", "1", "--set", file("note.txt")});
  // The exit status keeps only the low 8 bits of the error number: 1005 & 0xFF = 237.
  EXPECT_EQ(r.status, 1005 & 0xFF);
  EXPECT_THAT(r.err, HasSubstr("Error # 1005 (Memo file write error)"));
  EXPECT_THAT(r.err, HasSubstr("a dBASE III memo cannot hold the byte 0x1A"));
  // The refused memo leaves record 1's memo empty.
  EXPECT_EQ(Morvane({"memo", memoTable, "NOTE", "1"}).out, "");
}

TEST_F(TrustTest, EveryErrorHasATextAndEveryCommandItsHelp) {
  ASSERT_EQ(Morvane({"append", table(), "NAME=a"}).status, 0);
  std::filesystem::create_directory(file("folder"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // As exit statuses, 358 & 0xFF = 102 and 351 & 0xFF = 95, while 222 fits in a byte unchanged.
  const std::vector<Case> cases = {
      {{"eval", table(), "1 / 0"}, 358 & 0xFF,
       "Error # 358 (Error during evaluation)\nError during evaluation: Divide by 0"},
      {{"eval", table(), "NOSUCH + 1"}, 351 & 0xFF,
       "Error # 351 (Error in expression)\nError in expression : Syntax error: \"NOSUCH\" is not "
       "a field of the table\n[NOSUCH + 1]"},
      {{"eval", table(), "NOFUNC(1)"}, 351 & 0xFF, "\"NOFUNC\" is not a function"},
      {{"index", table(), file("t.mdx"), "K=.T."}, 64,
       "index: the key of K (.T.) is a logical expression; a key is a text, a number or a date"},
      {{"tags", table()}, 222 & 0xFF, "tags: " + table() + " is not an index file"},
      {{"memo", table(), "NAME", "1", "--set", file("folder")}, 5,
       "memo: cannot read " + file("folder") + ": it is a folder, not a file"},
      {{"create", file("n.dbf"), "FIRST NAME,C,10"}, 64,
       "\"FIRST NAME\" is not a field name (a letter, then letters, digits and \"_\")"},
      {{"create", file("n.dbf"), "POPULATION_2010,N,9", "POPULATION_2020,N,9"}, 64,
       "POPULATION_2010 and POPULATION_2020 are both the field POPULATION (field names keep "
       "their first 10 characters)"},
      {{"create", file("n.dbf"), "RATE,N,5,5"}, 64,
       "RATE N(5,5) leaves no room for a digit and the point before the decimals"},
      {{"create", file("n.dbf"), "9LIVES,C,1"}, 64, "\"9LIVES\" is not a field name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const clitest::RunResult r = Morvane(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
  // None of the refused creates leaves n.dbf behind.
  EXPECT_FALSE(std::filesystem::exists(file("n.dbf")));
  // Every command takes --help (before, it was "unknown option"); morvane has a version.
  for (const char* command : {"settings", "eval", "info", "dump", "create", "index", "tags",
                              "find", "append", "replace", "delete", "recall", "zap", "import",
                              "copy", "locate", "memo"}) {
    // Each command's --help exits 0 and prints that command's own usage line.
    const clitest::RunResult r = Morvane({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_THAT(r.out, HasSubstr(std::string("usage: morvane ") + command)) << command;
  }
  const clitest::RunResult version = Morvane({"--version"});
  EXPECT_EQ(version.status, 0);
  // The pattern accepts two or more dot-separated numbers after the program name.
  EXPECT_THAT(version.out, ::testing::MatchesRegex("morvane [0-9]+(\\.[0-9]+)+\n"));  // 1.2.3 or 1.2.3.4
}

}  // namespace
