// The GUI tests' fixtures: the program as it starts (a private per-user folder, the build's shipped
// files, the engine started by the window's own start-up), the real main window shown offscreen,
// and a Qt UI port whose modal dialogs (the real Qt dialogs the program builds) are answered by the
// test instead of a person, while the status line, event processing and progress windows stay the
// real ones. Helpers click, double-click and type on the real widgets with QTest.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tract1/program.h"
#include "app/tract1/tract1.h"
#include "gui/grid_view.h"
#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "tests/app/app_fixture.h"
#include "tests/app/factfinder_fixture.h"
#include "tests/support/test_support.h"

namespace guitest {

// What one modal dialog showed the user.
struct ShownDialog {
  QString kind;         // the dialog's class: "QMessageBox", "QInputDialog", "QFileDialog", ...
  QString title;        // its caption
  QString text;         // a message box's text, an input query's proposed text, a file's name
  QString folder;       // a file dialog's folder
  QStringList filters;  // a file dialog's name filters
  QString defaultSuffix;    // a file dialog's default suffix
  bool busyCursor = false;  // a busy cursor was showing while the dialog waited
};

// How the test answers one dialog: it gets the dialog, shown but in no modal loop of its own, and
// returns what QDialog::exec would have.
using Answer = std::function<int(QDialog&)>;

// A message box answered with `button`; when `expected` is given the box must show that text.
inline Answer Press(QMessageBox::StandardButton button = QMessageBox::Ok,
                    std::optional<QString> expected = std::nullopt) {
  return [button, expected](QDialog& d) {
    auto* box = qobject_cast<QMessageBox*>(&d);
    if (box == nullptr) {
      ADD_FAILURE() << "expected a message box, got " << d.metaObject()->className();
      return int(QDialog::Rejected);
    }
    if (expected) {
      EXPECT_EQ(box->text(), *expected);
    }
    QAbstractButton* b = box->button(button);
    if (b == nullptr) {
      ADD_FAILURE() << "the box has no such button: " << box->text().toStdString();
      return int(QDialog::Rejected);
    }
    QTest::mouseClick(b, Qt::LeftButton);
    return box->result();
  };
}

// An input query answered with `text` typed over the proposed one (nullopt: Cancel).
inline Answer Type(std::optional<QString> text) {
  return [text](QDialog& d) {
    auto* query = qobject_cast<QInputDialog*>(&d);
    if (query == nullptr) {
      ADD_FAILURE() << "expected an input query, got " << d.metaObject()->className();
      return int(QDialog::Rejected);
    }
    if (!text) {
      query->reject();
      return query->result();
    }
    auto* edit = query->findChild<QLineEdit*>();
    if (edit == nullptr) {
      ADD_FAILURE() << "the input query has no edit";
      return int(QDialog::Rejected);
    }
    edit->selectAll();
    QTest::keyClicks(edit, *text);
    QTest::keyClick(edit, Qt::Key_Return);
    return query->result();
  };
}

// A file or folder dialog answered with `path` (nullopt: Cancel).
inline Answer Choose(std::optional<std::string> path) {
  return [path](QDialog& d) {
    auto* dialog = qobject_cast<QFileDialog*>(&d);
    if (dialog == nullptr) {
      ADD_FAILURE() << "expected a file dialog, got " << d.metaObject()->className();
      return int(QDialog::Rejected);
    }
    if (!path) {
      dialog->reject();
      return dialog->result();
    }
    if (dialog->fileMode() == QFileDialog::Directory) {
      dialog->setDirectory(QString::fromStdString(*path));
    } else {
      dialog->selectFile(QString::fromStdString(*path));
    }
    static_cast<QDialog*>(dialog)->accept();  // the file dialog's own checks run
    return dialog->result();
  };
}

// Any dialog: `act` works on it with the real widgets, then the dialog's result is returned.
inline Answer Use(std::function<void(QDialog&)> act) {
  return [act](QDialog& d) {
    act(d);
    return d.result();
  };
}

// The Qt UI port with the dialogs answered from a queue. A dialog for which nothing is queued
// fails the test and is cancelled; answers left over fail it too (checked by the fixture). Web
// addresses are recorded, not opened.
class AnsweringUi : public gui::QtUi {
 public:
  void Queue(Answer answer) { answers_.push_back(std::move(answer)); }
  size_t Pending() const { return answers_.size(); }
  void DropPending() { answers_.clear(); }
  const std::vector<ShownDialog>& Shown() const { return shown_; }
  // The addresses the program asked the desktop to open (none is opened).
  const std::vector<std::string>& OpenedUrls() const { return urls_; }
  bool OpenUrl(const std::string& url) override {
    urls_.push_back(url);
    return true;
  }
  // Called (when set) while each dialog waits, before its answer.
  std::function<void(QDialog&)> onDialog;

