/*
 * Tests the main settings file Fotoquill.ini. LoadSettings reads a TSettings from a folder and
 * falls back to defaults, taking OutputFolder from the pictures folder the caller passes.
 * SaveSettings writes the settings back while keeping whatever the file holds that it does not
 * own. Fields() maps each section and key to a getter on TSettings, so any key can be read by name
 * and compared as a TValue against the defaults and case tables. Recent files live in a section of
 * their own, kept ordered, without repeats and at most ten long by AddRecentFile and
 * RemoveRecentFile.
 */
#include "output/Settings.h"

#include "imaging/ImageErrors.h"
#include "imaging/IniDocument.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace fq {
namespace {

using test::FileText;
using test::WriteText;

using test::TempDir;

// Splits text at newlines and drops the newline from each line. A final newline adds no empty
// line, because getline stops at the end of input.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The user's pictures folder as the caller passes it in.
const std::string kPicturesFolder = "/home/someone/Pictures/";

using TValue = std::variant<std::int32_t, bool, long double, std::string>;

// Ties a key to its section and to a getter returning the member as a TValue. The getter's variant
// alternative must match the expected value's type for EXPECT_EQ to compare equal.
struct TField {
  const char* section;
  const char* key;
  std::function<TValue(const TSettings&)> get;
};

// Every key of the file, with the member it lands in.
const std::vector<TField>& Fields() {
  // Built once, on the first call. Several keys land in calibration rather than directly in
  // TSettings, and some file keys differ from their member names, such as ClipEdges, which is read
  // from ignoreEdges.
  static const std::vector<TField> fields{
      {"Parameters", "ScanDPI", [](const TSettings& s) -> TValue { return s.ScanDPI; }},
      {"Parameters", "DefaultScanner", [](const TSettings& s) -> TValue { return s.DefaultScanner; }},
      {"Parameters", "OutputFolder", [](const TSettings& s) -> TValue { return s.OutputFolder; }},
      {"Parameters", "ShowHintsOnStartup", [](const TSettings& s) -> TValue { return s.ShowHintsOnStartup; }},
      {"Parameters", "ShowHints", [](const TSettings& s) -> TValue { return s.ShowHints; }},
      {"Parameters", "AutoSplit", [](const TSettings& s) -> TValue { return s.calibration.autoSplit; }},
      {"Parameters", "ExpertMode", [](const TSettings& s) -> TValue { return s.ExpertMode; }},
      {"Parameters", "ProcessCount", [](const TSettings& s) -> TValue { return s.ProcessCount; }},
      {"Parameters", "ShrinkExpandRatio", [](const TSettings& s) -> TValue { return s.ShrinkExpandRatio; }},
      {"Parameters", "FileFormat", [](const TSettings& s) -> TValue { return s.FileFormat; }},
      {"Calibration", "Corner", [](const TSettings& s) -> TValue { return s.calibration.cornerThreshold; }},
      {"Calibration", "NoCorner", [](const TSettings& s) -> TValue { return s.calibration.noCornerThreshold; }},
      {"Calibration", "Angle", [](const TSettings& s) -> TValue { return s.calibration.angleThreshold; }},
      {"Calibration", "AutoExpand", [](const TSettings& s) -> TValue { return s.calibration.autoExpand; }},
      {"Calibration", "JPGQuality", [](const TSettings& s) -> TValue { return s.JPGQuality; }},
      {"Options", "InfoPopup", [](const TSettings& s) -> TValue { return s.InfoPopup; }},
      {"Options", "ShowNumber", [](const TSettings& s) -> TValue { return s.ShowNumber; }},
      {"Options", "RecommendVideos", [](const TSettings& s) -> TValue { return s.RecommendVideos; }},
      {"Options", "SplitLock", [](const TSettings& s) -> TValue { return s.SplitLock; }},
      {"Options", "PresPanelShown", [](const TSettings& s) -> TValue { return s.PresPanelShown; }},
      {"Options", "ClipEdges", [](const TSettings& s) -> TValue { return s.calibration.ignoreEdges; }},
      {"Options", "RefineEdges", [](const TSettings& s) -> TValue { return s.RefineEdges; }},
      {"Options", "TrimBorders", [](const TSettings& s) -> TValue { return s.TrimBorders; }},
      {"Feedback", "FeedbackEndpoint", [](const TSettings& s) -> TValue { return s.FeedbackEndpoint; }},
  };
  return fields;
}

// Searches by key alone, across all sections. An unknown key throws std::invalid_argument, so a
// misspelt key fails the test instead of reading the wrong field.
const TField& FieldOf(const std::string& key) {
  for (const TField& field : Fields())
    if (key == field.key)
      return field;
  throw std::invalid_argument("no such key " + key);
}

// Streams whichever alternative the variant holds; it is used only in failure messages.
std::string Show(const TValue& value) {
  std::ostringstream out;
  std::visit([&out](const auto& v) { out << v; }, value);
  return out.str();
}

// The defaults of the program's key table.
std::vector<std::pair<std::string, TValue>> DefaultValues() {
  // Percent keys are held as fractions: Corner 75 in the file is expected here as 75.0L / 100, a
  // long double.
  return {{"ScanDPI", std::int32_t{-1}},
          {"DefaultScanner", std::string()},
          {"OutputFolder", kPicturesFolder},
          {"ShowHintsOnStartup", true},
          {"ShowHints", true},
          {"AutoSplit", true},
          {"ExpertMode", false},
          {"ProcessCount", std::int32_t{0}},
          {"ShrinkExpandRatio", std::int32_t{10}},
          {"FileFormat", std::int32_t{0}},
          {"Corner", 75.0L / 100},
          {"NoCorner", 35.0L / 100},
          {"Angle", std::int32_t{8}},
          {"AutoExpand", 50.0L / 100},
          {"JPGQuality", std::int32_t{80}},
          {"InfoPopup", true},
          {"ShowNumber", false},
          {"RecommendVideos", true},
          {"SplitLock", false},
          {"PresPanelShown", false},
          {"ClipEdges", false},
          {"RefineEdges", true},
          {"TrimBorders", false},
          {"FeedbackEndpoint", std::string("https://fotoquill.example.org/feedback.php")}};
}

TEST(Settings, FreshFolderGivesEveryDefault) {
  TempDir folder;
  const auto defaults = DefaultValues();
  // Checks only that the two tables have equal counts, so a key added to Fields needs a default
  // here too.
  ASSERT_EQ(defaults.size(), Fields().size());
  // An existing empty folder and one not made yet must both give every default.
  for (const auto& where : {folder.Path(), folder / "not-made-yet"}) {
    const TSettings settings = LoadSettings(where, kPicturesFolder);
    for (const auto& [key, value] : defaults)
      EXPECT_EQ(FieldOf(key).get(settings), value) << key << " is " << Show(FieldOf(key).get(settings));
  }
  // Reading defaults creates no file.
  EXPECT_FALSE(std::filesystem::exists(folder / "Fotoquill.ini"));
}

TEST(Settings, EveryKeyReadsAndWritesBack) {
  struct Case {
    std::string key;
    std::string inFile;   // the value in the file before loading
    TValue read;          // what LoadSettings makes of it
    std::string written;  // what SaveSettings writes back
  };
  const std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
  // Integers accept surrounding spaces and a plus sign; abc, 2147483648, 2.5 and 99999999999 fall
  // back to the key's default. Booleans read 0 as false and any other number as true; true reads
  // as true, but yes gives the default false, and all are written as 0 or 1. Percents drop any
  // fraction, so 75.5 reads as 0.75, and they are not clamped, so 140 gives 1.4.
  const std::vector<Case> cases{
      {"ScanDPI", "300", std::int32_t{300}, "300"},
      {"ScanDPI", " 600 ", std::int32_t{600}, "600"},
      {"ScanDPI", "+150", std::int32_t{150}, "150"},
      {"ScanDPI", "abc", std::int32_t{-1}, "-1"},
      {"ScanDPI", "2147483647", int32Max, "2147483647"},
      {"ScanDPI", "2147483648", std::int32_t{-1}, "-1"},
      {"DefaultScanner", "test:0", std::string("test:0"), "test:0"},
      {"DefaultScanner", "", std::string(), ""},
      {"OutputFolder", "/data/scans/", std::string("/data/scans/"), "/data/scans/"},
      {"OutputFolder", "/data/scans", std::string("/data/scans/"), "/data/scans/"},
      {"OutputFolder", "", std::string(), ""},
      {"OutputFolder", "/d/*1060**1086**1090**1086*", std::string("/d/\u0424\u043E\u0442\u043E/"),
       "/d/*1060**1086**1090**1086*/"},
      // A "*" that starts no escape stays a "*"; written back, it is escaped itself.
      {"OutputFolder", "/d/*12x*b/", std::string("/d/*12x*b/"), "/d/*42*12x*42*b/"},
      {"ShowHintsOnStartup", "0", false, "0"},
      {"ShowHints", "0", false, "0"},
      {"AutoSplit", "0", false, "0"},
      {"AutoSplit", "true", true, "1"},
      {"ExpertMode", "1", true, "1"},
      {"ExpertMode", "-1", true, "1"},
      {"ProcessCount", "12345", std::int32_t{12345}, "12345"},
      {"ProcessCount", "99999999999", std::int32_t{0}, "0"},
      {"ShrinkExpandRatio", "25", std::int32_t{25}, "25"},
      {"ShrinkExpandRatio", "2.5", std::int32_t{10}, "10"},
      {"FileFormat", "2", std::int32_t{2}, "2"},
      {"FileFormat", "7", std::int32_t{7}, "7"}, // kept as it stands; the reader maps it to JPEG
      {"Corner", "75", 75.0L / 100, "75"},
      {"Corner", "60", 60.0L / 100, "60"},
      {"Corner", "75.5", 75.0L / 100, "75"},
      {"Corner", "140", 140.0L / 100, "140"},
      {"NoCorner", "35", 35.0L / 100, "35"},
      {"NoCorner", "1", 1.0L / 100, "1"},
      {"Angle", "12", std::int32_t{12}, "12"},
      {"Angle", "", std::int32_t{8}, "8"},
      {"Angle", "-4", std::int32_t{-4}, "-4"},
      {"AutoExpand", "50", 50.0L / 100, "50"},
      {"AutoExpand", "0", 0.0L, "0"},
      {"AutoExpand", "-3", -3.0L / 100, "-3"},
      {"AutoExpand", "2147483647", 2147483647.0L / 100, "2147483647"},
      {"JPGQuality", "95", std::int32_t{95}, "95"},
      {"JPGQuality", "150", std::int32_t{150}, "150"},
      {"JPGQuality", "high", std::int32_t{80}, "80"},
      {"InfoPopup", "0", false, "0"},
      {"ShowNumber", "5", true, "1"},
      {"ShowNumber", "yes", false, "0"},
      {"RecommendVideos", "0", false, "0"},
      {"SplitLock", "1", true, "1"},
      {"PresPanelShown", "1", true, "1"},
      {"ClipEdges", "1", true, "1"},
      {"RefineEdges", "0", false, "0"},
      {"TrimBorders", "1", true, "1"},
      {"FeedbackEndpoint", "https://example.net/answers", std::string("https://example.net/answers"),
       "https://example.net/answers"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const TField& field = FieldOf(c.key);
    // Each case writes a file holding only this one key under its section, so every other key
    // comes from the defaults.
    WriteText(folder / "Fotoquill.ini", "[" + std::string(field.section) + "]\n" + c.key + "=" + c.inFile + "\n");
    const TSettings settings = LoadSettings(folder.Path(), kPicturesFolder);
    EXPECT_EQ(field.get(settings), c.read) << c.key << "=" << c.inFile << " read as " << Show(field.get(settings));
    // Saving into the same folder rewrites that file, so the value checked next is the one just
    // written.
    SaveSettings(settings, folder.Path());
    const TIniDocument saved = TIniDocument::Load(folder / "Fotoquill.ini");
    EXPECT_EQ(saved.Value(field.section, c.key), c.written) << c.key << "=" << c.inFile;
    // What was written reads as what was read.
    EXPECT_EQ(field.get(LoadSettings(folder.Path(), kPicturesFolder)), c.read) << c.key << "=" << c.inFile;
  }
}

TEST(Settings, FractionsAreWrittenAsRoundedPercentsTiesToEven) {
  struct Case {
    long double fraction;
    std::string percent;
  };
  // Ties go to the even percent: 0.125 is 12.5 and gives 12, 0.375 gives 38, 0.625 gives 62 and
  // -0.125 gives -12. Values just off the half, 0.7549 and 0.7551, round to 75 and 76, and
  // 0.015625, which is 1.5625 percent, rounds to 2.
  const std::vector<Case> cases{
      {0.125L, "12"}, {0.375L, "38"}, {0.625L, "62"}, {0.875L, "88"}, {-0.125L, "-12"},
      {0.7549L, "75"}, {0.7551L, "76"}, {0.015625L, "2"}, {0.0L, "0"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    TSettings settings;
    settings.calibration.cornerThreshold = c.fraction;
    settings.calibration.noCornerThreshold = c.fraction;
    settings.calibration.autoExpand = c.fraction;
    // All three calibration fractions hold the same value, so each of the three keys must show the
    // same percent.
    SaveSettings(settings, folder.Path());
    const TIniDocument saved = TIniDocument::Load(folder / "Fotoquill.ini");
    for (const char* key : {"Corner", "NoCorner", "AutoExpand"})
      EXPECT_EQ(saved.Value("Calibration", key), c.percent) << key << " of " << static_cast<double>(c.fraction);
  }
}

TEST(Settings, OutputFolderEscapesCodeUnitsFrom730AndKeepsLatin1) {
  struct Case {
    std::string folder;
    std::string stored;
  };
  // Code units up to 729 are stored as they are, and units from 730 become *n* with the decimal
  // UTF-16 unit. A character beyond U+FFFF is two units, so it gives two escapes.
  const std::vector<Case> cases{
      {"/home/u/caf\u00E9/", "/home/u/caf\u00E9/"},                           // e acute, 233
      {"/home/u/\u02D9/", "/home/u/\u02D9/"},                                 // 729: the last one kept
      {"/home/u/\u02DA/", "/home/u/*730*/"},                                  // 730: the first one escaped
      {"/home/u/\u0424\u043E\u0442\u043E/", "/home/u/*1060**1086**1090**1086*/"}, // Cyrillic
      {"/home/u/\U0001F4F7 2024/", "/home/u/*55357**56567* 2024/"},           // beyond U+FFFF: both halves
      {"/home/u/\u0151 and \u00E9/", "/home/u/\u0151 and \u00E9/"},        // 337 is kept too
  };
  for (const Case& c : cases) {
    TempDir folder;
    TSettings settings;
    settings.OutputFolder = c.folder;
    SaveSettings(settings, folder.Path());
    EXPECT_EQ(TIniDocument::Load(folder / "Fotoquill.ini").Value("Parameters", "OutputFolder"), c.stored);
    // Loading the stored text gives back exactly the folder that was saved.
    EXPECT_EQ(LoadSettings(folder.Path(), kPicturesFolder).OutputFolder, c.folder);
  }
}

TEST(Settings, SaveKeepsUnknownKeysSectionsAndComments) {
  TempDir folder;
  // The hand-written file has a leading comment, an unknown key after a comment, a blank line, an
  // unknown section and an unknown key in [Options].
  WriteText(folder / "Fotoquill.ini", "; written by hand\n"
                                      "[Parameters]\n"
                                      "ScanDPI=300\n"
                                      "; the next key is from another version\n"
                                      "LastTip=7\n"
                                      "\n"
                                      "[Window]\n"
                                      "Left=10\n"
                                      "[Options]\n"
                                      "ShowNumber=5\n"
                                      "Theme=dark\n");
  TSettings settings = LoadSettings(folder.Path(), kPicturesFolder);
  // Only ScanDPI changes. ShowNumber=5 was read as true, so it is written back as 1.
  settings.ScanDPI = 600;
  SaveSettings(settings, folder.Path());

  const std::vector<std::string> lines = Lines(FileText(folder / "Fotoquill.ini"));
  const std::vector<std::string> kept{"; written by hand", "[Parameters]", "ScanDPI=600",
                                      "; the next key is from another version", "LastTip=7",
                                      "[Window]", "Left=10", "[Options]", "ShowNumber=1", "Theme=dark"};
  // Checks that the kept lines appear in this order as a subsequence, so other lines, such as
  // added keys, may fall between them.
  std::size_t next = 0;
  for (const std::string& line : lines)
    if (next < kept.size() && line == kept[next])
      ++next;
  EXPECT_EQ(next, kept.size()) << "missing or out of order: " << (next < kept.size() ? kept[next] : "");
  ASSERT_FALSE(lines.empty());
  // The leading comment must stay the first line and not be pushed down by anything written.
  EXPECT_EQ(lines.front(), "; written by hand");

  const TIniDocument saved = TIniDocument::Load(folder / "Fotoquill.ini");
  EXPECT_EQ(saved.Value("Parameters", "LastTip"), "7");
  EXPECT_EQ(saved.Value("Window", "Left"), "10");
  EXPECT_EQ(saved.Value("Options", "Theme"), "dark");
  // [Window] gains no keys from the save.
  EXPECT_EQ(saved.KeyNames("Window"), std::vector<std::string>{"Left"});
}

TEST(Settings, FreshFileHoldsEveryKeyInTheFixedOrder) {
  TempDir folder;
  TSettings settings;
  settings.OutputFolder = "/out/";
  // Saving into a two-level folder that does not exist creates it. The fresh file has exactly
  // these lines and no blank ones. Key order within a section differs from Fields(), with
  // OutputFolder before DefaultScanner, for example.
  SaveSettings(settings, folder / "new" / "levels");
  const std::vector<std::string> expected{
      "[Parameters]",
      "ScanDPI=-1",
      "OutputFolder=/out/",
      "DefaultScanner=",
      "AutoSplit=1",
      "FileFormat=0",
      "ShowHintsOnStartup=1",
      "ShowHints=1",
      "ExpertMode=0",
      "ProcessCount=0",
      "ShrinkExpandRatio=10",
      "[Calibration]",
      "AutoExpand=50",
      "Corner=75",
      "NoCorner=35",
      "Angle=8",
      "JPGQuality=80",
      "[Options]",
      "InfoPopup=1",
      "ShowNumber=0",
      "RecommendVideos=1",
      "SplitLock=0",
      "PresPanelShown=0",
      "ClipEdges=0",
      "RefineEdges=1",
      "TrimBorders=0",
      "[Feedback]",
      "FeedbackEndpoint=https://fotoquill.example.org/feedback.php",
  };
  EXPECT_EQ(Lines(FileText(folder / "new" / "levels" / "Fotoquill.ini")), expected);
}

TEST(Settings, RecentFilesComeLastInASectionOfTheirOwn) {
  TempDir folder;
  TSettings settings;
  settings.OutputFolder = "/out/";
  // The second path holds a Cyrillic letter, which must appear in the file escaped as *1046*.
  settings.RecentFiles = {"/scans/b.png", "/scans/Ж a.jpg"};
  SaveSettings(settings, folder.Path());
  const std::vector<std::string> lines = Lines(FileText(folder / "Fotoquill.ini"));
  const std::vector<std::string> tail{"[Feedback]", "FeedbackEndpoint=https://fotoquill.example.org/feedback.php",
                                      "[RecentFiles]", "File1=/scans/b.png", "File2=/scans/*1046* a.jpg"};
  ASSERT_GE(lines.size(), tail.size());
  // Compares the last five lines with the expected tail.
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(tail.size()), lines.end()), tail);
  // Every line before them is the fresh file's.
  TempDir plain;
  TSettings without = settings;
  without.RecentFiles.clear();
  SaveSettings(without, plain.Path());
  // Dropping the last three lines, the section header and the two entries, must leave exactly the
  // file saved without recent files.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 3), Lines(FileText(plain / "Fotoquill.ini")));
  EXPECT_EQ(LoadSettings(folder.Path(), kPicturesFolder).RecentFiles, settings.RecentFiles);

  // A shorter list leaves no old entry behind.
  settings.RecentFiles = {"/scans/c.tif"};
  // Saving a list of one over a file that held two must remove File2, not only overwrite File1.
  SaveSettings(settings, folder.Path());
  const TIniDocument saved = TIniDocument::Load(folder / "Fotoquill.ini");
  EXPECT_EQ(saved.KeyNames("RecentFiles"), std::vector<std::string>{"File1"});
  EXPECT_EQ(LoadSettings(folder.Path(), kPicturesFolder).RecentFiles, settings.RecentFiles);
}

TEST(Settings, RecentFilesReadFromADamagedListComeInOrderOnceAndAtMostTen) {
  TempDir folder;
  // Keys are out of order, one path repeats, there is a gap, File11 lies beyond ten and File5 is
  // empty. Reading orders the entries by number, keeps a repeated path once and skips empty
  // entries. It drops File11 even though only three paths come before it.
  WriteText(folder / "Fotoquill.ini", "[RecentFiles]\n"
                                      "File3=/c\n"
                                      "File1=/a\n"
                                      "File2=/a\n"
                                      "File7=/g\n"
                                      "File11=/k\n"
                                      "File5=\n");
  EXPECT_EQ(LoadSettings(folder.Path(), kPicturesFolder).RecentFiles, (std::vector<std::string>{"/a", "/c", "/g"}));
}

TEST(Settings, TheRecentListPutsTheNewestFirstOnceAndKeepsTen) {
  std::vector<std::string> list;
  // Adding twelve paths keeps the newest ten, with /f12 first, and drops /f1 and /f2.
  for (int i = 1; i <= 12; ++i)
    AddRecentFile(list, "/f" + std::to_string(i));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/f12");
  EXPECT_EQ(list.back(), "/f3");
  // Adding a path already in the list moves it to the front instead of adding a copy, so the size
  // stays ten.
  AddRecentFile(list, "/f7");
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], "/f7");
  EXPECT_EQ(list[1], "/f12");
  EXPECT_EQ(std::count(list.begin(), list.end(), "/f7"), 1);
  // An empty path does not take the front place.
  AddRecentFile(list, "");
  EXPECT_EQ(list[0], "/f7");
  // RemoveRecentFile reports whether it found the path, so the second removal returns false.
  EXPECT_TRUE(RemoveRecentFile(list, "/f12"));
  EXPECT_FALSE(RemoveRecentFile(list, "/f12"));
  EXPECT_EQ(list.size(), 9u);
  // Removing /f12 shifts /f11 up into second place.
  EXPECT_EQ(list[1], "/f11");
}

