// The window's questions around saving: what Save all asks before writing and in which
// order, what it leaves on disc for each answer, and the messages and log lines after
// writing; the message for a single split that cannot be written.
#include "workspace/SaveQuestions.h"
#include "output/BaseFileName.h"
#include "support/SaveFixtures.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fq {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::FileText;
using test::FilesIn;
using test::ScriptedPrompter;
using test::SettingsFor;
using test::ThreeSplits;
using test::TwoBlockScan;
using test::UnsavedSplitAt;

// The checks before anything is written, each with the questions it asks and what it
// leaves on disc.
TEST(AskAndSaveAll, ChecksBeforeWriting) {
  struct Case {
    const char* what;
    TSplitList splits;
    std::vector<std::string> existing; // files in the output folder beforehand
    std::deque<TPromptAnswer> answers;
    TSaveAllOutcome outcome;
    std::vector<ScriptedPrompter::Question> asked;
    std::vector<std::string> files; // the folder afterwards
    std::vector<std::size_t> invalid;
  };
  const auto confirm = [](std::string text) {
    return ScriptedPrompter::Question{TPromptKind::Confirmation, TPromptButtons::YesNo, std::move(text)};
  };
  const std::string duplicate =
      std::string(kDuplicateNameFirst) + "a_1.jpg" + std::string(kDuplicateNameSecond);
  const std::string oneTaken = std::string(kOneExistingFirst) + "\n" + std::string(kExistingSecond);
  const std::string twoTaken = "2" + std::string(kManyExistingFirst) + "\n" + std::string(kExistingSecond);
  std::vector<Case> cases;
  cases.push_back({"names equal but for case, No", ThreeSplits("a_1.jpg", "b.jpg", "A_1.JPG"), {},
                   {TPromptAnswer::No}, TSaveAllOutcome::DuplicateDeclined, {confirm(duplicate)}, {}, {}});
  cases.push_back({"names equal but for case, Yes", ThreeSplits("a_1.jpg", "b.jpg", "A_1.JPG"), {},
                   {TPromptAnswer::Yes}, TSaveAllOutcome::Saved, {confirm(duplicate)},
                   {"A_1.JPG", "a_1.jpg", "b.jpg"}, {}});
  {
    Case c{"one of three taken, Yes", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {"s_2.png"},
           {TPromptAnswer::Yes}, TSaveAllOutcome::Saved, {confirm(oneTaken)}, {"s_1.png", "s_2.png", "s_3.png"}, {}};
    c.splits[1].nameinfo = fnTaken;
    cases.push_back(std::move(c));
  }
  {
    Case c{"one of three taken, No", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {"s_2.png"},
           {TPromptAnswer::No}, TSaveAllOutcome::OverwriteDeclined, {confirm(oneTaken)}, {"s_2.png"}, {}};
    c.splits[1].nameinfo = fnTaken;
    cases.push_back(std::move(c));
  }
  {
    Case c{"two taken", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {"s_1.png", "s_3.png"},
           {TPromptAnswer::Yes}, TSaveAllOutcome::Saved, {confirm(twoTaken)}, {"s_1.png", "s_2.png", "s_3.png"}, {}};
    c.splits[0].nameinfo = fnTaken;
    c.splits[2].nameinfo = fnTaken;
    cases.push_back(std::move(c));
  }
  {
    Case c{"invalid and taken: only the warning", ThreeSplits("s_1.png", "s_2.png", "s?3.png"), {"s_1.png"},
           {}, TSaveAllOutcome::InvalidNames,
           {{TPromptKind::Warning, TPromptButtons::Ok, "1" + std::string(kInvalidNamesText)}}, {"s_1.png"}, {2}};
    c.splits[0].nameinfo = fnTaken;
    c.splits[2].nameinfo = fnInvalid;
    cases.push_back(std::move(c));
  }
  {
    Case c{"two invalid", ThreeSplits("", "s_2.png", "s?3.png"), {}, {}, TSaveAllOutcome::InvalidNames,
           {{TPromptKind::Warning, TPromptButtons::Ok, "2" + std::string(kInvalidNamesText)}}, {}, {0, 2}};
    c.splits[0].nameinfo = fnInvalid;
    c.splits[2].nameinfo = fnInvalid;
    cases.push_back(std::move(c));
  }
  {
    // The questions come in their order: going on past the duplicate leads to the one
    // about the existing file.
    Case c{"duplicate, Yes, then taken, No", ThreeSplits("a_1.png", "b.png", "A_1.PNG"), {"b.png"},
           {TPromptAnswer::Yes, TPromptAnswer::No}, TSaveAllOutcome::OverwriteDeclined,
           {confirm(std::string(kDuplicateNameFirst) + "a_1.png" + std::string(kDuplicateNameSecond)),
            confirm(oneTaken)},
           {"b.png"}, {}};
    c.splits[1].nameinfo = fnTaken;
    cases.push_back(std::move(c));
  }

  const TRaster scan = TwoBlockScan();
  for (Case& c : cases) {
    test::TempDir folder;
    for (const std::string& name : c.existing)
      test::WriteBytes(folder / name, {'o', 'l', 'd'});
    ScriptedPrompter prompter;
    prompter.answers = c.answers;
    const TSplitList before = c.splits;
    const TSaveAllResult result = AskAndSaveAll(scan, c.splits, SettingsFor(folder.Path()), prompter, nullptr);
    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    EXPECT_EQ(prompter.asked, c.asked) << c.what;
    EXPECT_TRUE(prompter.answers.empty()) << c.what;
    EXPECT_EQ(FilesIn(folder.Path()), c.files) << c.what;
    EXPECT_EQ(result.invalidSplits, c.invalid) << c.what;
    const bool saved = c.outcome == TSaveAllOutcome::Saved;
    EXPECT_EQ(result.allWritten, saved) << c.what;
    for (std::size_t i = 0; i < c.splits.size(); ++i) {
      EXPECT_EQ(c.splits[i].nameinfo, saved ? fnSaved : before[i].nameinfo) << c.what << " split " << i;
      EXPECT_EQ(c.splits[i].changed, !saved) << c.what << " split " << i;
    }
    // Whatever was there before is replaced only when the user said so.
    for (const std::string& name : c.existing)
      EXPECT_EQ(FileText(folder / name) == "old", !saved) << c.what << " " << name;
  }
}