 protected:
  int ExecDialog(QDialog& dialog) override {
    ShownDialog s;
    s.kind = dialog.metaObject()->className();
    s.title = dialog.windowTitle();
    s.busyCursor = QApplication::overrideCursor() != nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) s.text = box->text();
    if (auto* query = qobject_cast<QInputDialog*>(&dialog)) s.text = query->textValue();
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
      s.folder = files->directory().absolutePath();
      s.filters = files->nameFilters();
      s.defaultSuffix = files->defaultSuffix();
      const QStringList chosen = files->selectedFiles();
      s.text = chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).fileName();
    }
    shown_.push_back(s);
    dialog.show();
    if (onDialog) onDialog(dialog);
    if (answers_.empty()) {
      ADD_FAILURE() << "a dialog nobody expected: " << s.kind.toStdString() << " \""
                    << s.title.toStdString() << "\" " << s.text.toStdString();
      dialog.reject();
      return QDialog::Rejected;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    const int result = answer(dialog);
    dialog.hide();
    return result;
  }

 private:
  std::deque<Answer> answers_;
  std::vector<ShownDialog> shown_;
  std::vector<std::string> urls_;
};

// The program started as the window starts it, with its main window shown (offscreen).
class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() {
    ui.SetApplicationTitle("Agemill");
    gui::StartProgram(ui);
    tract = std::make_unique<app::Ttract1f>(ui);
    window = std::make_unique<gui::MainWindow>(*tract, ui);
    window->show();
    QApplication::processEvents();
  }
  ~WindowFixture() override {
    EXPECT_EQ(ui.Pending(), 0u) << "answers queued for dialogs that never came";
    window.reset();
    tract.reset();
    app::ProgramShutdown();
  }

  // The program folder (with trailing "/").
  std::string Folder() const { return dir.path() + "/"; }
  static std::string ShareFolder() { return std::string(AGEMILL_TEST_SHARE_DIR) + "/"; }

  template <typename T>
  T* Find(const char* name) const {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A click on the menu item `name` (the File, Tools, Options and Help menus).
  void Menu(const char* name) {
    QAction* action = Find<QAction>(name);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
  }
  // A click on the widget `name`: on its indicator for a check box or radio button, else in its
  // middle.
  void Click(const char* name) {
    auto* w = Find<QWidget>(name);
    ASSERT_NE(w, nullptr);
    const bool indicator = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
    QTest::mouseClick(w, Qt::LeftButton, {},
                      indicator ? QPoint(8, w->height() / 2) : w->rect().center());
  }
  QListView* List() const { return window->ListView(); }
  // The list's entries as shown.
  QStringList Entries() const {
    QStringList out;
    for (int r = 0; r < List()->model()->rowCount(); ++r) {
      out << List()->model()->index(r, 0).data().toString();
    }
    return out;
  }
  // Clicks entry `row` of the list with `modifiers` (Ctrl adds it to the selection).
  void ClickEntry(int row, Qt::KeyboardModifiers modifiers = {}) {
    QModelIndex index = List()->model()->index(row, 0);
    List()->scrollTo(index);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers,
                      List()->visualRect(index).center());
  }
  // A double-click on entry `row`: its first click selects the entry alone.
  void DoubleClickEntry(int row) {
    QModelIndex index = List()->model()->index(row, 0);
    List()->scrollTo(index);
    const QPoint at = List()->visualRect(index).center();
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
  }
  gui::ReportGridView* Grid(int number) const { return window->GridView(number); }
  // Cell (col, row) of grid `number` as the view shows it.
  QString Cell(int number, int col, int row) const {
    return Grid(number)->model()->index(row, col).data().toString();
  }
  // The grid that is visible (0 for none, -1 for more than one).
  int VisibleGrid() const {
    int visible = 0;
    for (int g = 1; g <= 3; ++g) {
      if (Grid(g)->isVisible()) visible = visible == 0 ? g : -1;
    }
    return visible;
  }

  // File > Create of the download of `areas` (written as <folder>/dl*.csv) into <folder>/`name`,
  // every dialog answered as a user answers it; returns the dataset's path.
  std::string CreateThroughWindow(const std::vector<apptest::FfArea>& areas,
                                  const std::string& name = "ax.dbf") {
    const std::string templ = dir.file("dl");
    apptest::WriteFactFinder(templ, areas);
    const std::string out = dir.file(name);
    ui.Queue(Type(QString::fromStdString(templ)));
    ui.Queue(Press(QMessageBox::Ok, QString::fromStdString("Folder/name template is: " + templ)));
    ui.Queue(Choose(out));
    ui.Queue(Press(QMessageBox::Ok, "done."));
    Menu("Load1");
    return out;
  }
  // File > Open of `path`.
  void OpenThroughWindow(const std::string& path) {
    ui.Queue(Choose(path));
    Menu("Open1");
  }

  testsupport::TempDir dir;
  apptest::ScopedEnv home_{"AGEMILL_HOME", dir.path()};
  apptest::ScopedEnv share_{"AGEMILL_SHARE", AGEMILL_TEST_SHARE_DIR};
  AnsweringUi ui;
  std::unique_ptr<app::Ttract1f> tract;
  std::unique_ptr<gui::MainWindow> window;
};

}  // namespace guitest
