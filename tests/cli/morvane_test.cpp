/*
 * Runs the morvane binary and checks what it prints for usage and for its settings command.
 * Without arguments it prints usage to stdout and exits 64, while --help prints the same text and
 * exits 0. An unknown command, or extra arguments to settings, exits 64, with the complaint and
 * the usage text on stderr. Settings are read from the locale set in the environment, and LC_ALL
 * takes precedence over LANG.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "tests/cli/cli_run.h"

namespace {

using ::testing::HasSubstr;

// The env entries are handed to the child process, so each case picks its own locale.
clitest::RunResult Morvane(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env = {}) {
  return clitest::Run(MORVANE_PATH, args, env);
}

TEST(MorvaneCliTest, UsageText) {
  const clitest::RunResult none = Morvane({});
  EXPECT_EQ(none.status, 64);
  EXPECT_THAT(none.out, HasSubstr("usage: morvane <command>"));
  EXPECT_THAT(none.out, HasSubstr("settings"));

  const clitest::RunResult help = Morvane({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, none.out);

  const clitest::RunResult unknown = Morvane({"frobnicate"});
  EXPECT_EQ(unknown.status, 64);
  EXPECT_THAT(unknown.err, HasSubstr("unknown command \"frobnicate\""));
  EXPECT_THAT(unknown.err, HasSubstr("usage: morvane"));

  EXPECT_EQ(Morvane({"settings", "extra"}).status, 64);
}

TEST(MorvaneCliTest, SettingsFollowTheLocale) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The expected century base is the current local year minus 70, taken from the same clock the
  // program reads.
  const std::string base = std::to_string(local.tm_year + 1900 - 70);

  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  // Only the German locale switches the decimal separator to ","; the command-line decimal
  // separator stays "." in every case.
  const Case cases[] = {
      {{{"LANG", "de_DE.UTF-8"}},
       "user language: de_DE\ndate convention: 5\ncentury: on\ncentury base: " + base +
           "\nblank date text: \"  .  .    \"\ndecimal separator: \",\"\n"
           "thousands separator: \".\"\ncommand-line decimal separator: \".\"\n"
           "error check: on\nraise errors: off\n"},
      {{},
       "user language: en_US\ndate convention: 0\ncentury: on\ncentury base: " + base +
           "\nblank date text: \"  /  /    \"\ndecimal separator: \".\"\n"
           "thousands separator: \",\"\ncommand-line decimal separator: \".\"\n"
           "error check: on\nraise errors: off\n"},
      // LC_ALL wins over LANG; the British short date format is day/month/year.
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}},
       "user language: en_GB\ndate convention: 2\ncentury: on\ncentury base: " + base +
           "\nblank date text: \"  /  /    \"\ndecimal separator: \".\"\n"
           "thousands separator: \",\"\ncommand-line decimal separator: \".\"\n"
           "error check: on\nraise errors: off\n"},
  };
  // Each case must print to stdout only and leave stderr empty.
  for (const Case& c : cases) {
    const clitest::RunResult r = Morvane({"settings"}, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
