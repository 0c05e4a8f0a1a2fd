/*
 * Binds the Options dialog's fields to the main window's in-memory settings. The constructor names
 * and labels every field, builds the File menu whose handlers capture this object, and then calls
 * FormCreate to copy the settings into the fields. FormShow loads the two ages, and their change
 * handlers clamp each value and store it at once. The other fields reach the settings only through
 * Save1Click, which also writes the settings file in the config folder. The dialog holds a
 * reference to the main window, so it must not outlive it; because the handlers capture this, a
 * copy would still call into the original, so copying is deleted.
 */
#include "app/options/options.h"

#include <algorithm>

#include "app/tract1/folders.h"

namespace app {

Toptionsf::Toptionsf(Ttract1f& main) : main_(main) {
  Edit1.Name = "Edit1";
  Edit1.Label = "Datasets Folder";
  Edit2.Name = "Edit2";
  Edit2.Label = "Output Folder";
  edit3.Name = "edit3";
  edit3.Label = "GeoList File";
  Button2.Name = "Button2";
  Button2.Caption = "Open";
  // The lambda captures this, so the button acts on this dialog object.
  Button2.OnClick = [this] { Button2Click(); };
  AdvLUEdit1.Name = "AdvLUEdit1";
  AdvLUEdit1.Label = "Find in List Default Value";
  AdvLUEdit1.Text = "14015003001903";
  edit4.Name = "edit4";
  edit4.Label = "GeoListQuery";
  edit4.Visible = false;
  edit6.Name = "edit6";
  edit6.Label = "Active Dataset Name";
  edit6.Visible = false;
  Database1.Name = "Database1";
  Database1.Label = "Active Primary Database";
  Database1.Items = {"Quernmark",
                     "Estimates & Projections",
                     "Census 2010 - Demographic Profiles",
                     "Census 2010 - Summary File 1",
                     "Census 2010 - Summary File 2",
                     "Census 2000 - Profiles",
                     "American Community Survey 2009 1Yr",
                     "American Community Survey 2009 5Yr",
                     "American Community Survey 2010 1Yr",
                     "American Community Survey 2010 5Yr"};
  Database1.Visible = false;
  griddisplay1.Name = "griddisplay1";
  griddisplay1.Label = "Grid Display Format";
  griddisplay1.Items = {"Spreadsheet", "Profile", "Table", "Custom"};
  griddisplay1.Visible = false;
  // Builds one menu item and moves the handler into it; an empty handler gives an item that only
  // carries a submenu.
  auto item = [](const char* name, const char* caption, TNotifyEvent onClick) {
    TMenuItem m;
    m.Name = name;
    m.Caption = caption;
    m.OnClick = std::move(onClick);
    return m;
  };
  // "&File" has no handler of its own; its three items carry the actions.
  TMenuItem file = item("File1", "&File", {});
  file.Items = {item("Save1", "&Save", [this] { Save1Click(); }),
                item("ResetDefaults1", "&Reset Defaults", [this] { ResetDefaults1Click(); }),
                item("Exit1", "&Exit", [this] { Exit1Click(); })};
  MainMenu1 = {file};
  // Runs last, so the fields already exist when the settings are copied into them.
  FormCreate();
}

void Toptionsf::FormCreate() {
  const TSettings& s = main_.settings;
  Edit1.Text = s.optfile1;
  Edit2.Text = s.optfile2;
  edit3.Text = s.optfile3;
  edit4.Text = s.opt4;
  edit6.Text = s.databasename;
  // The stored index is taken without a range check; Save1Click checks it before using it to name
  // a database.
  Database1.ItemIndex = s.database1;
  griddisplay1.ItemIndex = s.griddisplay1;
}

// The ages are read on every show, not in FormCreate, so loage and hiage stay 0 until the dialog
// is first shown.
void Toptionsf::FormShow() {
  loage = main_.settings.age1();
  hiage = main_.settings.age2();
}

void Toptionsf::loageChange(int value) {
  // Out-of-range input is pulled to the nearest limit: 150 gives 100, and -3 gives 0.
  loage = std::clamp(value, kMinAge, kMaxAge);
  main_.settings.SetAge1(loage);
}

void Toptionsf::hiageChange(int value) {
  hiage = std::clamp(value, kMinAge, kMaxAge);
  main_.settings.SetAge2(hiage);
}

void Toptionsf::Button2Click() {
  platform::ui::FileDialogRequest request;
  request.initialDir = main_.programFolder;
  request.title = "Open ...";
  request.fileName = "*.txt";
  request.filter = "txt files (*.txt)|*.txt|All files (*.*)|*.*";
  const std::optional<std::string> chosen = main_.Ui().OpenFileDialog(request);
  // A cancelled dialog leaves both the field and the setting unchanged.
  if (!chosen) return;
  // The path is kept as chosen: on this system letter case is part of a file's name, so a
  // lower-cased path would name another (missing) file.
  edit3.Text = *chosen;
  // Unlike the other text fields, the chosen file goes into the settings at once, without waiting
  // for Save.
  main_.settings.optfile3 = edit3.Text;
}

void Toptionsf::Save1Click() {
  TSettings& s = main_.settings;
  s.optfile1 = Edit1.Text;
  s.optfile2 = Edit2.Text;
  s.optfile3 = edit3.Text;
  s.opt4 = edit4.Text;
  s.databasename = edit6.Text;
  // loage and hiage are already within 0..100, because the change handlers clamp them.
  s.SetAge1(loage);
  s.SetAge2(hiage);
  s.database1 = Database1.ItemIndex;
  s.griddisplay1 = griddisplay1.ItemIndex;
  // If writing throws, the status line below is not updated, but the in-memory settings already
  // hold the new values.
  WriteSettingsFile(SettingsFileName(ConfigFolder()), s);
  // An index outside the list (a hand-edited file) names no database: the status line is kept.
  if (s.database1 >= 0 && s.database1 < static_cast<int>(Database1.Items.size())) {
    main_.SetStatusText(Database1.Items[static_cast<size_t>(s.database1)]);
  }
}

void Toptionsf::ResetDefaults1Click() {
  // Resets only the fields; of these, only databasename reaches the settings at once, and the ages
  // are not reset. Index 2 is "Census 2010 - Demographic Profiles", and grid index 1 is "Profile".
  Edit1.Text = "c:\\ax\\";
  Edit2.Text = "c:\\ax\\";
  edit3.Text = "c:\\ax\\geolist.txt";
  edit4.Text = "sumlev='040'";
  edit6.Text = "cn_2010_us_dpsf.dbf";
  main_.settings.databasename = edit6.Text;
  Database1.ItemIndex = 2;
  griddisplay1.ItemIndex = 1;
}

void Toptionsf::Exit1Click() {
  // The flag is set before the callback, so Closed() is already true when the front end reacts.
  // Without a callback, only the flag changes.
  closed_ = true;
  if (OnCloseRequest) OnCloseRequest();
}

}  // namespace app
