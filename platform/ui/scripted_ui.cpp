/*
 * Stands in for the UI port in tests: every call is appended to a call log and to a per-kind
 * record, and each dialog takes its answer from the front of its own queue, filled beforehand by
 * ExpectMessage and the Queue functions. An empty queue, a message text that doesn't match, or
 * answers left queued when the object is destroyed are passed as text to the failure reporter.
 * Progress surfaces write their state into a ProgressRecord shared with the ScriptedUi, so a test
 * can inspect a surface after the code under test has destroyed it.
 */
#include "platform/ui/scripted_ui.h"

#include "platform/ui/file_dialogs.h"

namespace platform::ui {
namespace {

// Each setter stores its value in the shared record. Bounds and text changes are also counted, so
// a test can check how often the window moved or repainted. Measurements use the fixed ScriptedUi
// font metrics.
class ScriptedSurface : public ProgressSurface {
 public:
  explicit ScriptedSurface(std::shared_ptr<ProgressRecord> record) : r_(std::move(record)) {}
  // Marks the record instead of dropping it; the ScriptedUi's copy of the shared pointer keeps the
  // record alive.
  ~ScriptedSurface() override { r_->destroyed = true; }
  void SetCaption(const std::string& caption) override { r_->caption = caption; }
  void SetBorder(BorderStyle border) override { r_->border = border; }
  void SetBackgroundPanelVisible(bool visible) override { r_->backgroundPanelVisible = visible; }
  void SetBounds(const Rect& bounds) override {
    r_->bounds = bounds;
    ++r_->boundsChanges;
  }
  void SetVisible(bool visible) override { r_->visible = visible; }
  void SetText(const std::string& text) override {
    r_->text = text;
    ++r_->textChanges;
  }
  // For example, "Loading" (7 bytes) measures 49 by 16. Only an empty text has height 0.
  Size MeasureText(const std::string& text) const override {
    if (text.empty()) return {0, 0};
    return {static_cast<int>(text.size()) * ScriptedUi::kCharWidth, ScriptedUi::kTextHeight};
  }
  // Unlike MeasureText, there is no empty-text case: "" measures 0 and "Total" measures 40.
  int MeasureCaption(const std::string& text) const override {
    return static_cast<int>(text.size()) * ScriptedUi::kCaptionCharWidth;
  }
  int CaptionHeight() const override { return ScriptedUi::kCaptionHeight; }

