// The steps of agemill_bench that run the application's own jobs, as a user starts them: the
// creation of a dataset from the nine files (File > Create, end to end: the files read and
// checked, the import, the key fields, the index), opening a dataset with the fill of its list,
// a report of 1,000 tracts (all three grids), the HTML batch over every county of a county-level
// sample, and the profile of every area and iteration. The window's logic runs without a window,
// its dialogs answered as the batch commands answer them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/tract1/program.h"
#include "app/tract1/tract1.h"
#include "bench/bench_steps.h"
#include "cli/agemill/batch.h"
#include "cli/agemill/batch_ui.h"
#include "engine/util/errors.h"

namespace axbench {

namespace {

// The program's folders for the step: a per-user folder in the benchmark folder, the build's
// shipped files.
void UseFolders(const StepOptions& O) {
  const std::string home = O.Dir + "/home";
  std::filesystem::create_directories(home);
  setenv("AGEMILL_HOME", home.c_str(), 1);
  setenv("AGEMILL_SHARE", AGEMILL_SHARE_DIR, 1);
}

// The main window's logic with its set-up done, the engine started as the program starts it.
class Window {
 public:
  explicit Window(const StepOptions& O) : ui_(stderr, false) {
    UseFolders(O);
    app::ProgramStartup(ui_);
    morvane::SetRaiseErrors(true);
    w_ = std::make_unique<app::Ttract1f>(ui_);
    w_->FormShow();
  }
  ~Window() {
    w_.reset();
    app::ProgramShutdown();
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  app::Ttract1f& operator*() { return *w_; }
  app::Ttract1f* operator->() { return w_.get(); }
  agemill_cli::BatchUi& ui() { return ui_; }

 private:
  agemill_cli::BatchUi ui_;
  std::unique_ptr<app::Ttract1f> w_;
};

}  // namespace

int StepAppCreate(const StepOptions& O) {
  return Guarded("app-create", [&] {
    const BenchPaths p(O.Dir);
    std::filesystem::remove(p.AppTable);
    std::filesystem::remove(std::filesystem::path(p.AppTable).replace_extension(".mdx"));
    UseFolders(O);
    const int64_t start = NowNanoseconds();
    const int status = agemill_cli::RunBatch({"create", p.Template, p.AppTable});
    const double seconds = SecondsSince(start);
    if (status != 0) return 1;
    std::printf("seconds: %.6f\nbytes: %lld\n", seconds, static_cast<long long>(FileBytes(p.AppTable)));
    return 0;
  });
}

int StepAppOpenList(const StepOptions& O) {
  return Guarded("app-open-list", [&] {
    const BenchPaths p(O.Dir);
    Window w(O);
    const int64_t start = NowNanoseconds();
    if (!w->Open1Click(p.AppTable)) return 1;
    const double seconds = SecondsSince(start);
    std::printf("seconds: %.6f\nentries: %d\n", seconds, w->ListBox1.Count());
    return 0;
  });
}

int StepAppReport(const StepOptions& O) {
  return Guarded("app-report", [&] {
    const BenchPaths p(O.Dir);
    Window w(O);
    if (!w->Open1Click(p.AppTable)) return 1;
    // 1,000 tracts spread over the whole list (or every one of a smaller list).
    const int count = w->ListBox1.Count();
    const int areas = std::min(count, 1000);
    for (int k = 0; k < areas; ++k) {
      w->ListBox1.Selected[static_cast<size_t>(static_cast<int64_t>(k) * count / areas)] = true;
    }
    const int64_t start = NowNanoseconds();
    w->Button2Click();
    const double seconds = SecondsSince(start);
    std::printf("seconds: %.6f\nareas: %d\n", seconds, areas);
    return w->MissingRecords().empty() ? 0 : 1;
  });
}

int StepAppCountyDataset(const StepOptions& O) {
  return Guarded("app-county-dataset", [&] {
    const BenchPaths p(O.Dir);
    UseFolders(O);
    return agemill_cli::RunBatch({"create", p.CountyTemplate, p.CountyTable});
  });
}

int StepAppHtmlBatch(const StepOptions& O) {
  return Guarded("app-html-batch", [&] {
    const BenchPaths p(O.Dir);
    std::filesystem::remove_all(p.Pages);
    std::filesystem::create_directories(p.Pages);
    Window w(O);
    if (!w->Open1Click(p.CountyTable)) return 1;
    w->RadioGroup1.ItemIndex = 2;
    w->RadioButton1Click();
    w.ui().QueueFolder(p.Pages);
    const int64_t start = NowNanoseconds();
    if (!w->HTMLBatch1Click()) return 1;
    const double seconds = SecondsSince(start);
    std::printf("seconds: %.6f\npages: %d\n", seconds, w->BatchPages());
    std::filesystem::remove_all(p.Pages);
    return 0;
  });
}

int StepAppProfile(const StepOptions& O) {
  return Guarded("app-profile", [&] {
    const BenchPaths p(O.Dir);
    UseFolders(O);
    const std::string out = O.Dir + "/profile.csv";
    const int64_t start = NowNanoseconds();
    const int status = agemill_cli::RunBatch({"profile", p.AppTable, "--all", "-o", out});
    const double seconds = SecondsSince(start);
    std::printf("seconds: %.6f\nbytes: %lld\n", seconds, static_cast<long long>(FileBytes(out)));
    std::filesystem::remove(out);
    return status;
  });
}

}  // namespace axbench
