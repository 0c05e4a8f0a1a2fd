// morvane: the engine as a command-line tool. `morvane <command> [arguments]`; without
// arguments or with --help it prints the usage text. Each command lives in cmd_<name>.cpp.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/morvane/cli_support.h"
#include "engine/util/startup.h"

namespace {

// Prints the general usage on the given stream: stdout when help is asked for, stderr after an
// unknown command.
void PrintUsage(std::FILE* stream) {
  std::fprintf(stream,
               "usage: morvane <command> [arguments]\n"
               "       morvane --help\n"
               "       morvane --version\n"
               "\n"
               "The Morvane xBase engine as a command-line tool.\n"
               "\n"
               "commands:\n");
  for (const morvane_cli::Command& command : morvane_cli::Commands()) {
    std::string head = std::string(command.name);
    // An empty arguments string adds no blank, so "info" with "TABLE" gives "info TABLE", which
    // %-28s pads to 28 columns before the summary.
    if (*command.arguments != '\0') head += std::string(" ") + command.arguments;
    std::fprintf(stream, "  %-28s %s\n", head.c_str(), command.summary);
  }
  std::fprintf(stream,
               "\n"
               "morvane COMMAND --help says more of a command; morvane --version its version.\n"
               "Numbers on the command line and in the files it reads and writes use \".\" as the\n"
               "decimal point, whatever the user's language.\n"
               "An engine error prints its number, text and detail on standard error; the exit\n"
               "status is the error number's low 8 bits (255 when those are 0).\n");
}

// A command's usage, for `morvane COMMAND --help`.
void PrintCommandUsage(const morvane_cli::Command& command) {
  // The middle %s puts a blank between name and arguments only when the command takes arguments.
  std::printf("usage: morvane %s%s%s\n\n%s.\n\n%s", command.name, *command.arguments ? " " : "",
              command.arguments, command.summary,
              "--ansi / --oem read a table's text as Windows-1252 / code page 437 whatever its\n"
              "header names; \"--\" ends the options (a value that begins with \"-\" follows it).\n"
              "Numbers use \".\" as the decimal point whatever the language.\n");
}

// True when Args asks for help (--help or -h before a "--").
bool AsksForHelp(const morvane_cli::Args& args) {
  for (const std::string& a : args) {
    // "--" stops the scan, so a "--help" after it is a value such as a key, not a request for
    // help.
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // With no command at all the usage is printed but the exit status is kExitUsage; an explicit
  // --help, -h or help exits with kExitOk.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintUsage(stdout);
    return argc < 2 ? morvane_cli::kExitUsage : morvane_cli::kExitOk;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("morvane %s\n", MORVANE_VERSION);
    return morvane_cli::kExitOk;
  }
  const std::string name = argv[1];
  for (const morvane_cli::Command& command : morvane_cli::Commands()) {
    if (name != command.name) continue;
    morvane_cli::Args args(argv + 2, argv + argc);
    // Help is answered before StartEngine, so `COMMAND --help` never starts or shuts down the
    // engine.
    if (AsksForHelp(args)) {
      PrintCommandUsage(command);
      return morvane_cli::kExitOk;
    }
    // The engine is started only for a matched command and shut down after it returns; the
    // command's status becomes the process's exit status.
    morvane_cli::StartEngine();
    const int status = command.run(args);
    morvane::EngineShutdown();
    return status;
  }
  // An unmatched name falls through the loop to here: the message and the full usage both go to
  // stderr.
  std::fprintf(stderr, "morvane: unknown command \"%s\"\n\n", name.c_str());
  PrintUsage(stderr);
  return morvane_cli::kExitUsage;
}