 private:
  std::shared_ptr<ProgressRecord> r_;
};

// Shows a queued answer in a failure message: a path or text in quotes, or "cancel" for nullopt.
std::string Describe(const std::optional<std::string>& answer) {
  return answer ? "\"" + *answer + "\"" : "cancel";
}

}  // namespace

ScriptedUi::ScriptedUi(FailureReporter reportFailure) : report_(std::move(reportFailure)) {}

// Every expectation or queued answer still here was never consumed by a matching call, so each one
// is reported separately.
ScriptedUi::~ScriptedUi() {
  for (const auto& m : messageAnswers_) {
    report_("expected message box never shown: \"" + m.text + "\"");
  }
  for (const auto& a : inputAnswers_) report_("queued input answer never used: " + Describe(a));
  for (const auto& a : openAnswers_) report_("queued open-file answer never used: " + Describe(a));
  for (const auto& a : saveAnswers_) report_("queued save-file answer never used: " + Describe(a));
  for (const auto& a : folderAnswers_) report_("queued folder answer never used: " + Describe(a));
}

void ScriptedUi::ExpectMessage(std::string text, MessageResult answer) {
  messageAnswers_.push_back({std::move(text), true, answer});
}

void ScriptedUi::ExpectMessageContaining(std::string part, MessageResult answer) {
  messageAnswers_.push_back({std::move(part), false, answer});
}

void ScriptedUi::QueueInput(std::optional<std::string> text) {
  inputAnswers_.push_back(std::move(text));
}
void ScriptedUi::QueueOpenFile(std::optional<std::string> path) {
  openAnswers_.push_back(std::move(path));
}
void ScriptedUi::QueueSaveFile(std::optional<std::string> path) {
  saveAnswers_.push_back(std::move(path));
}

void ScriptedUi::QueueFolder(std::optional<std::string> path) {
  folderAnswers_.push_back(std::move(path));
}

// The request is logged before the queue is checked, so Calls() and Messages() also list
// unexpected boxes. A mismatched expectation is still consumed and its answer returned, so later
// expectations stay aligned with later boxes.
MessageResult ScriptedUi::MessageBox(const MessageBoxRequest& request) {
  calls_.push_back("MessageBox [" + request.caption + "] " + request.text);
  messages_.push_back(request);
  if (messageAnswers_.empty()) {
    report_("unexpected message box [" + request.caption + "]: \"" + request.text + "\"");
    // With nothing queued, it answers as if the user closed the box, e.g. Cancel for OkCancel.
    return DismissResult(request.buttons);
  }
  MessageExpectation e = messageAnswers_.front();
  messageAnswers_.pop_front();
  // An exact expectation with empty text accepts any message. A "containing" expectation is a
  // plain substring search.
  bool matches = e.exact ? (e.text.empty() || e.text == request.text)
                         : request.text.find(e.text) != std::string::npos;
  if (!matches) {
    report_("message box shows \"" + request.text + "\" where " +
            (e.exact ? "\"" : "a text containing \"") + e.text + "\" was expected");
  }
  return e.answer;
}

bool ScriptedUi::InputQuery(const std::string& caption, const std::string& prompt,
                            std::string& value) {
  calls_.push_back("InputQuery [" + caption + "] " + prompt);
  // Records the initial value before `value` can be overwritten below.
  inputs_.push_back({caption, prompt, value});
  if (inputAnswers_.empty()) {
    report_("unexpected input query [" + caption + "]: \"" + prompt + "\"");
    return false;
  }
  std::optional<std::string> answer = inputAnswers_.front();
  inputAnswers_.pop_front();
  // A cancelled answer returns false and leaves `value` unchanged, as the port requires.
  if (!answer) return false;
  value = *answer;
  return true;
}

std::optional<std::string> ScriptedUi::OpenFileDialog(const FileDialogRequest& request) {
  calls_.push_back("OpenFileDialog " + request.title);
  fileDialogs_.push_back({false, request});
  if (openAnswers_.empty()) {
    report_("unexpected open-file dialog \"" + request.title + "\" (file name \"" +
            request.fileName + "\")");
    return std::nullopt;
  }
  std::optional<std::string> answer = openAnswers_.front();
  openAnswers_.pop_front();
  return answer;
}

std::optional<std::string> ScriptedUi::SaveFileDialog(const FileDialogRequest& request) {
  calls_.push_back("SaveFileDialog " + request.title);
  fileDialogs_.push_back({true, request});
  if (saveAnswers_.empty()) {
    report_("unexpected save-file dialog \"" + request.title + "\" (file name \"" +
            request.fileName + "\")");
    return std::nullopt;
  }
  std::optional<std::string> answer = saveAnswers_.front();
  saveAnswers_.pop_front();
  // The default extension is added only to a chosen path, not to a cancel. The test therefore sees
  // the name that a real save dialog would return.
  if (answer) *answer = ApplyDefaultExtension(*answer, request.defaultExt);
  return answer;
}

std::optional<std::string> ScriptedUi::FolderDialog(const std::string& title,
                                                    const std::string& initialDir) {
  calls_.push_back("FolderDialog " + title);
  // Only the initial folder is kept per dialog; the title goes to the call log.
  folderDialogs_.push_back(initialDir);
  if (folderAnswers_.empty()) {
    report_("unexpected folder dialog \"" + title + "\"");
    return std::nullopt;
  }
  std::optional<std::string> answer = folderAnswers_.front();
  folderAnswers_.pop_front();
  return answer;
}

void ScriptedUi::SetStatusText(const std::string& text) {
  calls_.push_back("SetStatusText " + text);
  statusTexts_.push_back(text);
}

bool ScriptedUi::OpenUrl(const std::string& url) {
  calls_.push_back("OpenUrl " + url);
  urls_.push_back(url);
  return openUrlResult_;
}

void ScriptedUi::ProcessMessages() {
  calls_.push_back("ProcessMessages");
  ++processMessages_;
}

std::unique_ptr<ProgressSurface> ScriptedUi::CreateProgressSurface() {
  calls_.push_back("CreateProgressSurface");
  auto record = std::make_shared<ProgressRecord>();
  // The record is shared by surfaces_ and the returned surface. It starts with visible false,
  // matching the port's invisible new surface.
  surfaces_.push_back(record);
  return std::make_unique<ScriptedSurface>(record);
}

}  // namespace platform::ui