TEST(Settings, TextThatCannotStandOnOneLineIsNotStored) {
  TempDir folder;
  TSettings settings;
  settings.OutputFolder = "/out/";
  // A value holding a line break would split into extra lines in the file. Such a scanner name is
  // stored empty and such an endpoint is replaced by its default, while the other keys save as
  // usual.
  settings.DefaultScanner = "bad\nname";
  settings.FeedbackEndpoint = "https://a.example/\r\nInjected=1";
  settings.ScanDPI = 1200;
  SaveSettings(settings, folder.Path());
  const TIniDocument saved = TIniDocument::Load(folder / "Fotoquill.ini");
  EXPECT_EQ(saved.Value("Parameters", "DefaultScanner"), "");
  EXPECT_EQ(saved.Value("Feedback", "FeedbackEndpoint"), "https://fotoquill.example.org/feedback.php");
  EXPECT_FALSE(saved.HasKey("Feedback", "Injected"));
  EXPECT_EQ(saved.Value("Parameters", "ScanDPI"), "1200");
  // The file has 28 lines, the same count as the fresh file, so the broken values added no line.
  EXPECT_EQ(Lines(FileText(folder / "Fotoquill.ini")).size(), 28U);
}

TEST(Settings, UnreadableFileOrUnwritableFolderThrowsFileError) {
  TempDir folder;
  std::filesystem::create_directory(folder / "Fotoquill.ini"); // a folder where the file should be
  // A folder where the file should be cannot be read, so loading throws instead of giving
  // defaults, and saving cannot replace it either.
  EXPECT_THROW((void)LoadSettings(folder.Path(), kPicturesFolder), EFileError);
  EXPECT_THROW(SaveSettings(TSettings{}, folder.Path()), EFileError);

  WriteText(folder / "plain-file", "x");
  // A plain file given as the settings folder also makes the save throw, and that file keeps its
  // contents.
  EXPECT_THROW(SaveSettings(TSettings{}, folder / "plain-file"), EFileError);
  EXPECT_EQ(FileText(folder / "plain-file"), "x");
}

} // namespace
} // namespace fq
