// The Options dialog and the About box as the user meets them from the main window's menu: their
// frames, fields and menu, the "Open" button, Reset Defaults and Save, an error while saving, and
// the About box's text and OK button.
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <filesystem>

#include "tests/gui/gui_fixture.h"

namespace {

namespace fs = std::filesystem;
using guitest::Choose;
using guitest::Press;
using guitest::Use;

// Fixture for the Options and About tests; its helpers wrap the pattern used throughout: queue the
// handler that will answer a dialog, then trigger the menu action that opens it.
class OptionsDialogTest : public guitest::WindowFixture {
 protected:
  // Opens Options > Set Options and lets `act` work on the dialog.
  void WithOptions(std::function<void(QDialog&)> act) {
    // The handler is queued before the menu is triggered because the dialog opens, and is
    // answered, inside the Menu call that follows.
    ui.Queue(Use(std::move(act)));
    Menu("Year1");
  }
  // Triggers the action `name` of the dialog's own menu.
  static void DialogMenu(QDialog& d, const char* name) {
    QAction* action = d.findChild<QAction*>(name);
    // ASSERT_NE in a void helper returns only from this helper, so a missing action skips the
    // trigger but the calling test goes on.
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }
  static bool CentredOnScreen(const QWidget& w) {
    // Both axes may be off by at most 4 pixels; with a screen centre of (960, 540), a centre of
    // (963, 537) passes and (965, 540) fails.
    const QRect screen = w.screen()->availableGeometry();
    return std::abs(w.geometry().center().x() - screen.center().x()) <= 4 &&
           std::abs(w.geometry().center().y() - screen.center().y()) <= 4;
  }
};

TEST_F(OptionsDialogTest, TheDialogsFrameMenuAndFields) {
  // The settings are set before the dialog opens, so the fields and spin boxes below must show
  // them.
  tract->settings.optfile1 = "/data/sets/";
  tract->settings.optfile3 = "/data/geolist.txt";
  tract->settings.SetAge1(5);
  tract->settings.SetAge2(17);
  WithOptions([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Options");
    // a fixed border around a 680 x 319 client area below the dialog's own menu bar
    auto* client = d.findChild<QWidget*>("ClientArea");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->size(), QSize(680, 319));
    auto* bar = d.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // QRect::bottom() is top + height - 1, so adding one means the client area starts on the row
    // just below the menu bar, with no gap.
    EXPECT_EQ(bar->geometry().bottom() + 1, client->geometry().top());
    EXPECT_EQ(d.width(), 680);
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_TRUE(CentredOnScreen(d));
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "&File");
    QStringList items;
    // The item texts are collected in menu order; each '&' marks the mnemonic letter.
    for (QAction* a : bar->actions()[0]->menu()->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"&Save", "&Reset Defaults", "&Exit"}));

    struct Field {
      const char* name;
      const char* label;
      QString text;
    } fields[] = {{"Edit1", "Datasets Folder", "/data/sets/"},
                  {"Edit2", "Output Folder", ""},
                  {"edit3", "GeoList File", "/data/geolist.txt"},
                  {"AdvLUEdit1", "Find in List Default Value", "14015003001903"}};
    for (const Field& f : fields) {
      auto* edit = d.findChild<QLineEdit*>(f.name);
      ASSERT_NE(edit, nullptr) << f.name;
      EXPECT_EQ(edit->text(), f.text) << f.name;
      EXPECT_TRUE(edit->isVisible()) << f.name;
      bool labelled = false;
      // Any one label passes if its buddy is this edit and its text matches; the loop does not
      // require exactly one such label.
      for (QLabel* l : d.findChildren<QLabel*>())
        labelled = labelled || (l->buddy() == edit && l->text() == f.label);
      EXPECT_TRUE(labelled) << f.name;
    }
    // the fields the dialog carries without showing them
    for (const char* hidden : {"edit4", "edit6", "Database1", "griddisplay1"}) {
      QWidget* w = d.findChild<QWidget*>(hidden);
      // A hidden field passes whether it does not exist at all or exists but is not visible.
      EXPECT_TRUE(w == nullptr || !w->isVisible()) << hidden;
    }
    // "Open" sits beside the GeoList File
    auto* open = d.findChild<QPushButton*>("Button2");
    auto* geo = d.findChild<QLineEdit*>("edit3");
    ASSERT_TRUE(open && geo);
    EXPECT_EQ(open->text(), "Open");
    // Open must lie wholly to the right of the GeoList edit and on the same centre line.
    EXPECT_GT(open->geometry().left(), geo->geometry().right());
    EXPECT_EQ(open->geometry().center().y(), geo->geometry().center().y());
    // the two ages: spin edits 0 to 100, step 1, showing the settings
    for (auto [name, value] : {std::pair{"loage", 5}, std::pair{"hiage", 17}}) {
      auto* spin = d.findChild<QSpinBox*>(name);
      ASSERT_NE(spin, nullptr) << name;
      EXPECT_EQ(spin->minimum(), 0);
      EXPECT_EQ(spin->maximum(), 100);
      EXPECT_EQ(spin->singleStep(), 1);
      EXPECT_EQ(spin->value(), value);
      spin->setFocus();
      // Ctrl+A selects the whole spin text, so the typed digits replace the old value instead of
      // being appended to it.
      QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(spin, "250");  // no more than 100
      EXPECT_LE(spin->value(), 100);
    }
    d.reject();
  });
  // Even after reject, the settings in memory must not hold an age above 100.
  EXPECT_LE(tract->settings.age1(), 100);
  EXPECT_LE(tract->settings.age2(), 100);
}

