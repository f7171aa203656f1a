/*
 * Tests TIniDocument, which keeps INI text line by line so that Text() returns the input unchanged
 * until a write touches it. It also tests the EncodeIniText and DecodeIniText escaping for stored
 * strings. Reading matches section and key names without case or surrounding blanks, and the first
 * section or key of a name wins. Writes rewrite only the line they change, put new keys after a
 * section's last key and new sections at the end, and refuse names or values that would not read
 * back. Load and Save are checked on real files: size limits, unreadable paths, replacement,
 * symbolic links and failures.
 */
#include "imaging/IniDocument.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fq {
namespace {

using test::FileText;
using test::WriteText;
using test::FilesIn;

using test::TempDir;

// The sample holds a key before any section and a duplicate key and duplicate section under other
// case. It also has a line without "=", a commented-out key, a header without its closing bracket
// and a line with an empty key.
const std::string kSample = "; settings\n"
                            "orphan=before any section\n"
                            "[Parameters]\n"
                            "  ScanDPI = 300  \n"
                            "Name=a=b\n"
                            "scandpi=999\n"
                            "no equals sign here\n"
                            "\n"
                            "[ calibration ]\n"
                            "Corner=75\n"
                            "; Angle=4\n"
                            "[PARAMETERS]\n"
                            "Late=1\n"
                            "[broken\n"
                            "=no key\n";

TEST(IniDocumentRead, SectionsAndKeysIgnoreCaseAndBlanksAndTheFirstOneCounts) {
  const TIniDocument ini = TIniDocument::Parse(kSample);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // "Late" is missing because only the first "Parameters" section is searched. "orphan" belongs to
  // no section and is not found under "", and "[broken" is no header.
  const std::vector<Case> cases{
      {"Parameters", "ScanDPI", "300"},    {"parameters", "SCANDPI", "300"}, // first of two, trimmed
      {"Parameters", "Name", "a=b"},       // split at the first "="
      {"Calibration", "Corner", "75"},     {"Calibration", "Angle", std::nullopt}, // commented out
      {"Parameters", "Late", std::nullopt}, // in a second section of the same name
      {"", "orphan", std::nullopt},        {"Missing", "Corner", std::nullopt},
      {"broken", "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.Value(c.section, c.key), c.value) << c.section << "/" << c.key;
  // Section names keep their first spelling, trimmed of blanks, and list each name once. Key names
  // likewise skip the duplicate "scandpi" and the line without "=".
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Parameters", "calibration"}));
  EXPECT_EQ(ini.KeyNames("parameters"), (std::vector<std::string>{"ScanDPI", "Name"}));
  EXPECT_EQ(ini.ReadString("Missing", "Key", "fallback"), "fallback");
}

TEST(IniDocumentRead, IntegersAndBooleansFallBackOnAnythingElse) {
  struct Case {
    std::string value;
    std::int32_t integer; // with default -7
    bool boolean;         // with default true
  };
  // Integers are decimal, with an optional sign and blanks around them. Hex, fractions, trailing
  // letters and anything beyond the 32-bit signed range fall back to -7. For booleans only "0"
  // reads false here; every other row is true, either as a nonzero integer or as the default.
  const std::vector<Case> cases{
      {"12", 12, true},          {"-5", -5, true},          {"+8", 8, true},
      {"0", 0, false},           {"  42  ", 42, true},      {"5", 5, true},
      {"12abc", -7, true},       {"", -7, true},            {"abc", -7, true},
      {"1.5", -7, true},         {"0x10", -7, true},        {"- 3", -7, true},
      {"2147483647", 2147483647, true}, {"-2147483648", -2147483647 - 1, true},
      {"2147483648", -7, true},  {"99999999999999999999", -7, true},
  };
  for (const Case& c : cases) {
    const TIniDocument ini = TIniDocument::Parse("[S]\nK=" + c.value + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", -7), c.integer) << "\"" << c.value << "\"";
    EXPECT_EQ(ini.ReadBool("S", "K", true), c.boolean) << "\"" << c.value << "\"";
  }
  // An empty document returns whatever default is given.
  const TIniDocument empty;
  EXPECT_EQ(empty.ReadInteger("S", "K", 80), 80);
  EXPECT_FALSE(empty.ReadBool("S", "K", false));
}

TEST(IniDocumentWrite, UntouchedTextComesBackByteForByte) {
  // BOM, CRLF, a missing final break, lone CR and mixed breaks are all kept, since nothing was
  // written.
  const std::vector<std::string> texts{kSample,
                                       "\xEF\xBB\xBF[A]\r\nk=v\r\n; c\r\n\r\n[B]\r\nx = y\r\n",
                                       "",
                                       "[A]\nno final break=1",
                                       "mixed\r\n[A]\nk=v\r\r\n\r\r\r[B]\rk=w\r"};
  for (const std::string& text : texts)
    EXPECT_EQ(TIniDocument::Parse(text).Text(), text);
}

TEST(IniDocumentWrite, LineWithoutBreakGetsOneWhenMoreFollows) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A last line without a break gets one before the new line is added, and a trailing lone CR
  // comes out as CRLF. In the third case the key goes after the header and before the comment,
  // using CRLF. In the fourth, the missing section is appended at the end.
  const std::vector<Case> cases{
      {"[A]\nk=v", "[A]\nk=v\nnew=1\n"},
      {"[A]\nk=v\r", "[A]\nk=v\r\nnew=1\n"},
      {"[A]\r\n; end", "[A]\r\nnew=1\r\n; end"},
      {"[B]\nk=v", "[B]\nk=v\n[A]\nnew=1\n"},
  };
  for (const Case& c : cases) {
    TIniDocument ini = TIniDocument::Parse(c.text);
    ini.WriteString("A", "new", "1");
    EXPECT_EQ(ini.Text(), c.expected);
    // Parsing the result must find the new key, which shows the added break really separates it
    // from the line before.
    EXPECT_EQ(TIniDocument::Parse(ini.Text()).Value("A", "new"), "1");
  }
}

TEST(IniDocumentWrite, ChangesTouchOnlyTheirOwnLines) {
  TIniDocument ini = TIniDocument::Parse(kSample);
  ini.WriteString("parameters", "SCANDPI", "600");   // the first occurrence, rewritten in place
  ini.WriteInteger("Calibration", "Angle", -12);     // new key after the section's last key
  ini.WriteBool("Options", "ClipEdges", true);       // new section at the end
  ini.WriteString("Options", "Empty", "");
  // The rewritten line loses its blanks but keeps the key's first spelling. The second "scandpi"
  // and every other untouched line stay as they were, and true is written as 1.
  EXPECT_EQ(ini.Text(), "; settings\n"
                        "orphan=before any section\n"
                        "[Parameters]\n"
                        "ScanDPI=600\n"
                        "Name=a=b\n"
                        "scandpi=999\n"
                        "no equals sign here\n"
                        "\n"
                        "[ calibration ]\n"
                        "Corner=75\n"
                        "Angle=-12\n"
                        "; Angle=4\n"
                        "[PARAMETERS]\n"
                        "Late=1\n"
                        "[broken\n"
                        "=no key\n"
                        "[Options]\n"
                        "ClipEdges=1\n"
                        "Empty=\n");
  // Reading the text back yields the written values, including the empty one as "" rather than
  // absent.
  const TIniDocument again = TIniDocument::Parse(ini.Text());
  EXPECT_EQ(again.ReadInteger("Parameters", "ScanDPI", 0), 600);
  EXPECT_EQ(again.ReadInteger("Calibration", "Angle", 0), -12);
  EXPECT_TRUE(again.ReadBool("Options", "ClipEdges", false));
  EXPECT_EQ(again.Value("Options", "Empty"), "");
}

TEST(IniDocumentWrite, KeepsTheLineBreaksOfTheFile) {
  // New lines take CRLF when the file uses it.
  TIniDocument ini = TIniDocument::Parse("[A]\r\nk=v\r\n");
  ini.WriteString("B", "x", "1");
  EXPECT_EQ(ini.Text(), "[A]\r\nk=v\r\n[B]\r\nx=1\r\n");
}

TEST(IniDocumentWrite, DeleteKeyRemovesOnlyTheFirstOccurrence) {
  // Key matching ignores case, so deleting "k" removes "k=1" and "K=2" becomes the value read.
  // DeleteKey returns false and changes nothing when the section or key is absent.
  TIniDocument ini = TIniDocument::Parse("[A]\nk=1\nK=2\nj=3\n");
  EXPECT_TRUE(ini.DeleteKey("a", "k"));
  EXPECT_EQ(ini.Value("A", "k"), "2");
  EXPECT_FALSE(ini.DeleteKey("A", "missing"));
  EXPECT_FALSE(ini.DeleteKey("Missing", "k"));
  EXPECT_EQ(ini.Text(), "[A]\nK=2\nj=3\n");
}

TEST(IniDocumentWrite, NamesAndValuesThatCouldNotBeReadBackAreRefused) {
  struct Case {
    std::string section, key, value;
  };
  // Refused are empty names, blanks at the ends and line breaks anywhere. So are "]" in a section,
  // and "=", a leading ";" or a leading "[" in a key, which would make the line read as something
  // else.
  const std::vector<Case> cases{
      {"", "k", "v"},     {"a]b", "k", "v"}, {" A", "k", "v"},   {"A\nB", "k", "v"},
      {"A", "", "v"},     {"A", "k=x", "v"}, {"A", "k ", "v"},   {"A", ";k", "v"},
      {"A", "[k", "v"},   {"A", "k\r", "v"}, {"A", "k", "v\nw"}, {"A", "k", "v\r"},
  };
  for (const Case& c : cases) {
    TIniDocument ini;
    // Each refusal throws before anything is written, so the document stays empty.
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), std::invalid_argument) << c.section << "/" << c.key;
    EXPECT_EQ(ini.Text(), "");
  }
}

TEST(IniDocumentFile, MissingFileIsEmptyAndTooLargeOrUnreadableIsAnError) {
  TempDir dir;
  // A missing file loads as an empty document, not an error.
  EXPECT_EQ(TIniDocument::Load(dir / "missing.ini").Text(), "");
  // The file is 4 + 100 + 1 = 105 bytes, so a limit of 64 fails and a limit of exactly 105 is
  // enough.
  WriteText(dir / "big.ini", "[A]\n" + std::string(100, 'x') + "\n");
  EXPECT_THROW((void)TIniDocument::Load(dir / "big.ini", 64), EFileError);
  EXPECT_EQ(TIniDocument::Load(dir / "big.ini", 105).Text().size(), 105u);
  // A folder cannot be read as a file.
  EXPECT_THROW((void)TIniDocument::Load(dir.Path()), EFileError);
}

TEST(IniDocumentFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto path = dir / "Fotoquill.ini";
  WriteText(path, "[Old]\nkey=1\n");
  ::chmod(path.c_str(), 0640);
  TIniDocument ini = TIniDocument::Load(path);
  ini.WriteString("New", "key", "2");
  ini.Save(path);
  EXPECT_EQ(FileText(path), "[Old]\nkey=1\n[New]\nkey=2\n");
  // Only the target remains, so any temporary file used for the replacement is gone.
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"Fotoquill.ini"});
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mode 0640 was set before loading, and Save must keep those permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A path with no existing file is created holding the document's text.
  ini.Save(dir / "fresh.ini");
  EXPECT_EQ(FileText(dir / "fresh.ini"), ini.Text());
}

