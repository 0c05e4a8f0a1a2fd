/*
 * Implements the platform UI port with Qt widgets. Each dialog method builds its dialog under
 * DialogParent and runs it through RunModal. In unattended mode RunModal writes the title and text
 * to standard error and returns Rejected; otherwise it lifts the override cursors while exec runs.
 * Small mapping functions translate the port's button, icon and result enums to QMessageBox's. The
 * progress surface is a parentless tool window with a background frame and a text label that both
 * cover it.
 */
#include "gui/qt_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "gui/text.h"
#include "platform/ui/file_dialogs.h"

namespace gui {

using namespace platform::ui;

namespace {

// Ok and any value not listed give a plain Ok button.
QMessageBox::StandardButtons ButtonsOf(MessageButtons b) {
  switch (b) {
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageButtons::Ok: break;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(MessageIcon i) {
  switch (i) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Any other code gives nullopt, which MessageBox replaces with DismissResult. One example is
// QDialog::Rejected, which RunModal returns in unattended mode.
std::optional<MessageResult> ResultOf(int button) {
  switch (button) {
    case QMessageBox::Ok: return MessageResult::Ok;
    case QMessageBox::Cancel: return MessageResult::Cancel;
    case QMessageBox::Abort: return MessageResult::Abort;
    case QMessageBox::Retry: return MessageResult::Retry;
    case QMessageBox::Ignore: return MessageResult::Ignore;
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    default: return std::nullopt;
  }
}

Rect RectOf(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

// The progress window: a frameless or dialog-bordered, always-on-top, yellow tool window with a
// bevelled background panel and a single-bordered text panel, both filling it.
class QtProgressSurface : public ProgressSurface {
 public:
  // Starts frameless. It has no parent, so it is a top-level window deleted only by this object's
  // destructor.
  QtProgressSurface() : window_(new QWidget(nullptr, Flags(BorderStyle::None))) {
    // Shows without taking focus from the window the user works in.
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette p = window_->palette();
    p.setColor(QPalette::Window, QColor(255, 255, 0));
    window_->setPalette(p);
    window_->setAutoFillBackground(true);
    background_ = new QFrame(window_);
    background_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    background_->setLineWidth(2);
    text_ = new QLabel(window_);
    text_->setFrameStyle(QFrame::Box | QFrame::Plain);
    text_->setAlignment(Qt::AlignCenter);
    window_->resize(0, 0);
  }
  ~QtProgressSurface() override { delete window_; }

  void SetCaption(const std::string& caption) override {
    window_->setWindowTitle(FromShown(caption));
  }
  void SetBorder(BorderStyle border) override {
    bool wasVisible = window_->isVisible();
    // The visibility is read first because changing the flags hides the window.
    window_->setWindowFlags(Flags(border));  // hides the window
    if (wasVisible) window_->show();
  }
  void SetBackgroundPanelVisible(bool visible) override { background_->setVisible(visible); }
  void SetBounds(const Rect& b) override {
    window_->setGeometry(b.left, b.top, b.width, b.height);
    background_->setGeometry(0, 0, b.width, b.height);
    // Both children cover the whole window. The label was created later, so it lies above the
    // frame.
    text_->setGeometry(0, 0, b.width, b.height);
  }
  void SetVisible(bool visible) override { window_->setVisible(visible); }
  void SetText(const std::string& text) override {
    text_->setText(FromShown(text));
    // Paints at once instead of scheduling a paint, so the text changes even while a handler keeps
    // the event loop busy.
    text_->repaint();
  }
  Size MeasureText(const std::string& text) const override {
    // With flags 0, multi-line text measures as its widest line by the total height of its lines.
    QSize s = text_->fontMetrics().size(0, FromShown(text));
    return {s.width(), s.height()};
  }
  int MeasureCaption(const std::string& text) const override {
    // Measured with a font named "System", not the label's font.
    return QFontMetrics(QFont("System")).horizontalAdvance(FromShown(text));
  }
  int CaptionHeight() const override {
    return window_->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  }

 private:
  static Qt::WindowFlags Flags(BorderStyle border) {
    // Every border style keeps Tool and stay-on-top. A bordered window adds a title bar without
    // the other title-bar buttons.
    Qt::WindowFlags f = Qt::Tool | Qt::WindowStaysOnTopHint;
    if (border == BorderStyle::None) f |= Qt::FramelessWindowHint;
    else f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    return f;
  }
  QWidget* window_;  // a top-level window of its own, so that it lives exactly as long as this
  QFrame* background_;
  QLabel* text_;
};

}  // namespace

namespace {
QtMessageHandler previousHandler = nullptr;

void FilterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Only warnings that begin with this text are dropped.
  if (type == QtWarningMsg && message.startsWith("This plugin does not support")) return;
  if (previousHandler != nullptr) {
    previousHandler(type, context, message);
  } else {
    // With no earlier handler, the formatted message is printed to standard error.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}
}  // namespace

void QuietOffscreenNotes() {
  if (QGuiApplication::platformName() != "offscreen") return;
  QtMessageHandler previous = qInstallMessageHandler(&FilterMessage);
  // A second call gets FilterMessage back from qInstallMessageHandler. Skipping it keeps the
  // filter from forwarding to itself forever.
  if (previous != &FilterMessage) previousHandler = previous;
}

QStringList QtNameFilters(const std::string& filter) {
  QStringList out;
  for (const FilterEntry& e : ParseFilter(filter)) {
    QString description = FromAnsi(e.description).trimmed();
    // A description that already ends with its patterns in parentheses keeps only its text;
    // the dialog reads the patterns from the parentheses added here.
    if (description.endsWith(')') && description.contains('(')) {
      // If ParseFilter gives the description "CSV files (*.csv)" with the pattern *.csv, the text
      // becomes "CSV files" and the filter "CSV files (*.csv)".
      description = description.left(description.lastIndexOf('(')).trimmed();
    }
    QStringList patterns;
    for (const std::string& p : e.patterns) patterns << FromAnsi(p);
    // Several patterns are joined by spaces, and an empty description leaves only the
    // parenthesised patterns.
    out << (description.isEmpty() ? "" : description + " ") + "(" + patterns.join(' ') + ")";
  }
  return out;
}

NormalCursor::NormalCursor() {
  // Pops every override cursor and keeps each one, top first.
  while (const QCursor* busy = QApplication::overrideCursor()) {
    removed_.push_back(*busy);
    QApplication::restoreOverrideCursor();
  }
}

NormalCursor::~NormalCursor() {
  // Pushes them back bottom first, so the stack returns in its original order.
  for (auto it = removed_.rbegin(); it != removed_.rend(); ++it) {
    QApplication::setOverrideCursor(*it);
  }
}

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

QWidget* QtUi::DialogParent() const {
  // The active modal dialog comes first, so that a dialog opened from within it stays above it.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return owner_;
}

int QtUi::RunModal(QDialog& dialog) {
  if (unattended_) {
    QString text = dialog.windowTitle();
    // Message boxes add their text and input dialogs add their prompt to the printed title.
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) text += ": " + box->text();
    if (auto* query = qobject_cast<QInputDialog*>(&dialog)) text += ": " + query->labelText();
    std::fprintf(stderr, "agemill: %s\n", text.toLocal8Bit().constData());
    // The dialog is never shown and counts as cancelled.
    return QDialog::Rejected;
  }
  NormalCursor normal;
  return ExecDialog(dialog);
}

int QtUi::ExecDialog(QDialog& dialog) { return dialog.exec(); }

MessageResult QtUi::MessageBox(const MessageBoxRequest& request) {
  QMessageBox box(IconOf(request.icon), FromAnsi(request.caption), FromShown(request.text),
                  ButtonsOf(request.buttons), DialogParent());
  const int pressed = RunModal(box);
  // A button with no port result, or none at all, gives the dismiss result for the requested
  // buttons.
  return ResultOf(pressed).value_or(DismissResult(request.buttons));
}

bool QtUi::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  QInputDialog dialog(DialogParent());
  dialog.setWindowTitle(FromAnsi(caption));
  dialog.setLabelText(FromAnsi(prompt));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(FromPath(value));
  // wide enough for a folder path and a file-name stem
  dialog.resize(std::max(dialog.sizeHint().width(), 480), dialog.sizeHint().height());
  if (RunModal(dialog) != QDialog::Accepted) return false;
  value = ToPath(dialog.textValue());
  return true;
}

std::optional<std::string> QtUi::FileDialog(const FileDialogRequest& r, bool save) {
  QFileDialog dialog(DialogParent(), FromAnsi(r.title), FromPath(r.initialDir));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The dialog does not ask before overwriting an existing file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  QStringList filters = QtNameFilters(r.filter);
  // A file name that is a pattern becomes a filter, put first unless some filter already contains
  // exactly "(pattern)". For example, *.txt with only "CSV files (*.csv)" gives ["*.txt", "CSV
  // files (*.csv)"].
  if (IsPattern(r.fileName)) {
    QString pattern = FromPath(r.fileName);
    bool covered = false;
    for (const QString& f : filters) covered = covered || f.contains("(" + pattern + ")");
    if (!covered) filters.prepend(pattern);
  } else if (!r.fileName.empty()) {
    // Otherwise a non-empty name is preselected in the dialog.
    dialog.selectFile(FromPath(r.fileName));
  }
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!r.defaultExt.empty()) dialog.setDefaultSuffix(FromAnsi(r.defaultExt));
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  std::string path = ToPath(dialog.selectedFiles().first());
  // Only saving applies the default extension; an opened path is returned as chosen.
  return save ? ApplyDefaultExtension(path, r.defaultExt) : path;
}

std::optional<std::string> QtUi::OpenFileDialog(const FileDialogRequest& r) {
  return FileDialog(r, false);
}

std::optional<std::string> QtUi::SaveFileDialog(const FileDialogRequest& r) {
  return FileDialog(r, true);
}

std::optional<std::string> QtUi::FolderDialog(const std::string& title,
                                              const std::string& initialDir) {
  QFileDialog dialog(DialogParent(), FromAnsi(title), FromPath(initialDir));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return ToPath(dialog.selectedFiles().first());
}

void QtUi::SetStatusText(const std::string& text) {
  // With no sink set, the text is dropped.
  if (statusSink_) statusSink_(FromShown(text));
}

bool QtUi::OpenUrl(const std::string& url) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void QtUi::ProcessMessages() {
  // Repaints and window-system events only: a click or key press now would start another handler
  // inside the running one. They are delivered when it has ended.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::unique_ptr<ProgressSurface> QtUi::CreateProgressSurface() {
  return std::make_unique<QtProgressSurface>();
}

Rect QtUi::ScreenBounds() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, a 1024x768 rectangle at the origin stands in.
  return screen ? RectOf(screen->availableGeometry()) : Rect{0, 0, 1024, 768};
}

std::optional<Rect> QtUi::ActiveFormBounds() const {
  QWidget* active = QApplication::activeWindow();
  if (active == nullptr) return std::nullopt;
  // frameGeometry includes the window's frame, not just its client area.
  return RectOf(active->frameGeometry());
}

}  // namespace gui
