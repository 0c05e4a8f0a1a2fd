/*
 * Checks the engine's error reporting: the text for each code, and how the ErrorCheck and
 * RaiseErrors switches choose between recording, throwing, calling a hook or halting the process.
 * It also covers the message box and its 255-character cut, the exit status a halt leaves, and the
 * memory and code-page helpers. The tests set and read the shared Errors object's code, detail and
 * hook directly, and the death tests run the halting paths in a child process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/util/errors.h"
#include "tests/util/util_test_env.h"

namespace {

using morvane::Errors;
using utiltest::EngineTest;

// An empty subclass, so these tests get EngineTest's setup under their own suite name.
class ErrorsTest : public EngineTest {};

TEST_F(ErrorsTest, ErrorTextAcrossTheFamilies) {
  struct Case {
    uint16_t code;
    const char* text;
  };
  // Code 0 has no text, a code without its own message reads "Undefined error", and the samples
  // 1203, 1250 and 1299 all read "Network Error". Trailing blanks inside the parentheses are part
  // of the expected texts.
  const Case cases[] = {
      {0, ""},
      {2, "Error # 2 (File not found)"},
      {7, "Error # 7 (Undefined error)"},
      {18, "Error # 18 (Too many open files)"},
      {37, "Error # 37 (Undefined error)"},
      {101, "Error # 101 (Disk write error (probable cause: Disk Full).)"},
      {158, "Error # 158 (Disk sector not found)"},
      {209, "Error # 209 (Overlay file read error)"},
      {210, "Error # 210 (Not a dBASE data file)"},
      {215, "Error # 215 (No database in use)"},
      {227, "Error # 227 (Insufficient disk space )"},
      {228, "Error # 228 (Unbalanced Push/Pop operation )"},
      {232, "Error # 232 (Undefined error)"},
      {254, "Error # 254 (Morvane internal error)"},
      {266, "Error # 266 (Invalid size)"},
      {351, "Error # 351 (Error in expression)"},
      {352, "Error # 352 (Undefined error)"},
      {358, "Error # 358 (Error during evaluation)"},
      {362, "Error # 362 (Condition is not logical)"},
      {1003, "Error # 1003 (Invalid memo address)"},
      {1019,
       "Error # 1019 (Invalid memo operation: database not open or no memo field in database)"},
      {1103, "Error # 1103 (Invalid Operation )"},
      {1201, "Error # 1201 (File not locked)"},
      {1202,
       "Error # 1202 (Semaphore file error. Possible solutions: log into network or load "
       "SHARE.EXE before running Windows)"},
      {1203, "Error # 1203 (Network Error)"},
      {1250, "Error # 1250 (Network Error)"},
      {1299, "Error # 1299 (Network Error)"},
      {1300, "Error # 1300 (File format not supported)"},
      {1301, "Error # 1301 (Undefined error)"},
      {1401, "Error # 1401 (Undefined error)"},
      {65535, "Error # 65535 (Undefined error)"},
  };
  for (const Case& c : cases) EXPECT_EQ(morvane::ErrorText(c.code), c.text) << c.code;
}

TEST_F(ErrorsTest, WithErrorCheckOffAReportIsOnlyRecorded) {
  morvane::SetErrorCheck(false);
  morvane::ReportError(215, "No database in use [SKIP]");
  EXPECT_EQ(Errors.DbfError, 215);
  // ErrorReport joins the code's text and the detail with CR LF.
  EXPECT_EQ(morvane::ErrorReport(), "Error # 215 (No database in use)\r\nNo database in use [SKIP]");
  EXPECT_EQ(morvane::ErrorReport(), "");   // the detail has been taken
  EXPECT_EQ(Errors.DbfError, 215);         // the code stays until the next operation clears it
  EXPECT_EQ(Errors.ErrorDetail, "");
}

TEST_F(ErrorsTest, TakeErrorDetailClearsDetailAndLastCode) {
  morvane::SetErrorCheck(false);
  // TakeErrorDetail clears both the detail and LastErrorCode but leaves DbfError, so the failed
  // operation's code can still be read.
  morvane::ReportError(2, "gone [USE/OpenDbf]");
  EXPECT_EQ(Errors.LastErrorCode, 2);
  EXPECT_EQ(morvane::TakeErrorDetail(), "gone [USE/OpenDbf]");
  EXPECT_EQ(Errors.LastErrorCode, 0);
  EXPECT_EQ(morvane::TakeErrorDetail(), "");
  EXPECT_EQ(Errors.DbfError, 2);
}

TEST_F(ErrorsTest, SwitchesReturnTheirFormerValue) {
  // Read together, these show the fixture starts with ErrorCheck on and RaiseErrors off.
  EXPECT_TRUE(morvane::SetErrorCheck(false));
  EXPECT_FALSE(morvane::SetErrorCheck(true));
  EXPECT_FALSE(morvane::SetRaiseErrors(true));
  EXPECT_TRUE(morvane::SetRaiseErrors(false));
}

// ErrorCheck on with RaiseErrors on raises; any combination with ErrorCheck off only records.
TEST_F(ErrorsTest, SwitchCombinationsThatDoNotEndTheProcess) {
  struct Case {
    bool check;
    bool raise;
    bool throws;
  };
  // Check on with raise off is left out, because that combination halts the process; the death
  // tests below cover it.
  const Case cases[] = {{false, false, false}, {false, true, false}, {true, true, true}};
  for (const Case& c : cases) {
    morvane::EngineStartup();
    morvane::SetErrorCheck(c.check);
    morvane::SetRaiseErrors(c.raise);
    std::string message;
    try {
      morvane::ReportError(215, "No database in use [GOTOP]  WorkArea = 1");
    } catch (const morvane::EMorvaneError& e) {
      message = e.what();
    }
    // A throw is known only by a non-empty message, since only the catch fills it, and DbfError is
    // recorded in every case.
    EXPECT_EQ(!message.empty(), c.throws) << c.check << c.raise;
    EXPECT_EQ(Errors.DbfError, 215);
    if (c.throws) {
      // The same text the box would show; the detail has been taken.
      EXPECT_EQ(message, "Error # 215 (No database in use)\r\nNo database in use [GOTOP]  WorkArea = 1");
      EXPECT_EQ(Errors.ErrorDetail, "");
    } else {
      EXPECT_EQ(Errors.ErrorDetail, "No database in use [GOTOP]  WorkArea = 1");
    }
  }
}

TEST_F(ErrorsTest, EngineExceptionIsThePlatformException) {
  try {
    morvane::RaiseEngineError("Semaphore timeout");
    FAIL() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "Semaphore timeout");
    // The exception is an EMorvaneError that catches as platform::Exception, and, as checked
    // below, as std::runtime_error.
    EXPECT_NE(dynamic_cast<const morvane::EMorvaneError*>(&e), nullptr);
  }
  // RaiseEngineError raises whatever the switches say.
  morvane::SetErrorCheck(false);
  EXPECT_THROW(morvane::RaiseEngineError("x"), std::runtime_error);
}

// CountingHook records how often it runs and what LastErrorCode held at that moment.
int gHookCalls = 0;
uint16_t gHookSawLastCode = 0;
void CountingHook() {
  ++gHookCalls;
  gHookSawLastCode = Errors.LastErrorCode;
}

TEST_F(ErrorsTest, ErrorHookReplacesBoxAndException) {
  for (bool raise : {false, true}) {
    morvane::EngineStartup();
    gHookCalls = 0;
    Errors.ErrorHook = &CountingHook;
    morvane::SetRaiseErrors(raise);
    // With a hook set, nothing is thrown even when RaiseErrors is on, and the hook sees the new
    // code as LastErrorCode.
    EXPECT_NO_THROW(morvane::ReportError(220, "Invalid workarea selected = [Select(40)]"));
    EXPECT_EQ(gHookCalls, 1);
    EXPECT_EQ(gHookSawLastCode, 220);
    EXPECT_EQ(Errors.ErrorDetail, "Invalid workarea selected = [Select(40)]");  // left for the hook's owner
  }
  // The hook is called even when HandleError finds no error.
  Errors.DbfError = 0;
  morvane::HandleError();
  EXPECT_EQ(gHookCalls, 2);
}

TEST_F(ErrorsTest, HandleErrorWithoutErrorOrWhenHaltedDoesNothing) {
  Errors.DbfError = 0;
  EXPECT_NO_FATAL_FAILURE(morvane::HandleError());
  // Once Halted is set, ReportError still records the code but neither throws nor halts, even with
  // RaiseErrors on.
  Errors.Halted = true;
  morvane::SetRaiseErrors(true);
  EXPECT_NO_THROW(morvane::ReportError(215, "after the halt"));
  EXPECT_EQ(Errors.DbfError, 215);
}

std::vector<std::string> gBoxTexts;
std::vector<std::string> gBoxCaptions;
unsigned gBoxFlags = 0;
// Keeps each text and caption it is given and answers kIdOk, as a confirmed box would.
int RecordingBox(const std::string& text, const std::string& caption, unsigned flags) {
  gBoxTexts.push_back(text);
  gBoxCaptions.push_back(caption);
  gBoxFlags = flags;
  return morvane::kIdOk;
}

TEST_F(ErrorsTest, MessageBoxCutsTextAndCaptionTo255) {
  gBoxTexts.clear();
  gBoxCaptions.clear();
  const morvane::MessageBoxProc previous = morvane::SetEngineMessageBoxHook(&RecordingBox);
  EXPECT_EQ(morvane::EngineMessageBox(std::string(300, 'x'), std::string(256, 'c'), 0x30),
            morvane::kIdOk);
  EXPECT_EQ(morvane::EngineMessageBox("short", "Caption", 0), morvane::kIdOk);
  // The former hook is put back so later tests see the box they started with.
  morvane::SetEngineMessageBoxHook(previous);
  ASSERT_EQ(gBoxTexts.size(), 2u);
  EXPECT_EQ(gBoxTexts[0], std::string(255, 'x'));
  EXPECT_EQ(gBoxCaptions[0], std::string(255, 'c'));
  EXPECT_EQ(gBoxTexts[1], "short");
  EXPECT_EQ(gBoxCaptions[1], "Caption");
}

using ErrorsDeathTest = ErrorsTest;

// The default switches: the box (here on standard error), then the process ends with the code.
TEST_F(ErrorsDeathTest, DefaultSwitchesShowTheBoxAndEndTheProcess) {
  // The expected output is a regex, so parentheses and brackets are escaped. The caption "Program
  // halted." comes before the code's text and the detail.
  EXPECT_EXIT(morvane::ReportError(215, "No database in use [SKIP]  WorkArea = 3"),
              ::testing::ExitedWithCode(215),
              "Program halted.\nError # 215 \\(No database in use\\)\nNo database in use \\[SKIP\\]  "
              "WorkArea = 3");
  // Only the low 8 bits reach the shell: 258 leaves 2.
  EXPECT_EXIT(morvane::ReportError(258, ""), ::testing::ExitedWithCode(2), "Error # 258");
}

TEST_F(ErrorsDeathTest, CodeWithZeroLowByteDoesNotExitAsSuccess) {
  EXPECT_EXIT(morvane::ReportError(1280, "net"), ::testing::ExitedWithCode(255),
              "Error # 1280 \\(Network Error\\)");
  // A status whose low byte is 0 would read as success, so ExitStatusOf gives 255 instead. Both
  // 1280 and 512 exit with 255, while 1003 keeps its low byte, 235.
  EXPECT_EQ(morvane::ExitStatusOf(512), 255);
  EXPECT_EQ(morvane::ExitStatusOf(1003), 1003 & 0xFF);
}

int LengthReportingBox(const std::string& text, const std::string& caption, unsigned flags) {
  // Prints caption, flags and text length to standard error, where EXPECT_EXIT can match them.
  fprintf(stderr, "[%s] flags=%u length=%zu\n", caption.c_str(), flags, text.size());
  return morvane::kIdOk;
}

TEST_F(ErrorsDeathTest, HaltBoxGoesThroughTheHookCutTo255) {
  morvane::SetEngineMessageBoxHook(&LengthReportingBox);
  EXPECT_EXIT(morvane::ReportError(2, std::string(400, 'd')), ::testing::ExitedWithCode(2),
              "\\[Program halted.\\] flags=16 length=255");
  // EXPECT_EXIT runs the report in a child process, so the hook set above is still in place here
  // and must be cleared.
  morvane::SetEngineMessageBoxHook(nullptr);
}

TEST_F(ErrorsTest, FreeingNothingIsReported) {
  morvane::SetErrorCheck(false);
  void* p = nullptr;
  // Freeing a null pointer records error 9 rather than failing hard; with both switches on, the
  // same call throws.
  morvane::EngineFreeMem(p, 10);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Errors.DbfError, 9);
  EXPECT_EQ(morvane::ErrorReport(),
            "Error # 9 (Memory block address invalid)\r\nAttempt to free NIL pointer [FreeMem()]");

  morvane::SetErrorCheck(true);
  morvane::SetRaiseErrors(true);
  EXPECT_THROW(morvane::EngineFreeMem(p, 10), morvane::EMorvaneError);
}

TEST_F(ErrorsTest, MemoryBlocksAreZeroedAndReleased) {
  char* block = nullptr;
  // GetMem hands back 65,520 zeroed bytes, checked at both ends, and FreeMem writes null back
  // through the reference with no error. MaxAvail reports 2,147,483,647, the largest 32-bit signed
  // int.
  morvane::EngineGetMem(block, 65520);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[65519], 0);
  block[65519] = 'x';
  morvane::EngineFreeMem(block, 65520);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(Errors.DbfError, 0);
  EXPECT_EQ(morvane::MaxAvail(), 2147483647);
}

TEST_F(ErrorsTest, AnsiOemConversionKeepsLength) {
  // "Février" and "März" in Windows-1252 and in code page 437.
  const std::string ansi = "F\xE9vrier M\xE4rz";
  const std::string oem = "F\x82vrier M\x84rz";
  EXPECT_EQ(morvane::AnsiToOemText(ansi), oem);
  EXPECT_EQ(morvane::OemToAnsiText(oem), ansi);
  // The explicit length keeps the NUL byte in the string. The conversions map byte for byte, so
  // NUL, 0x80 and 0xFF all keep the size.
  const std::string odd = std::string("a\0\x80\xFF", 4);
  EXPECT_EQ(morvane::AnsiToOemText(odd).size(), odd.size());
  EXPECT_EQ(morvane::OemToAnsiText(odd).size(), odd.size());
}

}  // namespace
