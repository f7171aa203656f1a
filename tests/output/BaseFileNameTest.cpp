/*
 * Tests how an output base name is built and kept. PadDigits fits a counter's digits to a width,
 * and GetBaseFileName joins the trimmed text, the padded counter and ".jpg". LoadBaseNameSettings
 * and SaveBaseNameSettings carry the text, counter and width through Fotoquill_BaseName.ini in a
 * settings folder. AdvanceBaseCounter ties these together: it moves the counter on once per image,
 * guarded by a flag the caller holds, and saves it so the next load sees the new value. Each test
 * works in its own TempDir, so files written in one test never reach another.
 */
#include "output/BaseFileName.h"

#include "imaging/ImageErrors.h"
#include "imaging/IniDocument.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::FileText;
using test::WriteText;

using test::TempDir;

// A width below the digit count keeps the leading digits, so 123456 at width 5 gives 12345 rather
// than 23456. A width of zero or below gives an empty string, and an empty input at width 3 is all
// zeros.
TEST(BaseFileName, PadDigitsFillsWithZerosOrKeepsTheFirstDigits) {
  struct Case {
    const char* digits;
    std::int32_t n;
    const char* padded;
  };
  const std::vector<Case> cases{{"17", 5, "00017"},       {"123456", 5, "12345"}, {"123456", 9, "000123456"},
                                {"12345", 5, "12345"},    {"", 3, "000"},         {"7", 1, "7"},
                                {"12", 0, ""},            {"12", -3, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(PadDigits(c.digits, c.n), c.padded) << c.digits << " to " << c.n;
}

TEST(BaseFileName, BaseNameIsTrimmedTextPaddedCounterAndJpg) {
  struct Case {
    TBaseNameSettings settings;
    std::string name;
  };
  // Settings are given as text, counter and width: {"FQ", 17, 5} pads 17 to 00017 and gives
  // FQ00017.jpg. Whitespace around the text is trimmed, tabs and newlines included, and a
  // non-ASCII letter passes through as it is.
  const std::vector<Case> cases{
      {{"FQ", 17, 5}, "FQ00017.jpg"},
      {{"FQ", 123456, 5}, "FQ12345.jpg"},
      {{"FQ", 123456, 9}, "FQ000123456.jpg"},
      {{" \tHoliday \n", 3, 3}, "Holiday003.jpg"},
      {{"", 1, 3}, "001.jpg"},
      {{"\u0416", 42, 4}, "\u0416" "0042.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetBaseFileName(c.settings), c.name) << c.settings.nameBase;
}

TEST(BaseFileName, HugeDigitCountIsCappedInsteadOfFillingMemory) {
  // A width of the largest int32 would ask for about two billion zeros. The expected name shows
  // the padded part held to kMaxBaseValueSize characters, with the two digits of 17 at its end.
  const std::string name = GetBaseFileName({"FQ", 17, std::numeric_limits<std::int32_t>::max()});
  EXPECT_EQ(name, "FQ" + std::string(kMaxBaseValueSize - 2, '0') + "17.jpg");
}

TEST(BaseFileNameSettings, MissingFileOrKeysGiveTheDefaults) {
  TempDir settings;
  // An empty folder and a folder that does not exist both give text FQ, counter 1 and width 5, so
  // loading never needs the file.
  EXPECT_EQ(LoadBaseNameSettings(settings.Path()), (TBaseNameSettings{"FQ", 1, 5}));
  EXPECT_EQ(LoadBaseNameSettings(settings / "no-such-folder"), (TBaseNameSettings{"FQ", 1, 5}));

  struct Case {
    std::string text;
    TBaseNameSettings expected;
  };
  // Each case replaces the file. A NextValue that is not a number falls back to 1 while the other
  // keys still apply. Section and key names match whatever their case. *1046* in NameBase is read
  // as one escaped character, and keys in another section are ignored.
  const std::vector<Case> cases{
      {"[Parameters]\nNextValue=17\n", {"FQ", 17, 5}},
      {"[Parameters]\nNameBase=Scan\nNextValue=seventeen\nValueSize=7\n", {"Scan", 1, 7}},
      {"[parameters]\nnamebase=*1046*uk\n", {"\u0416uk", 1, 5}},
      {"[Other]\nNameBase=X\n", {"FQ", 1, 5}},
  };
  for (const Case& c : cases) {
    WriteText(settings / "Fotoquill_BaseName.ini", c.text);
    EXPECT_EQ(LoadBaseNameSettings(settings.Path()), c.expected) << c.text;
  }
}

TEST(BaseFileNameSettings, SaveWritesTheThreeKeysAndKeepsTheRest) {
  TempDir settings;
  // The file holds an unknown key in [Parameters] and a second section. After the save, NextValue
  // is changed in place, the unknown key stays, the two missing keys are appended at the end of
  // [Parameters], and [Later] is untouched.
  WriteText(settings / "Fotoquill_BaseName.ini", "[Parameters]\nNextValue=3\nFuture=yes\n[Later]\nA=1\n");
  SaveBaseNameSettings({"FQ", 17, 5}, settings.Path());
  EXPECT_EQ(FileText(settings / "Fotoquill_BaseName.ini"),
            "[Parameters]\nNextValue=17\nFuture=yes\nNameBase=FQ\nValueSize=5\n[Later]\nA=1\n");
}

TEST(BaseFileNameSettings, TextSurvivesSaveAndLoad) {
  TempDir settings;
  // A star between digits was read back as an escaped character; it is escaped itself now.
  const std::vector<std::string> bases{"FQ", "\u0416\u0443\u043A", "Caf\u00E9 \U0001F4F7", "A*12*B", "x*"};
  // Saving into new-folder creates it. Each base must load back equal, including multi-byte text,
  // a character beyond U+FFFF and bases with stars.
  for (const std::string& base : bases) {
    const TBaseNameSettings saved{base, 123, 6};
    SaveBaseNameSettings(saved, settings / "new-folder");
    EXPECT_EQ(LoadBaseNameSettings(settings / "new-folder"), saved) << base;
  }
  // The last base saved is x*, so the file holds its star escaped as *42*, which a load turns back
  // into the star.
  EXPECT_EQ(TIniDocument::Load(settings / "new-folder/Fotoquill_BaseName.ini").Value("Parameters", "NameBase"),
            "x*42*");
}

TEST(BaseFileNameSettings, UnwritableFolderIsAnError) {
  TempDir settings;
  WriteText(settings / "file", "x");
  // A path that is a plain file, or lies below one, cannot serve as the settings folder, so the
  // save throws EFileError instead of writing.
  EXPECT_THROW(SaveBaseNameSettings({}, settings / "file"), EFileError);
  EXPECT_THROW(SaveBaseNameSettings({}, settings / "file/below"), EFileError);
}

TEST(BaseFileNameCounter, MovesOnOncePerImageAndSaves) {
  struct Case {
    std::int32_t next;
    bool advanced;
    std::int32_t expected;
    bool saved;
  };
  // advanced is the per-image flag. When it is false, the counter goes up by one, the flag is set
  // and the file is saved; when it is true, nothing changes and no file appears. At the int32
  // maximum the counter wraps to 1.
  const std::vector<Case> cases{
      {17, false, 18, true},
      {17, true, 17, false},                                    // this image already moved it
      {std::numeric_limits<std::int32_t>::max(), false, 1, true}, // starts over rather than going negative
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.next) + (c.advanced ? " advanced" : ""));
    // A fresh TempDir per case means the existence check sees only this case's file.
    TempDir settings;
    TBaseNameSettings base{"FQ", c.next, 5};
    bool advanced = c.advanced;
    AdvanceBaseCounter(base, advanced, settings.Path());
    EXPECT_EQ(base.nextValue, c.expected);
    EXPECT_TRUE(advanced);
    EXPECT_EQ(std::filesystem::exists(settings / "Fotoquill_BaseName.ini"), c.saved);
    if (c.saved) {
      EXPECT_EQ(LoadBaseNameSettings(settings.Path()).nextValue, c.expected);
    }
  }
}

TEST(BaseFileNameCounter, SecondCallForTheSameImageDoesNothing) {
  TempDir settings;
  TBaseNameSettings base{"FQ", 17, 5};
  bool advanced = false;
  AdvanceBaseCounter(base, advanced, settings.Path());
  // The second call finds the flag already set and leaves the counter at 18, so the name stays
  // FQ00018.jpg.
  AdvanceBaseCounter(base, advanced, settings.Path());
  EXPECT_EQ(base.nextValue, 18);
  EXPECT_EQ(GetBaseFileName(base), "FQ00018.jpg");
  advanced = false; // the next image
  AdvanceBaseCounter(base, advanced, settings.Path());
  // Once the flag is cleared for a new image, the counter moves to 19 and the saved file holds the
  // new value.
  EXPECT_EQ(LoadBaseNameSettings(settings.Path()).nextValue, 19);
}

} // namespace
} // namespace fq
