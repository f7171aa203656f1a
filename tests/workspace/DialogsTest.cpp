// The small dialogs of the main window (file format, base file name), driven on the
// offscreen platform. Modal dialogs are driven from a timer that fires once their event
// loop runs.
#include "output/BaseFileName.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "widgets/Prompter.h"
#include "workspace/BaseFilenameDialog.h"
#include "workspace/FileFormatDialog.h"
#include "support/NamedControl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::ScriptedPrompter;

// Runs action once the dialog's modal loop has started; a dialog the action leaves
// open is closed after a while so that a fault fails the test instead of hanging it.
void WhenShown(QDialog& dialog, std::function<void()> action) {
  // A zero-delay timer fires only when events are processed, which first happens inside the modal
  // loop that Execute starts. So the action sees the dialog already shown. Using the dialog as
  // context drops both timers if the dialog is destroyed first.
  QTimer::singleShot(0, &dialog, std::move(action));
  // The guard fires after five seconds and acts only if the dialog is still visible. Its reject
  // ends the modal loop, so Execute returns false and the test goes on to its other checks instead
  // of blocking.
  QTimer::singleShot(5000, &dialog, [&dialog] {
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      dialog.reject();
    }
  });
}

// ---------------------------------------------------------------- TfrmFileFormat

struct TFormatCase {
  // The number handed to Load. The cases include numbers outside 0..3, which must fall back to
  // JPEG.
  std::int32_t fileFormat;
  std::int32_t quality;
  int row;              // expected list row
  const char* item;     // expected list text
  // This differs from quality when the stored quality lies outside the slider's range: 5 shows as
  // 20 and 150 shows as 100.
  int slider;           // expected slider position
  bool qualityShown;    // the JPEG quality panel
};

// gtest finds PrintTo by argument lookup and uses it to name a failing parameter. Only the two
// inputs are printed, since the rest are expectations.
void PrintTo(const TFormatCase& c, std::ostream* out) {
  *out << "FileFormat " << c.fileFormat << ", JPGQuality " << c.quality;
}

class FileFormatLoad : public testing::TestWithParam<TFormatCase> {};

// Only Load runs and the dialog is never shown, so visibility is read with isVisibleTo(&dialog).
// That reports whether the widget would show once the dialog does.
TEST_P(FileFormatLoad, ShowsTheStoredFormatAndQuality) {
  const TFormatCase& c = GetParam();
  TfrmFileFormat dialog;
  TSettings settings;
  settings.FileFormat = c.fileFormat;
  settings.JPGQuality = c.quality;
  dialog.Load(settings);

  auto* list = test::Named<QComboBox>(dialog, "cbFileFormat");
  auto* slider = test::Named<QSlider>(dialog, "tbQuality");
  // Both pointers are checked first because Named finds children by object name, and a renamed
  // control would otherwise be dereferenced as null.
  ASSERT_TRUE(list && slider);
  EXPECT_EQ(list->currentIndex(), c.row);
  EXPECT_EQ(list->currentText(), c.item);
  EXPECT_EQ(slider->value(), c.slider);
  // The label echoes the slider, not the stored number, so a stored 5 reads "20".
  EXPECT_EQ(test::Named<QLabel>(dialog, "lbQuality")->text(), QString::number(c.slider));
  EXPECT_EQ(test::Named<QWidget>(dialog, "pnQuality")->isVisibleTo(&dialog), c.qualityShown);
  // Only GIF loses the scan's resolution and colour profile, and says so.
  auto* hint = test::Named<QLabel>(dialog, "lbFormatHint");
  ASSERT_TRUE(hint);
  // Visibility is tied to the list text, so only the GIF row (row 3) shows the hint.
  EXPECT_EQ(hint->isVisibleTo(&dialog), std::string(c.item) == "GIF");
  // The text is checked in every case, hidden or not, so the hint holds its text for every format.
  EXPECT_TRUE(hint->text().contains("no resolution")) << hint->text().toStdString();
}

