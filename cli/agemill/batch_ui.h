// The UI port of Agemill's batch commands: dialogs are answered from the command's arguments
// (queued before the handler runs; a dialog nobody answered counts as cancelled), messages go to
// standard error, and the status line and progress windows are drawn on standard error as one
// self-overwriting line when it is a terminal (nothing otherwise).
#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>

#include "platform/ui/ui.h"

namespace agemill_cli {

class BatchUi : public platform::ui::Ui {
 public:
  // `err` receives messages and progress; `terminal` says whether it is a terminal.
  BatchUi(std::FILE* err, bool terminal);
  ~BatchUi() override;

  void QueueInput(std::string text) { inputs_.push_back(std::move(text)); }
  void QueueOpenFile(std::string path) { opens_.push_back(std::move(path)); }
  void QueueSaveFile(std::string path) { saves_.push_back(std::move(path)); }
  void QueueFolder(std::string path) { folders_.push_back(std::move(path)); }

  // Every message box shown, in order (engine texts).
  const std::deque<std::string>& Messages() const { return messages_; }

  platform::ui::MessageResult MessageBox(const platform::ui::MessageBoxRequest& request) override;
  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
  std::optional<std::string> OpenFileDialog(const platform::ui::FileDialogRequest& r) override;
  std::optional<std::string> SaveFileDialog(const platform::ui::FileDialogRequest& r) override;
  std::optional<std::string> FolderDialog(const std::string& title,
                                          const std::string& initialDir) override;
  void SetStatusText(const std::string& text) override;
  bool OpenUrl(const std::string&) override { return false; }
  void ProcessMessages() override {}
  std::unique_ptr<platform::ui::ProgressSurface> CreateProgressSurface() override;
  platform::ui::Rect ScreenBounds() const override { return {0, 0, 1024, 768}; }
  std::optional<platform::ui::Rect> ActiveFormBounds() const override { return std::nullopt; }

  // Draws `text` (engine text) as the terminal's progress line; "" clears it.
  void ShowProgressLine(const std::string& text);

 private:
  std::FILE* err_;
  bool terminal_;
  bool lineShown_ = false;
  uint64_t lastDraw_ = 0;
  std::deque<std::string> inputs_, opens_, saves_, folders_, messages_;
};

}  // namespace agemill_cli
