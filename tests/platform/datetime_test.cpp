// The platform's date-time values and their texts in the current short date format, and number
// texts in the current decimal separator.
#include <gtest/gtest.h>

#include "platform/formats/datetime.h"
#include "platform/formats/formats.h"

namespace fmt = platform::formats;

namespace {

// Each test changes the process-wide short date format and separators through Format, so TearDown
// restores them from the environment; otherwise later tests would parse and print with whatever
// picture the last case left behind.
class DateTimeTest : public ::testing::Test {
 protected:
  void TearDown() override { fmt::ResetFromEnvironment(); }
  // The thousands separator is set to whichever of '.' and ',' the decimal is not, so the two
  // never coincide: a decimal ',' gives a thousands '.'.
  static void Format(const std::string& picture, char separator, char decimal = '.') {
    fmt::SetShortDateFormat(picture);
    fmt::SetDateSeparator(separator);
    fmt::SetSeparators(decimal, decimal == '.' ? ',' : '.');
  }
};

// Day values count from 30 December 1899 as 0, so 1 January 1900 is 2 and 1 January of year 1 is
// -693593. The TimeStamp's Date field is that day value plus kDateDelta.
TEST_F(DateTimeTest, DaysAndTimeStamps) {
  struct Case {
    int y, m, d;
    double value;
  } cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2011, 1, 31, 40574}, {1, 1, 1, -693593},
               {2000, 2, 29, 36585}};
  for (const Case& c : cases) {
    // Starting v at -1 makes a success that never wrote v fail the value check.
    fmt::TDateTime v = -1;
    ASSERT_TRUE(fmt::TryEncodeDate(c.y, c.m, c.d, v)) << c.y;
    EXPECT_DOUBLE_EQ(v, c.value) << c.y;
    int y = 0, m = 0, d = 0;
    fmt::DecodeDate(v, y, m, d);
    // Folding year, month and day into one number such as 20110131 gives a single readable value
    // on failure.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    EXPECT_EQ(fmt::DateTimeToTimeStamp(v).Date, static_cast<int32_t>(c.value) + fmt::kDateDelta);
  }
  fmt::TDateTime v = 0;
  // 2001 is not a leap year, and year 0 lies before the first year encodable.
  EXPECT_FALSE(fmt::TryEncodeDate(2001, 2, 29, v));
  EXPECT_FALSE(fmt::TryEncodeDate(0, 1, 1, v));
  // The fraction .5 is noon, so the Time field holds half a day in milliseconds.
  const fmt::TimeStamp noon = fmt::DateTimeToTimeStamp(40574.5);
  EXPECT_EQ(noon.Time, fmt::kMSecsPerDay / 2);
  EXPECT_DOUBLE_EQ(fmt::TimeStampToDateTime(noon), 40574.5);
  EXPECT_DOUBLE_EQ(fmt::TimeStampToDateTime(fmt::MSecsToTimeStamp(fmt::TimeStampToMSecs(noon))), 40574.5);
}

// Fields are read in the picture's order. The typed text shows that leading zeros are optional,
// two- and four-digit years are both read, and surrounding blanks are ignored.
TEST_F(DateTimeTest, DateTextsFollowTheShortDateFormat) {
  struct Case {
    const char* picture;
    char separator;
    const char* text;       // of 31 January 2011
    const char* typed;      // another text read as that day
  } cases[] = {{"M/d/yyyy", '/', "1/31/2011", " 01/31/11 "},
               {"MM/dd/yy", '/', "01/31/11", "1/31/2011"},
               {"dd.MM.yy", '.', "31.01.11", "31.1.2011"},
               {"yy.MM.dd", '.', "11.01.31", "2011.1.31"},
               {"dd-MM-yyyy", '-', "31-01-2011", "31-1-11"}};
  fmt::TDateTime day = 0;
  ASSERT_TRUE(fmt::TryEncodeDate(2011, 1, 31, day));
  for (const Case& c : cases) {
    Format(c.picture, c.separator);
    EXPECT_EQ(fmt::DateToStr(day), c.text);
    EXPECT_DOUBLE_EQ(fmt::StrToDate(c.text), day) << c.text;
    EXPECT_DOUBLE_EQ(fmt::StrToDate(c.typed), day) << c.typed;
  }
  // Under MM/dd/yy, the cases fail for these reasons: 31 is no month, '-' is not the separator, a
  // fourth field is too many, and 30 February does not exist.
  Format("MM/dd/yy", '/');
  for (const char* bad : {"", "31/01/11", "1-31-11", "1/31/11/5", "x", "02/30/11"}) {
    fmt::TDateTime v = 0;
    EXPECT_FALSE(fmt::TryStrToDate(bad, v)) << bad;
  }
  try {
    fmt::StrToDate("13/45/99");
    FAIL() << "no error";
  } catch (const fmt::EConvertError& e) {
    EXPECT_STREQ(e.what(), "'13/45/99' is not a valid date");
  }
}

TEST_F(DateTimeTest, NumberTexts) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},           {1234.5, "1234.5"}, {-0.25, "-0.25"},      {0.0001, "0.0001"},
               {0.00001, "1E-5"},  {1e14, "100000000000000"}, {1e15, "1E15"}, {1.5e20, "1.5E20"},
               {0.1 + 0.2, "0.3"}, {2147483648.0, "2147483648"}};
  for (const Case& c : cases) EXPECT_EQ(fmt::FloatToStr(c.value), c.text) << c.value;
  // With ',' as decimal, '.' is the thousands separator, so "12.5" no longer reads as a number.
  Format("dd.MM.yyyy", '.', ',');
  EXPECT_EQ(fmt::FloatToStr(1234.5), "1234,5");
  double v = 0;
  EXPECT_TRUE(fmt::TryStrToFloat(" 12,5 ", v));
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_FALSE(fmt::TryStrToFloat("12.5", v));
  Format("M/d/yyyy", '/');
  for (const char* ok : {"-.5", "+3", "1e3", "0.25"}) EXPECT_TRUE(fmt::TryStrToFloat(ok, v)) << ok;
  for (const char* bad : {"", "1.2.3", "abc", "1,5"}) EXPECT_FALSE(fmt::TryStrToFloat(bad, v)) << bad;
  // The full int64 range is read, blanks trimmed; one past the maximum and fractions are refused.
  int64_t n = 0;
  EXPECT_TRUE(fmt::TryStrToInt64(" -9223372036854775808 ", n));
  EXPECT_EQ(n, INT64_MIN);
  EXPECT_FALSE(fmt::TryStrToInt64("9223372036854775808", n));
  EXPECT_FALSE(fmt::TryStrToInt64("12.5", n));
}

}  // namespace