TEST_F(OptionsDialogTest, ResetDefaultsAndSaveWriteTheSettingsAndNameTheDatabase) {
  WithOptions([&](QDialog& d) {
    DialogMenu(d, "ResetDefaults1");
    EXPECT_EQ(d.findChild<QLineEdit*>("Edit1")->text(), "c:\\ax\\");
    EXPECT_EQ(d.findChild<QLineEdit*>("edit3")->text(), "c:\\ax\\geolist.txt");
    auto* low = d.findChild<QSpinBox*>("loage");
    low->setFocus();
    // Two Up steps from the reset value give the age1=2 expected in the file, so Reset Defaults
    // sets the low age to 0.
    QTest::keyClick(low, Qt::Key_Up);
    QTest::keyClick(low, Qt::Key_Up);
    DialogMenu(d, "Save1");
    EXPECT_TRUE(d.isVisible());  // Save keeps the dialog open
    DialogMenu(d, "Exit1");
  });
  EXPECT_EQ(Find<QLabel>("StatusText")->text(), "Census 2010 - Demographic Profiles");
  const std::string ini = testsupport::ReadFileText(Folder() + "agemill.ini");
  for (const char* line :
       {"optfile1=c:\\ax\\", "optfile3=c:\\ax\\geolist.txt", "opt4=sumlev='040'", "age1=2",
        "age2=0", "database1=2", "griddisplay1=1", "databasename=cn_2010_us_dpsf.dbf"}) {
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
  }
  EXPECT_EQ(tract->settings.age1(), 2);
}

TEST_F(OptionsDialogTest, TheOpenButtonChoosesTheGeographyListFileAtOnce) {
  // The file name has a space and an upper-case extension, and the chosen path must still come
  // back unchanged.
  const std::string list = dir.file("My Areas.TXT");
  testsupport::WriteFileText(list, "05001001\r\n####\r\n");
  // Two answers are queued in order: first the handler for the Options dialog, then the file
  // choice for the Open dialog that Button2 raises from inside it.
  ui.Queue(Use([&](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    EXPECT_EQ(d.findChild<QLineEdit*>("edit3")->text(), QString::fromStdString(list));
    DialogMenu(d, "Exit1");
  }));
  ui.Queue(Choose(list));
  Menu("Year1");
  // back() is the Open dialog, since it was shown after the Options dialog that raised it.
  const guitest::ShownDialog& open = ui.Shown().back();
  EXPECT_EQ(open.title, "Open ...");
  EXPECT_EQ(open.folder, QString::fromStdString(dir.path()));
  EXPECT_EQ(open.filters, (QStringList{"txt files (*.txt)", "All files (*.*)"}));
  // taken at once, also though the dialog was left with Exit
  EXPECT_EQ(tract->settings.optfile3, list);
  // Exit writes no settings file, even though the new path has already reached the settings in
  // memory.
  EXPECT_FALSE(fs::exists(Folder() + "agemill.ini"));
}

TEST_F(OptionsDialogTest, ASettingsFileThatCannotBeWrittenIsAnErrorBoxAndTheDialogStays) {
  // A directory at the file's path makes writing agemill.ini fail.
  fs::create_directory(Folder() + "agemill.ini");  // a folder where the file should be
  WithOptions([&](QDialog& d) {
    auto* low = d.findChild<QSpinBox*>("loage");
    low->setFocus();
    QTest::keyClick(low, Qt::Key_Up);
    // The Press is queued before Save so that the error box raised inside Save is answered.
    ui.Queue(Press());
    DialogMenu(d, "Save1");
    EXPECT_TRUE(d.isVisible());
    d.reject();
  });
  const guitest::ShownDialog& error = ui.Shown().back();
  EXPECT_EQ(error.kind, "QMessageBox");
  EXPECT_EQ(error.title, "Agemill");
  EXPECT_TRUE(error.text.contains("agemill.ini")) << error.text.toStdString();
  // With no settings file the low age starts at 0, and one Up step gives 1, kept in memory
  // although the file was not written.
  EXPECT_EQ(tract->settings.age1(), 1);  // the settings in memory keep the new value
}

TEST_F(OptionsDialogTest, TheAboutBoxShowsTheVersionAndOkClosesIt) {
  ui.Queue(Use([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "About Kestrelon Ambrevale");
    EXPECT_EQ(d.size(), QSize(369, 187));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_TRUE(CentredOnScreen(d));
    auto* text = d.findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "Kestrelon Ambrevale\n\nVersion: 1.1.1.8");
    EXPECT_TRUE(text->isReadOnly());
    auto* ok = d.findChild<QPushButton*>("Button1");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_GT(ok->mapTo(&d, QPoint(0, 0)).y(), text->geometry().bottom());  // below the text
    QTest::mouseClick(ok, Qt::LeftButton);
    // Clicking OK must accept the dialog, not just close it.
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }));
  Menu("About1");
  // The About box is the last entry in the log of shown dialogs.
  EXPECT_EQ(ui.Shown().back().title, "About Kestrelon Ambrevale");
}

}  // namespace