// Rows 0 to 3 are JPEG, TIFF, PNG and GIF. The quality panel shows only for JPEG, and the slider's
// ends are 20 and 100.
INSTANTIATE_TEST_SUITE_P(Cases, FileFormatLoad,
                         testing::Values(TFormatCase{0, 80, 0, "JPEG", 80, true},
                                         TFormatCase{1, 55, 1, "TIFF", 55, false},
                                         TFormatCase{2, 90, 2, "PNG", 90, false},
                                         TFormatCase{3, 35, 3, "GIF", 35, false},
                                         // numbers no version writes: JPEG
                                         TFormatCase{7, 80, 0, "JPEG", 80, true},
                                         TFormatCase{-1, 80, 0, "JPEG", 80, true},
                                         // qualities outside the slider: its nearest end
                                         TFormatCase{0, 5, 0, "JPEG", 20, true},
                                         TFormatCase{0, 150, 0, "JPEG", 100, true}));

// No OK or Execute is involved: changing the list or the slider alone updates the panel and the
// label while the dialog is loaded.
TEST(FileFormatDialog, ListAndSliderRefreshThePanel) {
  TfrmFileFormat dialog;
  dialog.Load(TSettings{});
  auto* list = test::Named<QComboBox>(dialog, "cbFileFormat");
  auto* panel = test::Named<QWidget>(dialog, "pnQuality");
  list->setCurrentIndex(2);
  EXPECT_FALSE(panel->isVisibleTo(&dialog));
  list->setCurrentIndex(0);
  EXPECT_TRUE(panel->isVisibleTo(&dialog));
  test::Named<QSlider>(dialog, "tbQuality")->setValue(63);
  EXPECT_EQ(test::Named<QLabel>(dialog, "lbQuality")->text(), "63");
}

// OK writes back only FileFormat and JPGQuality. OutputFolder must pass through untouched, which
// shows the dialog does not overwrite the whole settings value.
TEST(FileFormatDialog, OkStoresFormatAndQualityOnly) {
  TfrmFileFormat dialog;
  TSettings settings;
  settings.FileFormat = 0;
  settings.JPGQuality = 80;
  settings.OutputFolder = "/photos/";
  // The copy is taken before the edits, so expected differs from the input in just the two stored
  // fields.
  TSettings expected = settings;
  expected.FileFormat = 3;
  expected.JPGQuality = 65;

  WhenShown(dialog, [&dialog] {
    // The slider is set while JPEG is still chosen, and then GIF hides the panel. The stored
    // quality is still 65, so a hidden panel does not drop its value.
    test::Named<QSlider>(dialog, "tbQuality")->setValue(65);
    test::Named<QComboBox>(dialog, "cbFileFormat")->setCurrentIndex(3);
    QTest::mouseClick(test::Named<QPushButton>(dialog, "btnSave"), Qt::LeftButton);
  });
  // Execute returns true only when the dialog closes through btnSave.
  EXPECT_TRUE(dialog.Execute(settings));
  EXPECT_EQ(settings.FileFormat, expected.FileFormat);
  EXPECT_EQ(settings.JPGQuality, expected.JPGQuality);
  EXPECT_EQ(settings.OutputFolder, expected.OutputFolder);
  EXPECT_EQ(dialog.windowTitle(), "Set file format of saved photos");
}

