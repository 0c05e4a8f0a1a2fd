// The Options dialog's logic: the fields that carry the settings of section "Folders" through the
// dialog, its handlers (the "Open" button of the geography list file, Save, Reset Defaults, Exit,
// the two age spin edits whose changes take effect at once), and its size. It is the only writer
// of the settings file. A front end shows the fields and forwards the user's actions.
#pragma once

#include <string>
#include <vector>

#include "app/tract1/controls.h"
#include "app/tract1/tract1.h"

namespace app {

class Toptionsf {
 public:
  static constexpr const char* kCaption = "Options";
  static constexpr int kClientWidth = 680, kClientHeight = 319;
  static constexpr int kMinAge = 0, kMaxAge = 100;  // the spin edits' range, step 1

  // Creates the dialog for `main` and runs FormCreate (fields from the in-memory settings).
  explicit Toptionsf(Ttract1f& main);
  Toptionsf(const Toptionsf&) = delete;
  Toptionsf& operator=(const Toptionsf&) = delete;

  // --- shown fields ---
  TEdit Edit1;       // "Datasets Folder"
  TEdit Edit2;       // "Output Folder"
  TEdit edit3;       // "GeoList File", with the "Open" button Button2 beside it
  TButton Button2;   // "Open"
  int loage = 0;     // "Low Age"
  int hiage = 0;     // "High Age"
  TEdit AdvLUEdit1;  // "Find in List Default Value": shown only, neither stored nor used
  // --- held but not shown ---
  TEdit edit4;                // "GeoListQuery"
  TEdit edit6;                // "Active Dataset Name"
  TComboBox Database1;        // "Active Primary Database"
  TComboBox griddisplay1;     // "Grid Display Format"
  // The dialog's own menu "&File": "&Save", "&Reset Defaults", "&Exit".
  std::vector<TMenuItem> MainMenu1;

  // --- events ---
  void FormCreate();
  void FormShow();
  // A new value in "Low Age" / "High Age" (limited to 0..100): the setting changes at once.
  void loageChange(int value);
  void hiageChange(int value);
  void Button2Click();
  // Stores the dialog's values in the settings and writes the settings file; the main window's
  // status text then names the "Active Primary Database". Throws platform::Exception when the
  // file cannot be written (the in-memory settings keep the new values).
  void Save1Click();
  void ResetDefaults1Click();
  // Closes the dialog without writing (also the window's close button).
  void Exit1Click();
  bool Closed() const { return closed_; }
  // Set by the front end: closes the dialog's window.
  TNotifyEvent OnCloseRequest;

 private:
  Ttract1f& main_;
  bool closed_ = false;
};

}  // namespace app
