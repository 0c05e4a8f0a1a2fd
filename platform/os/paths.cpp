// Path services: the case-insensitive fallback for names that do not exist exactly, existence
// tests, delete and rename with Windows' refusal to touch a file that is open, full path names,
// temporary files, free space, the tick count and the program folder.
//
// Case. File names compare without regard to case in ASCII letters only: names on disk are
// byte strings (usually UTF-8), and folding other bytes could make two different names equal.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/handle_table.h"

namespace platform::os {

namespace {

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

// Folds A to Z only. Bytes of 0x80 and above pass unchanged, so one multibyte UTF-8 name never
// compares equal to a different one.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Walks the length of a and then requires b to end exactly there. "abc" against "ABCD" fails at
// the last check on 'D'. "abcd" against "ABC" fails inside the loop at b's terminator, before
// anything past it is read.
bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return b[i] == '\0';
}

// An empty path is refused before stat is called. st is filled only when the result is true.
bool Exists(const std::string& path, struct stat& st) {
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// For ENOENT, the result depends on whether the folder part exists: only the last name is missing,
// or the folder is. "/data/x.txt" gives kErrFileNotFound when /data exists and kErrPathNotFound
// when it does not. A bare name, or one directly under "/", always counts as the file missing.
// Other errno values go through MapErrno.
uint32_t detail::PathErrorCode(const std::string& path, int err) {
  if (err != ENOENT) return MapErrno(err);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return kErrFileNotFound;
  struct stat st {};
  std::string folder = path.substr(0, slash);
  return ::stat(folder.c_str(), &st) == 0 ? kErrFileNotFound : kErrPathNotFound;
}

// Only the last component is matched without case; the folders must be spelled exactly. The path
// comes back unchanged when it exists as given, when lookup fails for a reason other than ENOENT,
// or when no single entry matches.
std::string ResolveCase(const std::string& path) {
  struct stat st {};
  // lstat counts a dangling symbolic link as present, so such a link is kept and not swapped for a
  // differently cased name.
  if (path.empty() || ::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return path;
  size_t slash = path.rfind('/');
  // "docs/Read.me" gives folder "docs", prefix "docs/" and name "Read.me". "/x" gives folder "/"
  // and prefix "/". "x" gives folder "." and an empty prefix, so the result stays relative.
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A trailing slash leaves name empty, and "." and ".." have no case to fix.
  if (name.empty() || name == "." || name == "..") return path;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return path;
  std::string match;
  int matches = 0;
  // The whole folder is scanned rather than stopping at the first hit. That way two entries that
  // differ only in case, such as "a.txt" and "A.TXT", are both counted.
  while (dirent* entry = ::readdir(dir)) {
    if (SameIgnoringCase(name, entry->d_name)) {
      match = entry->d_name;
      ++matches;
    }
  }
  ::closedir(dir);
  // With no match or several matches, the caller's spelling is kept, and the next operation fails
  // or creates under the name as given.
  return matches == 1 ? prefix + match : path;
}

// stat follows symbolic links, so a link is judged by the type of its target.
bool FileExists(const std::string& path) {
  struct stat st {};
  return Exists(ResolveCase(path), st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return Exists(ResolveCase(path), st) && S_ISDIR(st.st_mode);
}

// Refuses with a sharing violation while any handle in the handle table has the resolved file
// open; otherwise unlinks it.
bool DeleteFile(const std::string& path) {
  std::string actual = ResolveCase(path);
  if (actual.empty()) return Fail(kErrFileNotFound);
  if (detail::FileIsOpenByHandles(actual.c_str())) return Fail(kErrSharingViolation);
  // PathErrorCode tells a missing file from a missing folder.
  if (::unlink(actual.c_str()) != 0) return Fail(detail::PathErrorCode(actual, errno));
  // Success sets kErrNone, so a caller that reads the last error after true never sees an older
  // code.
  SetLastError(kErrNone);
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::string actual = ResolveCase(from);
  if (actual.empty() || to.empty()) return Fail(kErrFileNotFound);
  if (detail::FileIsOpenByHandles(actual.c_str())) return Fail(kErrSharingViolation);
  // RENAME_NOREPLACE makes the existence test and the rename one step, so an existing destination
  // is reported and never overwritten.
  if (::renameat2(AT_FDCWD, actual.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    SetLastError(kErrNone);
    return true;
  }
  int err = errno;
  if (err == EEXIST) return Fail(kErrAlreadyExists);
  // EINVAL, ENOSYS and EOPNOTSUPP mean the kernel or file system lacks no-replace renames. Every
  // other error is final.
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) {
    // A missing name is either the file itself or the folder of the new name.
    bool fromExists = ::access(actual.c_str(), F_OK) == 0;
    // If the source still exists, the error belongs to the destination, so the destination path is
    // classified; otherwise the source path is.
    return Fail(detail::PathErrorCode(fromExists ? to : actual, err));
  }
  // A file system without no-replace renames: check, then rename.
  struct stat st {};
  // lstat, so a dangling link at the destination still counts as taken.
  if (::lstat(to.c_str(), &st) == 0) return Fail(kErrAlreadyExists);
  if (::rename(actual.c_str(), to.c_str()) != 0) return Fail(MapErrno(errno));
  SetLastError(kErrNone);
  return true;
}

// Moves from onto to, replacing an existing file. The moved file takes the target's permission
// bits, or, when there is no target, those a new file gets under the current umask (umask 022
// gives 0644).
bool ReplaceFile(const std::string& from, const std::string& to) {
  std::string actual = ResolveCase(from);
  if (actual.empty() || to.empty()) return Fail(kErrFileNotFound);
  if (detail::FileIsOpenByHandles(actual.c_str())) return Fail(kErrSharingViolation);
  // The target's case is resolved too, so an existing file spelled differently is replaced instead
  // of getting a second name beside it.
  const std::string target = ResolveCase(to);
  struct stat st {};
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    // 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file-type
    // bits.
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);  // read the creation mask (there is no other way) ...
    ::umask(mask);                   // ... and put it back
    mode = 0666 & ~mask;
  }
  // chmod runs before the rename, so the file never shows up under the target name with its old
  // permissions.
  if (::chmod(actual.c_str(), mode) != 0) return Fail(detail::PathErrorCode(actual, errno));
  if (::rename(actual.c_str(), target.c_str()) != 0) {
    const int err = errno;
    const bool fromExists = ::access(actual.c_str(), F_OK) == 0;
    return Fail(detail::PathErrorCode(fromExists ? target : actual, err));
  }
  SetLastError(kErrNone);
  return true;
}

// Makes the path absolute and collapses ".", ".." and repeated slashes as text only, without
// looking at the disk; symbolic links are left as written. With cwd "/home/u", "a/./b/../c/"
// becomes "/home/u/a/c/".
std::string ExpandPath(const std::string& path) {
  if (path.empty()) return path;
  std::string full = path;
  if (path[0] != '/') {
    std::vector<char> cwd(PATH_MAX + 1);
    // When the current folder cannot be read, the input comes back unchanged and still relative.
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
    full = std::string(cwd.data()) + "/" + path;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  // "<=" processes the segment after the last slash. A trailing slash yields one empty segment,
  // which is skipped.
  while (i <= full.size()) {
    size_t next = full.find('/', i);
    if (next == std::string::npos) next = full.size();
    std::string part = full.substr(i, next - i);
    if (part == "..") {
      // ".." at the root is dropped, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = next + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  // A path that collapses completely, such as "/a/..", gives the root.
  if (out.empty()) return "/";
  // A trailing slash on the input is kept, so a folder stays marked as one.
  if (full.back() == '/') out += "/";
  return out;
}

bool FileModificationTime(const std::string& path, std::time_t& mtime) {
  struct stat st {};
  std::string actual = ResolveCase(path);
  // For an empty path, Exists fails before stat, so errno would be stale; that case is reported as
  // file-not-found directly.
  if (!Exists(actual, st))
    return Fail(path.empty() ? kErrFileNotFound : detail::PathErrorCode(actual, errno));
  mtime = st.st_mtime;
  SetLastError(kErrNone);
  return true;
}

// TMPDIR when it is set and non-empty, otherwise /tmp, always ending in '/'.
std::string TempPath() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Creates an empty file named folder + prefix + six random characters + suffix, closes it, and
// returns its absolute name; on failure it returns "". A slash in prefix or suffix is refused
// because it would move the file into another folder.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix,
                                 const std::string& suffix) {
  if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos) {
    SetLastError(kErrInvalidParameter);
    return "";
  }
  // An empty folder means the current folder.
  std::string base = folder.empty() ? "./" : folder;
  if (base.back() != '/') base += '/';
  // mkostemps creates the file with O_EXCL under a random name: unique across processes.
  std::string templ = base + prefix + "XXXXXX" + suffix;
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  int fd;
  // The suffix length tells mkostemps where the six X characters end. EINTR retries, and O_CLOEXEC
  // keeps the briefly open descriptor out of child processes.
  do fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  while (fd == -1 && errno == EINTR);
  if (fd == -1) {
    SetLastError(errno == ENOENT ? kErrPathNotFound : MapErrno(errno));
    return "";  // a missing folder is the only way a new name can be missing
  }
  ::close(fd);
  SetLastError(kErrNone);
  // ExpandPath turns a relative folder such as "./" into an absolute name.
  return ExpandPath(name.data());
}

// Reports f_bavail, the blocks open to unprivileged users, times the fragment size; the result is
// -1 on error.
int64_t DiskFreeBytes(const std::string& path) {
  // A path that does not exist yet is asked about through its nearest existing folder.
  std::string probe = ExpandPath(path.empty() ? "." : path);
  struct statvfs vfs {};
  // Climbs one folder at a time. If "/mnt/new/a/b" is missing, it asks about "/mnt/new/a", then
  // "/mnt/new", and so on; a failure at "/" gives -1.
  while (::statvfs(probe.c_str(), &vfs) != 0) {
    if ((errno != ENOENT && errno != ENOTDIR) || probe == "/" || probe.empty()) {
      SetLastError(MapErrno(errno));
      return -1;
    }
    while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
    size_t slash = probe.rfind('/');
    probe = slash == 0 || slash == std::string::npos ? "/" : probe.substr(0, slash);
  }
  SetLastError(kErrNone);
  // The 128-bit product cannot overflow, so a huge volume is clamped to INT64_MAX rather than
  // wrapping.
  unsigned __int128 bytes = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
  if (bytes > static_cast<unsigned __int128>(INT64_MAX)) return INT64_MAX;
  return static_cast<int64_t>(bytes);
}

// CLOCK_MONOTONIC never jumps with changes to the wall clock. Its zero point is unspecified, so
// only differences mean anything. 12 s and 345678901 ns give 12345.
uint64_t TickCountMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The folder named by the home environment variable when that is set and non-empty, otherwise the
// folder of the running executable; the result always ends in '/'.
std::string ProgramFolder() {
  const char* home = std::getenv("AGEMILL_HOME");
  std::string folder;
  if (home != nullptr && *home != '\0') {
    folder = home;
  } else {
    std::vector<char> exe(PATH_MAX + 1);
    // readlink writes no terminator, so exactly n bytes are taken; one byte is held back. If the
    // link cannot be read, the result is "./".
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return "./";
    folder.assign(exe.data(), static_cast<size_t>(n));
    size_t slash = folder.rfind('/');
    // The slash is kept: "/opt/app/bin/run" gives "/opt/app/bin/".
    folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace platform::os
