// The engine's progress window over the application's long work on the AX dataset: the delimited
// import of a creation and the index builds of creation and opening. The dataset's component is
// set up without a progress display, yet over a national download each of these runs for a long
// while; the window shows the user that the program works, and as it steps the main window
// repaints (the window lets the window system process pending messages).
#pragma once

#include <memory>
#include <string>

#include "dataset/uxqfds.h"
#include "dataset/xqmsg.h"

namespace app {

// While it lives, `dbf`'s own long operations show the engine's progress window: its delimited
// import ("Appending...") and the build of its index when opening finds it missing or unusable
// ("Indexing ...").
class ComponentProgress {
 public:
  explicit ComponentProgress(morvane::TXqDbf& dbf);
  ~ComponentProgress();
  ComponentProgress(const ComponentProgress&) = delete;
  ComponentProgress& operator=(const ComponentProgress&) = delete;

 private:
  morvane::TXqDbf& dbf_;
  bool saved_;
};

// While it lives, an index build steps a progress window captioned "Indexing " + `indexFile` +
// "..." (nothing without the engine's progress UI). One at a time.
class IndexBuildProgress {
 public:
  explicit IndexBuildProgress(const std::string& indexFile);
  ~IndexBuildProgress();
  IndexBuildProgress(const IndexBuildProgress&) = delete;
  IndexBuildProgress& operator=(const IndexBuildProgress&) = delete;

 private:
  std::unique_ptr<morvane::TXqProgress100> window_;
};

}  // namespace app
