/*
 * Two scope guards for long engine work. ComponentProgress turns a table component's own progress
 * display on and restores the earlier setting when destroyed. IndexBuildProgress opens a progress
 * window and registers a plain-function callback that steps it through a file-level pointer.
 */
#include "app/tract1/long_work.h"

#include "engine/index/xqndx.h"

namespace app {
namespace {

morvane::TXqProgress100* building = nullptr;  // the window of the running index build

void StepBuilding() {
  if (building != nullptr) building->Step();
}

}  // namespace

ComponentProgress::ComponentProgress(morvane::TXqDbf& dbf)
    : dbf_(dbf), saved_(dbf.ShowProgress()) {
  dbf_.SetShowProgress(true);
}

ComponentProgress::~ComponentProgress() { dbf_.SetShowProgress(saved_); }

IndexBuildProgress::IndexBuildProgress(const std::string& indexFile) {
  platform::ui::Ui* ui = morvane::ProgressUi();
  if (ui == nullptr) return;
  window_ = std::make_unique<morvane::TXqProgress100>(*ui, "Indexing " + indexFile + "...");
  building = window_.get();
  morvane::SetIndexProgressProc(&StepBuilding, morvane::TXqProgress100::kSteps);
}

IndexBuildProgress::~IndexBuildProgress() {
  if (!window_) return;
  // The callback is unregistered before the pointer is cleared; window_ itself is destroyed after
  // this body runs.
  morvane::SetIndexProgressProc(nullptr, 0);
  building = nullptr;
}

}  // namespace app