// Another program puts files under the splits' names after the plan, while the photos
// are written beside their targets: where the plan saw nothing, or over the file the
// user agreed to replace. Such a file is asked about as the files found before are; Yes
// replaces the file found then (asking again should it change once more), No keeps it
// and leaves its split unwritten and marked taken. Nothing else is replaced and no
// temporary file is left.
TEST(AskAndSaveAll, FilesThatTakeTheNamesWhileSavingAreAskedAbout) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;     // files in the output folder before the plan
    std::vector<std::string> appearing;    // files put there while the photos are written
    bool changesDuringTheQuestion;         // s_1.png is replaced once more while asked about
    std::deque<TPromptAnswer> answers;
    std::vector<std::string> asked;
    std::vector<std::size_t> notReplaced;
  };
  const std::string oneTaken = ExistingFilesQuestion(1);
  const std::string twoTaken = ExistingFilesQuestion(2);
  const std::vector<Case> cases{
      {"one appears, Yes", {}, {"s_1.png"}, false, {TPromptAnswer::Yes}, {oneTaken}, {}},
      {"one appears, No", {}, {"s_1.png"}, false, {TPromptAnswer::No}, {oneTaken}, {0}},
      {"two appear, No", {}, {"s_1.png", "s_3.png"}, false, {TPromptAnswer::No}, {twoTaken}, {0, 2}},
      {"the one agreed on is replaced, Yes", {"s_1.png"}, {"s_1.png"}, false,
       {TPromptAnswer::Yes, TPromptAnswer::Yes}, {oneTaken, oneTaken}, {}},
      {"the one agreed on is replaced, No", {"s_1.png"}, {"s_1.png"}, false,
       {TPromptAnswer::Yes, TPromptAnswer::No}, {oneTaken, oneTaken}, {0}},
      {"it changes again while asked about, Yes", {}, {"s_1.png"}, true,
       {TPromptAnswer::Yes, TPromptAnswer::Yes}, {oneTaken, oneTaken}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    test::TempDir settingsFolder;
    for (const std::string& name : c.existing)
      test::WriteText(folder / name, "old");
    TSplitList splits = ThreeSplits("s_1.png", "s_2.png", "s_3.png");
    for (std::size_t i = 0; i < splits.size(); ++i)
      if (fs::exists(folder / splits[i].filename))
        splits[i].nameinfo = fnTaken;
    TBaseNameState baseName;
    baseName.settingsFolder = settingsFolder.Path();
    const TSaveSettings settings = SettingsFor(folder.Path());
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const TFrame& split : splits)
      pictures.push_back(EncodeSplit(TwoBlockScan(), split, settings));
    int version = 0;
    std::map<std::string, std::string> theirs; // what the other program last put there
    const auto putTheirs = [&](const std::string& name) {
      theirs[name] = "theirs " + std::to_string(++version);
      test::WriteText(folder / "theirs.tmp", theirs[name]);
      fs::rename(folder / "theirs.tmp", folder / name);
    };
    // Told before the last split is written beside its target, when none is in place.
    const auto progress = [&](int position, int, const std::string&) {
      if (position == 2)
        for (const std::string& name : c.appearing)
          putTheirs(name);
    };
    ScriptedPrompter prompter;
    prompter.answers = c.answers;
    bool changed = false;
    prompter.meanwhile = [&](const std::string&) {
      if (c.changesDuringTheQuestion && !changed && !c.appearing.empty() && fs::exists(folder / "s_2.png")) {
        changed = true;
        putTheirs("s_1.png");
      }
    };

    const TSaveAllResult result = AskAndSaveAll(TwoBlockScan(), splits, settings, prompter, &baseName, progress);

    EXPECT_EQ(result.outcome, TSaveAllOutcome::Saved);
    EXPECT_EQ(prompter.Texts(), c.asked);
    EXPECT_TRUE(prompter.answers.empty());
    EXPECT_EQ(result.notReplaced, c.notReplaced);
    EXPECT_TRUE(result.failed.empty());
    const bool all = c.notReplaced.empty();
    EXPECT_EQ(result.allWritten, all);
    EXPECT_EQ(baseName.counterAdvanced, true); // some photo was written
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"s_1.png", "s_2.png", "s_3.png"}));
    for (std::size_t i = 0; i < splits.size(); ++i) {
      const bool kept = std::find(c.notReplaced.begin(), c.notReplaced.end(), i) != c.notReplaced.end();
      EXPECT_EQ(splits[i].nameinfo, kept ? fnTaken : fnSaved) << i;
      EXPECT_EQ(splits[i].changed, kept) << i;
      if (kept) {
        EXPECT_EQ(FileText(folder / splits[i].filename), theirs[splits[i].filename]) << i;
      } else {
        EXPECT_EQ(test::ReadBytes(folder / splits[i].filename), pictures[i]) << i;
      }
    }
    EXPECT_EQ(result.written.size() + result.notReplaced.size(), 3u);
    EXPECT_EQ(prompter.logged.empty(), !all); // the completion line only when all are written
  }
}

