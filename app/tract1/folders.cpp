/*
 * Resolves the folders the program uses from environment variables, falling back to the XDG layout
 * under $HOME and to the executable's own location. It also creates the per-user folder and copies
 * in each shipped table it lacks, going through a temporary name so that a failed copy never sits
 * under a table's real name.
 */
#include "app/tract1/folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/exception.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// $VAR/agemill/ when $VAR is an absolute path (the XDG rule: relative values are ignored),
// else $HOME/<fallback>/agemill/.
std::string XdgFolder(const char* var, const char* fallback) {
  // AGEMILL_HOME overrides both the data and the settings folder, so both then resolve to the same
  // place.
  const std::string home = Env("AGEMILL_HOME");
  if (!home.empty()) return WithSlash(home);
  const std::string xdg = Env(var);
  if (!xdg.empty() && xdg[0] == '/') return WithSlash(xdg) + "agemill/";
  std::string user = Env("HOME");
  // Without HOME the folders are relative to the current directory, for example
  // ./.local/share/agemill/.
  if (user.empty()) user = ".";
  return WithSlash(user) + fallback + "/agemill/";
}

std::string ExecutableFolder() {
  std::vector<char> exe(4096);
  // readlink writes no terminator, so the length it returns is used instead; on failure the
  // current directory stands in.
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return "./";
  std::string path(exe.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

std::string UserFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string ShippedFolder() {
  const std::string share = Env("AGEMILL_SHARE");
  if (!share.empty()) return WithSlash(share);
  const std::string exe = ExecutableFolder();
  const std::string installed = exe + "../share/agemill/";
  std::error_code ec;
  // The error_code overload returns false for a missing path instead of throwing.
  if (fs::is_regular_file(installed + kTemplateTableName, ec)) {
    return WithSlash(fs::weakly_canonical(installed, ec).string());
  }
  return exe;
}

void SeedUserFolder(const std::string& userFolder, const std::string& shippedFolder) {
  std::error_code ec;
  fs::create_directories(userFolder, ec);
  // create_directories reports no error for a folder that already exists; the second check catches
  // a file that holds the name.
  if (ec || !fs::is_directory(userFolder)) {
    throw platform::Exception("Cannot create the folder " + userFolder + ": " +
                              (ec ? ec.message() : std::string("not a folder")));
  }
  for (const char* name : {kTemplateTableName, kSortTableName}) {
    const fs::path target = fs::path(userFolder) / name;
    const fs::path source = fs::path(shippedFolder) / name;
    // An existing table is never replaced, and a missing shipped table is skipped without error.
    if (fs::exists(target, ec) || !fs::is_regular_file(source, ec)) continue;
    // Copy to a temporary name first, so that a failed copy never leaves a damaged table
    // under the real name.
    const fs::path partial = target.string() + ".partial";
    // A .partial left over from an earlier failed run is overwritten.
    if (!fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec)) {
      fs::remove(partial, ec);
      throw platform::Exception("Cannot copy " + source.string() + " to " + userFolder);
    }
    fs::rename(partial, target, ec);
    if (ec) {
      // The message is saved first because remove reuses ec.
      const std::string reason = ec.message();
      fs::remove(partial, ec);
      throw platform::Exception("Cannot copy " + source.string() + " to " + userFolder + ": " +
                                reason);
    }
  }
}

}  // namespace app
