/*
 * Answers the batch commands' UI calls without a screen. Each dialog pops the next answer from its
 * own queue, and message boxes are copied to the error stream line by line and always answered Ok.
 * Progress windows and the status line become one terminal line that each update overwrites.
 * TerminalProgress turns the engine's bar text into a percentage and passes it to
 * BatchUi::ShowProgressLine, which throttles and truncates it; both clear the line when destroyed.
 */
#include "cli/agemill/batch_ui.h"

#include "platform/codepage/codepage.h"
#include "platform/os/files.h"

namespace agemill_cli {
namespace {

// Answers are taken first in, first out; an empty queue gives nullopt, which the dialog methods
// return as a cancel.
std::optional<std::string> Take(std::deque<std::string>& queue) {
  if (queue.empty()) return std::nullopt;
  std::string answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

// A progress window drawn as a line on the terminal: the caption and, for the shrinking bar of
// 100 "|" characters, the share of the work done.
class TerminalProgress : public platform::ui::ProgressSurface {
 public:
  explicit TerminalProgress(BatchUi& ui) : ui_(ui) {}
  ~TerminalProgress() override { ui_.ShowProgressLine(""); }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  void SetBorder(platform::ui::BorderStyle) override {}
  void SetBackgroundPanelVisible(bool) override {}
  void SetBounds(const platform::ui::Rect&) override {}
  void SetVisible(bool) override {}
  void SetText(const std::string& text) override {
    std::string shown = text;
    // A bar made only of '|' characters shrinks as the work proceeds, so 30 of them show "70 %";
    // an empty text under a caption shows "100 %".
    if (!text.empty() && text.find_first_not_of('|') == std::string::npos) {
      shown = std::to_string(100 - static_cast<int>(text.size())) + " %";
    } else if (text.empty() && !caption_.empty()) {
      shown = "100 %";
    }
    ui_.ShowProgressLine(caption_.empty() ? shown : caption_ + " " + shown);
  }
  platform::ui::Size MeasureText(const std::string& text) const override {
    return {static_cast<int>(text.size()) * 7, text.empty() ? 0 : 16};
  }
  int MeasureCaption(const std::string& text) const override {
    return static_cast<int>(text.size()) * 8;
  }
  int CaptionHeight() const override { return 22; }

 private:
  BatchUi& ui_;
  std::string caption_;
};

}  // namespace

BatchUi::BatchUi(std::FILE* err, bool terminal) : err_(err), terminal_(terminal) {}

BatchUi::~BatchUi() { ShowProgressLine(""); }

platform::ui::MessageResult BatchUi::MessageBox(const platform::ui::MessageBoxRequest& request) {
  // The progress line is cleared first so the message does not land after a half-drawn bar.
  ShowProgressLine("");
  messages_.push_back(request.text);
  std::string text = platform::codepage::AnsiToUtf8(request.text);
  // One line per line of the message, each marked as the program's.
  size_t pos = 0;
  // The do-while prints even an empty message as one line; "a\r\nb" becomes two lines with the
  // carriage return dropped.
  do {
    const size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::fprintf(err_, "agemill: %s\n", line.c_str());
    pos = end == std::string::npos ? std::string::npos : end + 1;
  } while (pos != std::string::npos);
  std::fflush(err_);
  return platform::ui::MessageResult::Ok;
}

bool BatchUi::InputQuery(const std::string&, const std::string&, std::string& value) {
  std::optional<std::string> answer = Take(inputs_);
  if (!answer) return false;
  value = *answer;
  return true;
}

std::optional<std::string> BatchUi::OpenFileDialog(const platform::ui::FileDialogRequest&) {
  return Take(opens_);
}

std::optional<std::string> BatchUi::SaveFileDialog(const platform::ui::FileDialogRequest&) {
  return Take(saves_);
}

std::optional<std::string> BatchUi::FolderDialog(const std::string&, const std::string&) {
  return Take(folders_);
}

void BatchUi::SetStatusText(const std::string& text) { ShowProgressLine(text); }

std::unique_ptr<platform::ui::ProgressSurface> BatchUi::CreateProgressSurface() {
  return std::make_unique<TerminalProgress>(*this);
}

void BatchUi::ShowProgressLine(const std::string& text) {
  if (!terminal_) return;
  if (text.empty()) {
    // "\r\033[K" returns to the line start and erases the line; it is written only when a line is
    // on screen.
    if (lineShown_) std::fputs("\r\033[K", err_);
    lineShown_ = false;
    std::fflush(err_);
    return;
  }
  // At most about 20 redraws a second: a terminal is slow next to a long job's steps.
  const uint64_t now = platform::os::TickCountMs();
  // Updates within 50 ms of the last drawn one are dropped, not delayed; the first line after a
  // clear always draws.
  if (lineShown_ && now - lastDraw_ < 50) return;
  lastDraw_ = now;
  std::string line = platform::codepage::AnsiToUtf8(text);
  if (line.size() > 78) {
    size_t cut = 75;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut) + "...";
  }
  std::fprintf(err_, "\r\033[K%s", line.c_str());
  std::fflush(err_);
  lineShown_ = true;
}

}  // namespace agemill_cli