// Save must write the file the link points to and keep the link itself, instead of replacing it by
// a plain file.
TEST(IniDocumentFile, SaveThroughALinkWritesTheFileItNames) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  WriteText(dir / "real/settings.ini", "[A]\nk=1\n");
  std::filesystem::create_symlink(dir / "real/settings.ini", dir / "link.ini");
  TIniDocument ini = TIniDocument::Load(dir / "link.ini");
  ini.WriteString("A", "k", "2");
  ini.Save(dir / "link.ini");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
  EXPECT_EQ(FileText(dir / "real/settings.ini"), "[A]\nk=2\n");
}

TEST(IniDocumentFile, FailedSaveThrowsAndLeavesEverythingAsItWas) {
  TempDir dir;
  TIniDocument ini = TIniDocument::Parse("[A]\nk=1\n");
  // The target is a folder: the rename over it fails after the temporary file was written.
  std::filesystem::create_directory(dir / "taken.ini");
  // The folder holds a file, so the failed save must leave both the folder and its content in
  // place.
  WriteText(dir / "taken.ini/inside", "x");
  EXPECT_THROW(ini.Save(dir / "taken.ini"), EFileError);
  // No temporary file is left beside the target.
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"taken.ini"});
  EXPECT_EQ(FileText(dir / "taken.ini/inside"), "x");
  // No folder to write into.
  EXPECT_THROW(ini.Save(dir / "missing/x.ini"), EFileError);
}

