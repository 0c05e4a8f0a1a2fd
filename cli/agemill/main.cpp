// agemill without its window: the program as built where the Qt front end is not (the sanitizer
// build). It runs the batch commands only; the window needs the build with the front end.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/agemill/batch.h"

int main(int argc, char** argv) {
  if (argc > 1 && agemill_cli::IsBatchCommand(argv[1])) {
    return agemill_cli::RunBatch(std::vector<std::string>(argv + 1, argv + argc));
  }
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(agemill_cli::UsageText(), stdout);
    return 0;
  }
  std::fputs("agemill: this build has no window; use a command word\n", stderr);
  std::fputs(agemill_cli::UsageText(), stderr);
  return 2;
}