// A save with nothing in its way asks nothing, writes every split, logs the completion
// line once and moves the counter on; the base-name settings are stored before anything
// is asked, even when the user then declines.
TEST(AskAndSaveAll, CleanSaveAsksNothingAndLogsTheCompletion) {
  test::TempDir folder;
  test::TempDir settingsFolder;
  TSplitList splits{UnsavedSplitAt(50, 35, 40, 30, "red.png"), UnsavedSplitAt(140, 85, 30, 40, "blue.png"),
                    UnsavedSplitAt(50, 35, 10, 10, "elsewhere.png", fnSavedSeparately)};
  TBaseNameState baseName;
  baseName.settings.nextValue = 17;
  baseName.settingsFolder = settingsFolder.Path();
  ScriptedPrompter prompter;
  std::vector<std::string> progress;
  const auto report = [&](int position, int maximum, const std::string& text) {
    progress.push_back(std::to_string(position) + "/" + std::to_string(maximum) + " " + text);
  };
  const TSaveAllResult result =
      AskAndSaveAll(TwoBlockScan(), splits, SettingsFor(folder.Path()), prompter, &baseName, report);
  EXPECT_EQ(result.outcome, TSaveAllOutcome::Saved);
  EXPECT_TRUE(result.allWritten);
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(result.failed.empty());
  EXPECT_TRUE(prompter.asked.empty());
  EXPECT_EQ(prompter.logged, std::vector<std::string>{std::string(kSaveCompleteLogLine)});
  EXPECT_EQ(progress, (std::vector<std::string>{"0/3 Saving red.png", "1/3 Saving blue.png"}));
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"blue.png", "red.png"}));
  EXPECT_EQ(baseName.settings.nextValue, 18);
  EXPECT_EQ(LoadBaseNameSettings(settingsFolder.Path()).nextValue, 18);

  test::TempDir declinedSettings;
  TBaseNameState declinedName;
  declinedName.settings.nextValue = 40;
  declinedName.settingsFolder = declinedSettings.Path();
  TSplitList twice = ThreeSplits("a.png", "b.png", "A.PNG");
  ScriptedPrompter no;
  no.answers = {TPromptAnswer::No};
  EXPECT_EQ(AskAndSaveAll(TwoBlockScan(), twice, SettingsFor(folder.Path()), no, &declinedName).outcome,
            TSaveAllOutcome::DuplicateDeclined);
  EXPECT_EQ(LoadBaseNameSettings(declinedSettings.Path()).nextValue, 40);
  EXPECT_TRUE(fs::exists(declinedSettings / std::string(kBaseNameFileName)));
  EXPECT_FALSE(declinedName.counterAdvanced);
}

