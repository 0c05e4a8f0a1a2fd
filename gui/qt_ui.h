// The UI port with Qt widgets: modal message boxes, the input query and file dialogs owned by the
// window the user is working in, the status line, the desktop's "open" of a web address, event
// processing during long operations (repaints only: the user's input waits until the running
// handler has ended), and the engine's progress window as a small always-on-top yellow window.
#pragma once

#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/ui/ui.h"

namespace gui {

class QtUi : public platform::ui::Ui {
 public:
  QtUi() = default;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;
  // The window that owns the dialogs (the main window once it exists).
  void SetOwner(QWidget* owner) { owner_ = owner; }
  // Where SetStatusText sends its text (the main window's status line).
  void SetStatusSink(std::function<void(const QString&)> sink) { statusSink_ = std::move(sink); }

  platform::ui::MessageResult MessageBox(const platform::ui::MessageBoxRequest& request) override;
  // The value is taken as a path (bytes as the file system stores them): the program's one query
  // asks for a folder and file-name stem.
  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
  std::optional<std::string> OpenFileDialog(const platform::ui::FileDialogRequest& r) override;
  std::optional<std::string> SaveFileDialog(const platform::ui::FileDialogRequest& r) override;
  std::optional<std::string> FolderDialog(const std::string& title,
                                          const std::string& initialDir) override;
  void SetStatusText(const std::string& text) override;
  bool OpenUrl(const std::string& url) override;
  void ProcessMessages() override;
  std::unique_ptr<platform::ui::ProgressSurface> CreateProgressSurface() override;
  platform::ui::Rect ScreenBounds() const override;
  std::optional<platform::ui::Rect> ActiveFormBounds() const override;

  // The parent of the next dialog: the modal dialog the user is in (the Options dialog), else the
  // owner.
  QWidget* DialogParent() const;
  // Runs `dialog` modally under the normal cursor and returns its result (QDialog::exec's). Every
  // modal dialog of the program goes through here.
  int RunModal(QDialog& dialog);
  // With no one to answer dialogs (the window drawn offscreen for a picture), a dialog is not
  // shown: its caption and text go to standard error and it counts as cancelled.
  void SetUnattended(bool unattended) { unattended_ = unattended; }

 protected:
  // The modal loop of RunModal (QDialog::exec); tests answer the dialogs here.
  virtual int ExecDialog(QDialog& dialog);

 private:
  std::optional<std::string> FileDialog(const platform::ui::FileDialogRequest& r, bool save);

  QPointer<QWidget> owner_;
  std::function<void(const QString&)> statusSink_;
  bool unattended_ = false;
};

// While it lives, the mouse shows the normal arrow although a handler is running under the busy
// cursor: a modal dialog waits for the user, who must see that it does. The busy cursor comes back
// when it ends.
class NormalCursor {
 public:
  NormalCursor();
  ~NormalCursor();
  NormalCursor(const NormalCursor&) = delete;
  NormalCursor& operator=(const NormalCursor&) = delete;

 private:
  std::vector<QCursor> removed_;  // the override cursors taken off, top first
};

// The busy cursor for the life of the object (a handler at work).
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Drops the notes of Qt's offscreen platform that it cannot raise windows or pass size hints on
// (nothing the program or its user can act on); every other message of Qt passes as before.
void QuietOffscreenNotes();

// The name filters of a QFileDialog for a filter text ("CSV files (*.csv)|*.csv").
QStringList QtNameFilters(const std::string& filter);

}  // namespace gui