TEST(FileFormatDialog, DefaultsShowJpeg80AndStoreNothingUntilOk) {
  TfrmFileFormat dialog;
  TSettings settings;
  settings.FileFormat = 2;
  settings.JPGQuality = 50;

  // Defaults, then Cancel: the settings stay as they were.
  WhenShown(dialog, [&dialog] {
    // Defaults resets the controls to JPEG at 80 and re-shows the panel. The dialog is really
    // shown here, so plain isVisible is enough.
    QTest::mouseClick(test::Named<QPushButton>(dialog, "btnDefault"), Qt::LeftButton);
    EXPECT_EQ(test::Named<QComboBox>(dialog, "cbFileFormat")->currentIndex(), 0);
    EXPECT_EQ(test::Named<QSlider>(dialog, "tbQuality")->value(), 80);
    EXPECT_TRUE(test::Named<QWidget>(dialog, "pnQuality")->isVisible());
    QTest::mouseClick(test::Named<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
  });
  // Cancel returns false, and the defaults clicked before it reach nothing: settings keep 2 and
  // 50.
  EXPECT_FALSE(dialog.Execute(settings));
  EXPECT_EQ(settings.FileFormat, 2);
  EXPECT_EQ(settings.JPGQuality, 50);

  // Defaults, then OK: JPEG at 80.
  WhenShown(dialog, [&dialog] {
    QTest::mouseClick(test::Named<QPushButton>(dialog, "btnDefault"), Qt::LeftButton);
    QTest::mouseClick(test::Named<QPushButton>(dialog, "btnSave"), Qt::LeftButton);
  });
  // The same dialog object is run a second time, and this time Defaults followed by Save stores 0
  // and 80.
  EXPECT_TRUE(dialog.Execute(settings));
  EXPECT_EQ(settings.FileFormat, 0);
  EXPECT_EQ(settings.JPGQuality, 80);
}

TEST(FileFormatDialog, EscapeChangesNothing) {
  TfrmFileFormat dialog;
  TSettings settings;
  settings.FileFormat = 1;
  settings.JPGQuality = 70;
  WhenShown(dialog, [&dialog] {
    test::Named<QComboBox>(dialog, "cbFileFormat")->setCurrentIndex(2);
    // Escape closes the dialog like Cancel, so the switch to PNG made just before it is not
    // stored.
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(dialog.Execute(settings));
  EXPECT_EQ(settings.FileFormat, 1);
  EXPECT_EQ(settings.JPGQuality, 70);
}

// ---------------------------------------------------------------- TfrmBaseFilename

struct TPreviewCase {
  const char* nameBase;
  int digits;
  int next;
  const char* preview;
};

void PrintTo(const TPreviewCase& c, std::ostream* out) {
  *out << '"' << c.nameBase << "\" " << c.digits << " digits, " << c.next;
}

class BaseFilenamePreview : public testing::TestWithParam<TPreviewCase> {};

TEST_P(BaseFilenamePreview, FollowsTheInputs) {
  const TPreviewCase& c = GetParam();
  auto prompter = ScriptedPrompter::Strict();
  TfrmBaseFilename dialog(prompter);
  // Default settings are loaded first. Each of the three set calls must then refresh the read-only
  // edNextBase field, and Preview() must give the same text.
  dialog.Load(TBaseNameSettings{});
  test::Named<QLineEdit>(dialog, "edNameBase")->setText(c.nameBase);
  test::Named<QSpinBox>(dialog, "seValueSize")->setValue(c.digits);
  test::Named<QSpinBox>(dialog, "seNextValue")->setValue(c.next);
  EXPECT_EQ(test::Named<QLineEdit>(dialog, "edNextBase")->text(), c.preview);
  EXPECT_EQ(dialog.Preview(), c.preview);
}

// The name is trimmed, and the counter is zero-padded to the digit count ("FQ", 5, 17 gives
// "FQ00017"). A counter longer than the count keeps its leading digits (123456 at 5 gives
// "12345"), so an empty name with 999999999 at 3 digits gives "999".
INSTANTIATE_TEST_SUITE_P(Cases, BaseFilenamePreview,
                         testing::Values(TPreviewCase{"FQ", 5, 17, "FQ00017"},
                                         TPreviewCase{"  Holiday ", 3, 7, "Holiday007"},
                                         // a counter longer than its digits keeps its first digits
                                         TPreviewCase{"FQ", 5, 123456, "FQ12345"},
                                         TPreviewCase{"FQ", 9, 123456, "FQ000123456"},
                                         TPreviewCase{"", 3, 999999999, "999"},
                                         TPreviewCase{"Fotó", 4, 12, "Fotó0012"}));

TEST(BaseFilenameDialog, LoadShowsTheSettingsWithinTheRanges) {
  auto prompter = ScriptedPrompter::Strict();
  TfrmBaseFilename dialog(prompter);
  // The fields are, in order, name, next value and digit count. So 17 goes to seNextValue and 5 to
  // seValueSize.
  dialog.Load({" Scan ", 17, 5});
  EXPECT_EQ(dialog.windowTitle(), "Base Filename settings");
  EXPECT_EQ(test::Named<QLineEdit>(dialog, "edNameBase")->text(), "Scan");
  EXPECT_EQ(test::Named<QSpinBox>(dialog, "seNextValue")->value(), 17);
  EXPECT_EQ(test::Named<QSpinBox>(dialog, "seValueSize")->value(), 5);
  EXPECT_EQ(dialog.Preview(), "Scan00017");
  EXPECT_TRUE(test::Named<QLineEdit>(dialog, "edNextBase")->isReadOnly());

  // A damaged file's numbers are shown at the nearest end of the ranges.
  dialog.Load({"FQ", 0, 40});
  EXPECT_EQ(test::Named<QSpinBox>(dialog, "seNextValue")->value(), 1);
  EXPECT_EQ(test::Named<QSpinBox>(dialog, "seValueSize")->value(), 9);
}

TEST(BaseFilenameDialog, TypingUpdatesThePreview) {
  auto prompter = ScriptedPrompter::Strict();
  TfrmBaseFilename dialog(prompter);
  dialog.Load({"FQ", 42, 5});
  auto* name = test::Named<QLineEdit>(dialog, "edNameBase");
  name->clear();
  // Typed keystrokes drive the same refresh as setText, giving "Roll" plus 42 padded to 5 digits.
  QTest::keyClicks(name, "Roll");
  EXPECT_EQ(dialog.Preview(), "Roll00042");
}

struct TConfirmCase {
  const char* label;
  // The opening next value is 17, so 10 is the only decrease in the cases.
  int newValue;                       // typed into the next value; opening value is 17
  std::vector<TPromptAnswer> answers; // the script
  // Whether Confirm must put exactly one yes/no question.
  bool asks;
  // Both what Confirm returns and whether the settings and the file in the folder take the typed
  // values.
  bool stored;
};

void PrintTo(const TConfirmCase& c, std::ostream* out) { *out << c.label; }

class BaseFilenameConfirm : public testing::TestWithParam<TConfirmCase> {};

TEST_P(BaseFilenameConfirm, AsksOnlyBeforeDecreasing) {
  const TConfirmCase& c = GetParam();
  test::TempDir folder;
  // The answers are copied into the prompter's script, one per expected question.
  auto prompter = ScriptedPrompter::Strict({c.answers.begin(), c.answers.end()});
  TfrmBaseFilename dialog(prompter);
  const TBaseNameSettings opening{"FQ", 17, 5};
  TBaseNameSettings settings = opening;
  dialog.Load(settings);
  // The typed name carries spaces, and it is stored trimmed as "Roll" (see typed below).
  test::Named<QLineEdit>(dialog, "edNameBase")->setText("  Roll ");
  test::Named<QSpinBox>(dialog, "seValueSize")->setValue(4);
  test::Named<QSpinBox>(dialog, "seNextValue")->setValue(c.newValue);

  // A decrease answered No returns false and leaves both settings and folder alone. A Yes, a
  // raise, or an equal value stores all three fields.
  EXPECT_EQ(dialog.Confirm(settings, folder.Path()), c.stored);

  if (c.asks) {
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Confirmation);
    EXPECT_EQ(prompter.asked[0].buttons, TPromptButtons::YesNo);
    EXPECT_EQ(prompter.asked[0].text,
              "Are you sure you want to decrease the next value? It may cause filename conflicts overwriting "
              "previously scanned photos.");
  } else {
    EXPECT_TRUE(prompter.asked.empty());
  }
  const TBaseNameSettings typed{"Roll", c.newValue, 4};
  if (c.stored) {
    EXPECT_EQ(settings, typed);
    // The stored values are read back from the folder, which proves Confirm wrote the file and did
    // not only change the struct.
    EXPECT_EQ(LoadBaseNameSettings(folder.Path()), typed);
  } else {
    EXPECT_EQ(settings, opening);
    // A refused decrease must not create the settings file at all.
    EXPECT_FALSE(std::filesystem::exists(folder / kBaseNameFileName));
  }
}

// The fourth argument names each case by its label, so failures read as LowerNo, LowerYes, Raise
// and Keep. Keep shows that an equal value asks nothing and is still stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaseFilenameConfirm,
    testing::Values(TConfirmCase{"LowerNo", 10, {TPromptAnswer::No}, true, false},
                    TConfirmCase{"LowerYes", 10, {TPromptAnswer::Yes}, true, true},
                    TConfirmCase{"Raise", 20, {}, false, true},
                    TConfirmCase{"Keep", 17, {}, false, true}),
    [](const testing::TestParamInfo<TConfirmCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST(BaseFilenameDialog, NoKeepsTheDialogOpenUntilOkIsConfirmed) {
  test::TempDir folder;
  // Two answers are scripted because OK is clicked twice with 5 below 17. The first click is
  // answered No and the second Yes.
  auto prompter = ScriptedPrompter::Strict({TPromptAnswer::No, TPromptAnswer::Yes});
  TfrmBaseFilename dialog(prompter);
  TBaseNameSettings settings{"FQ", 17, 5};

  WhenShown(dialog, [&] {
    test::Named<QSpinBox>(dialog, "seNextValue")->setValue(5);
    auto* ok = test::Named<QPushButton>(dialog, "btnOK");
    QTest::mouseClick(ok, Qt::LeftButton);
    // After No the OK click must not close the dialog, and nothing is written yet.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / kBaseNameFileName));
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  // Execute returns true only after the second, confirmed OK. Only the next value changed, so the
  // name "FQ" and the 5 digits stay.
  EXPECT_TRUE(dialog.Execute(settings, folder.Path()));
  EXPECT_EQ(prompter.asked.size(), 2u);
  const TBaseNameSettings expected{"FQ", 5, 5};
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(LoadBaseNameSettings(folder.Path()), expected);
}

TEST(BaseFilenameDialog, CancelStoresNothing) {
  test::TempDir folder;
  auto prompter = ScriptedPrompter::Strict();
  TfrmBaseFilename dialog(prompter);
  TBaseNameSettings settings{"FQ", 17, 5};
  WhenShown(dialog, [&dialog] {
    test::Named<QSpinBox>(dialog, "seNextValue")->setValue(30);
    QTest::mouseClick(test::Named<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
  });
  // Raising to 30 needs no question, and Cancel stores nothing, so the strict prompter sees no
  // call at all.
  EXPECT_FALSE(dialog.Execute(settings, folder.Path()));
  EXPECT_EQ(settings, (TBaseNameSettings{"FQ", 17, 5}));
  EXPECT_FALSE(std::filesystem::exists(folder / kBaseNameFileName));
  EXPECT_TRUE(prompter.asked.empty());
}

TEST(BaseFilenameDialog, AFailedWriteIsShownAndKeepsTheDialogOpen) {
  test::TempDir folder;
  // A settings folder below a plain file cannot be created.
  test::WriteBytes(folder / "file", {'x'});
  const std::filesystem::path unwritable = folder / "file" / "settings";
  // A raise to 30 asks no confirmation, so the only scripted answer, Ok, goes to the error
  // message.
  auto prompter = ScriptedPrompter::Strict({TPromptAnswer::Ok});
  TfrmBaseFilename dialog(prompter);
  TBaseNameSettings settings{"FQ", 17, 5};

  WhenShown(dialog, [&] {
    test::Named<QSpinBox>(dialog, "seNextValue")->setValue(30);
    QTest::mouseClick(test::Named<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    // A failed write reports the error and keeps the dialog open instead of accepting it. The test
    // then cancels, so Execute returns false and settings stay at their opening values.
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(test::Named<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(dialog.Execute(settings, unwritable));
  ASSERT_EQ(prompter.asked.size(), 1u);
  EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Error);
  EXPECT_EQ(prompter.asked[0].buttons, TPromptButtons::Ok);
  EXPECT_EQ(settings, (TBaseNameSettings{"FQ", 17, 5}));
}

} // namespace
} // namespace fq