TEST(AskAndSaveAll, NothingToSaveConsumesNoNumber) {
  test::TempDir settingsFolder;
  TBaseNameState baseName;
  baseName.settingsFolder = settingsFolder.Path();
  TSplitList splits;
  ScriptedPrompter prompter;
  const TSaveAllResult result =
      AskAndSaveAll(TwoBlockScan(), splits, SettingsFor(settingsFolder.Path()), prompter, &baseName);
  EXPECT_EQ(result.outcome, TSaveAllOutcome::NothingToSave);
  EXPECT_EQ(baseName.settings.nextValue, 1);
  EXPECT_FALSE(baseName.counterAdvanced);
  EXPECT_TRUE(prompter.logged.empty());
  EXPECT_TRUE(prompter.asked.empty());
}

// A folder that takes no file: every split fails, and one message lists them in index
// order, each with its reason on the next line; the log has the same lines. Nothing
// counts as saved and the names keep their state.
TEST(AskAndSaveAll, WriteErrorsAreShownInOneMessageAndLoggedInIndexOrder) {
  test::TempDir base;
  TSplitList splits = ThreeSplits("f_1.jpg", "f_2.jpg", "f_3.jpg");
  test::TempDir settingsFolder;
  TBaseNameState baseName;
  baseName.settingsFolder = settingsFolder.Path();
  ScriptedPrompter prompter;
  const TSaveAllResult result =
      AskAndSaveAll(TwoBlockScan(), splits, SettingsFor(base / "missing", sffJPEG), prompter, &baseName);
  EXPECT_EQ(result.outcome, TSaveAllOutcome::Saved);
  EXPECT_FALSE(result.allWritten);
  EXPECT_TRUE(result.written.empty());
  ASSERT_EQ(result.failed.size(), 3u);
  ASSERT_EQ(prompter.asked.size(), 1u);
  ASSERT_EQ(prompter.logged.size(), 6u);
  std::string expected;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string message = std::string(kWriteErrorFirst) + splits[i].filename + "!";
    EXPECT_EQ(result.failed[i].index, i);
    EXPECT_THAT(result.failed[i].reason, HasSubstr("No such file or directory"));
    expected += (i == 0 ? "" : "\n") + message + "\n" + result.failed[i].reason;
    EXPECT_EQ(prompter.logged[2 * i], message);
    EXPECT_EQ(prompter.logged[2 * i + 1], "  " + result.failed[i].reason);
    EXPECT_EQ(splits[i].nameinfo, fnAvailable);
    EXPECT_TRUE(splits[i].changed);
  }
  EXPECT_EQ(prompter.asked[0], (ScriptedPrompter::Question{TPromptKind::Error, TPromptButtons::Ok, expected}));
  EXPECT_EQ(baseName.settings.nextValue, 1);
  EXPECT_FALSE(baseName.counterAdvanced);
}

