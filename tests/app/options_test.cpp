// The Options dialog and the About box: fields filled from the settings, ages that take effect at
// once, Reset Defaults, Save writing the nine keys and keeping everything else of the file, and a
// settings file that cannot be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/about/about.h"
#include "app/options/options.h"
#include "tests/app/app_fixture.h"

namespace {

using testsupport::ReadFileText;
using testsupport::WriteFileText;

class OptionsTest : public apptest::AppTest {
 protected:
  OptionsTest() : w(ui) {}
  app::Ttract1f w;
};

TEST_F(OptionsTest, FieldsComeFromTheSettingsAndAgesTakeEffectAtOnce) {
  WriteFileText(dir.file("agemill.ini"),
                "[Folders]\noptfile1=/data/\noptfile2=/out/\noptfile3=/data/geo.txt\nopt4=q\n"
                "age1=5\nage2=17\ndatabasename=x.dbf\ndatabase1=3\ngriddisplay1=2\n");
  w.FormShow();
  app::Toptionsf o(w);
  EXPECT_EQ(app::Toptionsf::kClientWidth, 680);
  EXPECT_EQ(app::Toptionsf::kClientHeight, 319);
  EXPECT_EQ(o.Edit1.Text, "/data/");
  EXPECT_EQ(o.Edit2.Text, "/out/");
  EXPECT_EQ(o.edit3.Text, "/data/geo.txt");
  EXPECT_EQ(o.edit4.Text, "q");
  EXPECT_EQ(o.edit6.Text, "x.dbf");
  EXPECT_EQ(o.Database1.Text(), "Census 2010 - Summary File 1");
  EXPECT_EQ(o.griddisplay1.Text(), "Table");
  EXPECT_EQ(o.AdvLUEdit1.Text, "14015003001903");
  o.FormShow();
  EXPECT_EQ(o.loage, 5);
  EXPECT_EQ(o.hiage, 17);
  // an age change reaches the settings at once, also when the dialog is left with Exit
  o.loageChange(18);
  o.hiageChange(140);  // the spin edit stops at 100
  o.Exit1Click();
  EXPECT_TRUE(o.Closed());
  EXPECT_EQ(w.settings.age1(), 18);
  EXPECT_EQ(w.settings.age1Text(), "18");
  EXPECT_EQ(w.settings.age2(), 100);
  // ...but not the file
  EXPECT_THAT(ReadFileText(dir.file("agemill.ini")), ::testing::HasSubstr("age1=5"));
  // other edits are dropped by Exit
  app::Toptionsf again(w);
  EXPECT_EQ(again.Edit1.Text, "/data/");
}

TEST_F(OptionsTest, ResetDefaultsAndSaveWriteTheNineKeysKeepingTheRest) {
  WriteFileText(dir.file("agemill.ini"),
                "[Window]\nleft=10\n[Folders]\nDatabase1=7\nmine=kept\n");
  w.FormShow();
  w.settings.SetAge1(3);
  w.settings.SetAge2(9);
  app::Toptionsf o(w);
  o.FormShow();
  o.ResetDefaults1Click();
  EXPECT_EQ(w.settings.databasename, "cn_2010_us_dpsf.dbf");  // at once
  o.Save1Click();
  EXPECT_EQ(w.StatusText(), "Census 2010 - Demographic Profiles");
  const std::string ini = ReadFileText(dir.file("agemill.ini"));
  // A key already in the file keeps its place; the others follow in the order of writing.
  EXPECT_THAT(ini, ::testing::HasSubstr("[Folders]\ndatabase1=2\nmine=kept\n"));
  const char* keys[] = {"optfile1=c:\\ax\\", "optfile2=c:\\ax\\", "optfile3=c:\\ax\\geolist.txt",
                        "opt4=sumlev='040'", "age1=3", "age2=9", "griddisplay1=1",
                        "databasename=cn_2010_us_dpsf.dbf"};
  size_t at = 0;
  for (const char* key : keys) {
    const size_t found = ini.find(key, at);
    EXPECT_NE(found, std::string::npos) << key << " in order in\n" << ini;
    if (found != std::string::npos) at = found;
  }
  EXPECT_THAT(ini, ::testing::HasSubstr("[Window]"));
  EXPECT_THAT(ini, ::testing::HasSubstr("left=10"));
  EXPECT_THAT(ini, ::testing::HasSubstr("mine=kept"));
  EXPECT_THAT(ini, ::testing::Not(::testing::HasSubstr("Database1=7")));
}

TEST_F(OptionsTest, TheOpenButtonChoosesTheGeographyListFile) {
  w.FormShow();
  app::Toptionsf o(w);
  ui.QueueOpenFile(dir.file("Lists/GeoList.TXT"));
  o.Button2Click();
  const auto& request = ui.FileDialogs().back().request;
  EXPECT_EQ(request.title, "Open ...");
  EXPECT_EQ(request.fileName, "*.txt");
  EXPECT_EQ(request.filter, "txt files (*.txt)|*.txt|All files (*.*)|*.*");
  EXPECT_EQ(request.initialDir, Folder());
  // kept as chosen (letter case names a file here), and in the settings before any Save
  EXPECT_EQ(o.edit3.Text, dir.file("Lists/GeoList.TXT"));
  EXPECT_EQ(w.settings.optfile3, dir.file("Lists/GeoList.TXT"));
  ui.QueueOpenFile(std::nullopt);
  o.Button2Click();
  EXPECT_EQ(w.settings.optfile3, dir.file("Lists/GeoList.TXT"));
}

TEST_F(OptionsTest, ASettingsFileThatCannotBeWrittenIsAnErrorAndTheSettingsStay) {
  // A folder where the file should be: no permission bits stop the write (tests may run as
  // root), yet the write fails as a read-only file would.
  mkdir(dir.file("agemill.ini").c_str(), 0700);
  w.FormShow();
  app::Toptionsf o(w);
  o.Edit1.Text = "/new/";
  EXPECT_THROW(o.Save1Click(), platform::Exception);
  EXPECT_EQ(w.settings.optfile1, "/new/");
}

TEST_F(OptionsTest, HandEditedAgesOutsideTheRangeAreLimited) {
  WriteFileText(dir.file("agemill.ini"), "[Folders]\nage1=-4\nage2=250\n");
  w.FormShow();
  EXPECT_EQ(w.settings.age1(), 0);
  EXPECT_EQ(w.settings.age2(), 100);
}

TEST(AboutBox, ShowsTheProductLineAndTheFileVersion) {
  app::TAboutf about;
  EXPECT_STREQ(app::TAboutf::kCaption, "About Kestrelon Ambrevale");
  EXPECT_EQ(app::TAboutf::kClientWidth, 369);
  EXPECT_EQ(app::TAboutf::kClientHeight, 187);
  EXPECT_EQ(about.Lines, (std::vector<std::string>{"Kestrelon Ambrevale", "", "Version: 1.1.1.8"}));
  about.Button1Click();
  EXPECT_TRUE(about.Closed());
}

}  // namespace
