// agemill without its window: the program as built where the Qt front end is not (the sanitizer
// build). It runs the batch commands only; the window needs the build with the front end. A
// command line that would be wrong for the window too gets the same message as there.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/agemill/batch.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && agemill_cli::IsBatchCommand(args[0])) return agemill_cli::RunBatch(args);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(agemill_cli::UsageText(), stdout);
    return 0;
  }
  if (!agemill_cli::ParseWindowArgs(args)) return 2;  // the message and usage are printed
  std::fputs("agemill: this build has no window; use a command word\n", stderr);
  std::fputs(agemill_cli::UsageText(), stderr);
  return 2;
}