TEST(IniDocumentText, CodeUnitsFrom730AndStarsAndControlsAreEscaped) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // Code units from 730 up become "*n*" in decimal, and characters beyond U+FFFF become their two
  // UTF-16 code units. Stars, controls and blanks at the ends are escaped too, so that they
  // survive the file.
  const std::vector<Case> cases{
      {"C:/Photos", "C:/Photos"},
      {"caf\u00E9 \u02D9", "caf\u00E9 \u02D9"},    // 233 and 729 stay as they are
      {"\u02DA", "*730*"},                         // the first escaped code unit
      {"\u0416uk", "*1046*uk"},                    // the example of the file format
      {"Bo\u0151r", "Bo\u0151r"},                 // 337 is below 730
      {"\U0001F600", "*55357**56832*"},            // beyond U+FFFF: its two UTF-16 halves
      {"a*12*b", "a*42*12*42*b"},                  // stars are escaped too
      {"tab\there", "tab*9*here"},
      {"line\nbreak", "line*10*break"},
      {"\xFF\xC3", "\xFF\xC3"},                    // bytes that are no UTF-8 pass through
      {" /pics/a b ", "*32*/pics/a b*32*"},        // blanks at the ends would be trimmed on reading
      {" ", "*32*"},
  };
  // Each case checks both directions, so every encoding must decode to the exact original bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeIniText(c.text), c.encoded) << c.text;
    EXPECT_EQ(DecodeIniText(c.encoded), c.text) << c.encoded;
  }
}