// Encoding ahead on the work pool changes none of the messages nor their order.
TEST(AskAndSaveAll, WorkersChangeNoMessage) {
  const auto makeSplits = [] {
    TSplitList splits;
    for (int i = 0; i < 6; ++i)
      splits.push_back(UnsavedSplitAt(40 + 20 * i, 60, 30, 30, "w_" + std::to_string(i) + ".png"));
    splits[1].filename = "sub/w_1.png"; // fails: not a valid name
    splits[4].width = 0;                // fails: no area
    return splits;
  };
  std::vector<std::vector<ScriptedPrompter::Question>> asked;
  std::vector<std::vector<std::string>> logged;
  for (const int workers : {0, 2}) {
    test::TempDir folder;
    TSplitList splits = makeSplits();
    ScriptedPrompter prompter;
    TSaveAllOptions options;
    options.workers = workers;
    AskAndSaveAll(TwoBlockScan(), splits, SettingsFor(folder.Path()), prompter, nullptr, {}, options);
    asked.push_back(prompter.asked);
    logged.push_back(prompter.logged);
  }
  ASSERT_EQ(asked[0].size(), 1u);
  EXPECT_THAT(asked[0][0].text, StartsWith(std::string(kWriteErrorFirst) + "sub/w_1.png!\n"));
  EXPECT_THAT(asked[0][0].text, HasSubstr("\n" + std::string(kWriteErrorFirst) + "w_4.png!\n"));
  EXPECT_EQ(asked[1], asked[0]);
  EXPECT_EQ(logged[1], logged[0]);
}

// The base-name settings cannot be stored (their folder is a plain file): the photos are
// saved, and the log says so before it says they are.
TEST(AskAndSaveAll, UnstoredBaseNameSettingsAreLogged) {
  test::TempDir folder;
  test::TempDir base;
  test::WriteBytes(base / "settings", {1});
  TBaseNameState baseName;
  baseName.settingsFolder = base / "settings";
  TSplitList splits = ThreeSplits("u_1.png", "u_2.png", "u_3.png");
  ScriptedPrompter prompter;
  const TSaveAllResult result = AskAndSaveAll(TwoBlockScan(), splits, SettingsFor(folder.Path()), prompter, &baseName);
  EXPECT_TRUE(result.allWritten);
  EXPECT_TRUE(prompter.asked.empty());
  // Once when Save all stores them before asking, once when the counter moves on.
  ASSERT_EQ(prompter.logged.size(), 3u);
  EXPECT_EQ(prompter.logged[0].rfind(std::string(kBaseNameNotStored), 0), 0u) << prompter.logged[0];
  EXPECT_EQ(prompter.logged[1].rfind(std::string(kBaseNameNotStored), 0), 0u) << prompter.logged[1];
  EXPECT_EQ(prompter.logged[2], kSaveCompleteLogLine);
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"u_1.png", "u_2.png", "u_3.png"}));
}