TEST(IniDocumentText, DecodingKeepsMalformedEscapesAsTheyStand) {
  struct Case {
    std::string stored;
    std::string decoded;
  };
  // Decoding turns digits between stars into a character only when their value lies from 1 to
  // 65535, leading zeros allowed. Surrogate halves must form a complete pair; anything else stays
  // as written.
  const std::vector<Case> cases{
      {"*65*", "A"},                 // escapes of small codes are read, as they always were
      {"*000065*", "A"},             // six digits
      {"x*1046*y*337*", "x\u0416y\u0151"}, // an escape below 730 is read as well
      {"a*b", "a*b"},                {"trailing*", "trailing*"}, {"*12", "*12"},
      {"**", "**"},                  {"*1a*", "*1a*"},           {"*0*", "*0*"},
      {"*65536*", "*65536*"},        {"*1234567*", "*1234567*"}, {"* 65*", "* 65*"},
      {"**65*", "*A"},               // the first star starts nothing; the second does
      {"*55357*", "*55357*"},        // half a character
      {"*56832**55357*", "*56832**55357*"},
      {"*55357*x", "*55357*x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeIniText(c.stored), c.decoded) << c.stored;
}

TEST(IniDocumentText, EncodedTextSurvivesTheFile) {
  // Leading and trailing blanks and tabs, which reading trims, must come back after the value
  // passes through the document's text.
  const std::vector<std::string> texts{" /home/ann/pics /", "\tx\t", "a*12*b", "\u0416 \U0001F4F7", "l\nb"};
  for (const std::string& text : texts) {
    TIniDocument ini;
    ini.WriteString("Parameters", "OutputFolder", EncodeIniText(text));
    EXPECT_EQ(DecodeIniText(TIniDocument::Parse(ini.Text()).ReadString("Parameters", "OutputFolder", "")), text)
        << text;
  }
}

TEST(IniDocumentText, EveryTextSurvivesEncodingAndDecoding) {
  // The inputs include a NUL byte, stray UTF-8 fragments and stars next to escapes, all of which
  // must come back unchanged.
  const std::vector<std::string> texts{
      "", "*", "***", "*42*", "**65**", "/home/\u0416/\U0001F4F7 *1*/",
      std::string("nul\0byte", 8), "\xED\xA0\x80 lone surrogate bytes", "\xF0\x9F overlong \xC0\x80",
      "mixed \u02DA\u02D9*\t\r\n", "star after escape \u0416*",
  };
  for (const std::string& text : texts) {
    const std::string encoded = EncodeIniText(text);
    // An encoded value never holds CR or LF, so it always stays on one line of the file.
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(DecodeIniText(encoded), text) << text;
  }
}

} // namespace
} // namespace fq