// One split on its own: a failure is shown and logged and leaves remaining as it was;
// a success counts remaining down and asks nothing.
TEST(SaveSplitReporting, FailureIsShownSuccessCountsDown) {
  test::TempDir folder;
  TSplitList splits{UnsavedSplitAt(50, 35, 40, 30, "keep.jpg")};
  const TSaveSettings settings = SettingsFor(folder.Path(), sffJPEG);
  ScriptedPrompter prompter;
  int remaining = 1;
  EXPECT_FALSE(SaveSplitReporting(TwoBlockScan(), splits, 0, remaining, folder / "missing" / "keep.jpg", settings,
                                  prompter, nullptr));
  EXPECT_EQ(remaining, 1);
  EXPECT_EQ(splits[0].nameinfo, fnAvailable);
  const std::string message = std::string(kWriteErrorFirst) + "keep.jpg!";
  ASSERT_EQ(prompter.asked.size(), 1u);
  ASSERT_EQ(prompter.logged.size(), 2u);
  EXPECT_EQ(prompter.logged[0], message);
  ASSERT_EQ(prompter.logged[1].rfind("  ", 0), 0u);
  EXPECT_THAT(prompter.logged[1], HasSubstr("No such file or directory"));
  EXPECT_EQ(prompter.asked[0], (ScriptedPrompter::Question{TPromptKind::Error, TPromptButtons::Ok,
                                                           message + "\n" + prompter.logged[1].substr(2)}));

  prompter.asked.clear();
  prompter.logged.clear();
  EXPECT_TRUE(SaveSplitReporting(TwoBlockScan(), splits, 0, remaining, folder / "chosen.jpg", settings, prompter,
                                 nullptr));
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(splits[0].nameinfo, fnSaved);
  EXPECT_TRUE(prompter.asked.empty());
  EXPECT_TRUE(prompter.logged.empty());
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"chosen.jpg"});
}

// One split to a chosen path where a file appeared after the caller looked (nothing
// agreed on): asked about with the single-file question; Yes replaces it, No keeps it
// and the split stays unwritten, with no message and no temporary file.
TEST(SaveSplitReporting, AFileThatAppearedIsAskedAbout) {
  for (const TPromptAnswer answer : {TPromptAnswer::Yes, TPromptAnswer::No}) {
    const bool yes = answer == TPromptAnswer::Yes;
    SCOPED_TRACE(yes ? "Yes" : "No");
    test::TempDir folder;
    TSplitList splits{UnsavedSplitAt(50, 35, 40, 30, "keep.jpg")};
    const TSaveSettings settings = SettingsFor(folder.Path(), sffJPEG);
    test::WriteText(folder / "chosen.jpg", "theirs");
    ScriptedPrompter prompter = ScriptedPrompter::Strict({answer});
    int remaining = 1;
    EXPECT_EQ(SaveSplitReporting(TwoBlockScan(), splits, 0, remaining, folder / "chosen.jpg", settings, prompter,
                                 nullptr),
              yes);
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{ChosenFileExistsQuestion()});
    EXPECT_TRUE(prompter.logged.empty());
    EXPECT_EQ(remaining, yes ? 0 : 1);
    EXPECT_EQ(splits[0].nameinfo, yes ? fnSaved : fnAvailable);
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"chosen.jpg"});
    if (yes) {
      EXPECT_EQ(test::ReadBytes(folder / "chosen.jpg"), EncodeSplit(TwoBlockScan(), splits[0], settings));
    } else {
      EXPECT_EQ(FileText(folder / "chosen.jpg"), "theirs");
    }
  }
}

} // namespace
} // namespace fq
