// The calibration dialog and its explanation window, driven on the offscreen platform.
// The logic is driven through Load, Confirm and Store; the modal paths through timers
// that fire once the dialog's event loop runs and click its buttons.
#include "output/Settings.h"
#include "widgets/Prompter.h"
#include "support/ScriptedPrompter.h"
#include "workspace/CalibrationDialog.h"
#include "support/NamedControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::ScriptedPrompter;

// Prompter texts are compared by equality, so these strings must match the dialog's wording
// exactly.
const std::string kGapWarningText = "Corner threshold must be at least 20% higher than nocorner threshold!";
const std::string kProceedText = "All splits will be lost and recreated after calibration. Do you wish to proceed?";

// Runs action once a modal loop has started; a dialog still open after a while is
// closed so that a fault fails the test instead of hanging it.
void WhenShown(QObject& context, std::function<void()> action) {
  // A zero-interval timer fires once the event loop next gets control, which for a modal exec is
  // inside the dialog's own loop, so the action sees the open dialog.
  QTimer::singleShot(0, &context, std::move(action));
  // Rejecting the dialog ends its exec and lets the test go on to fail; both timers belong to
  // context, so they are dropped if context is destroyed first.
  QTimer::singleShot(5000, &context, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "a dialog was left open: " << modal->windowTitle().toStdString();
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    }
  });
}

// Settings that differ from the defaults and from "Defaults" in every field the dialog
// shows, with values as the settings file gives them (whole percents / 100).
TSettings UnusualSettings() {
  // Each value is built as a division by 100, like the load cases, so expectations written as
  // shown/100 compare exactly; autoExpand -250/100 is -2.5, shown as -2.5 % in the spin box.
  TSettings settings;
  settings.calibration.cornerThreshold = 90.0L / 100;
  settings.calibration.noCornerThreshold = 12.0L / 100;
  settings.calibration.angleThreshold = 3;
  settings.calibration.autoExpand = -250.0L / 100;
  settings.calibration.autoSplit = false;
  settings.calibration.ignoreEdges = false;
  settings.RefineEdges = false;
  settings.TrimBorders = true;
  // Quality and format lie outside what the dialog edits; the load and store test checks that
  // Store leaves them at 55 and 2.
  settings.JPGQuality = 55;
  settings.FileFormat = 2;
  return settings;
}

// What the dialog edits; other fields are compared where a test needs them.
void ExpectSameEdits(const TSettings& actual, const TSettings& expected) {
  // The calibration block is compared as a whole with ==, so a failure does not say which field
  // differs.
  EXPECT_TRUE(actual.calibration == expected.calibration);
  EXPECT_EQ(actual.RefineEdges, expected.RefineEdges);
  EXPECT_EQ(actual.TrimBorders, expected.TrimBorders);
}

// Pointers to the dialog's child widgets, owned by the dialog and valid only while it lives.
struct TControls {
  QCheckBox* autoSplit;
  QSlider* corner;
  QLabel* cornerLabel;
  QSlider* nocorner;
  QLabel* nocornerLabel;
  QSlider* angle;
  QLabel* angleLabel;
  QDoubleSpinBox* autoExpand;
  QCheckBox* clip;
  QCheckBox* refine;
  QCheckBox* trim;
  QPushButton* ok;
  QPushButton* cancel;
  QPushButton* defaults;
};

// The initialisers follow the field order of TControls, so swapping two names here would put a
// control in the wrong field.
TControls ControlsOf(const QWidget& dialog) {
  return {test::Named<QCheckBox>(dialog, "cbAutoSplit"),    test::Named<QSlider>(dialog, "tbCorner"),
          test::Named<QLabel>(dialog, "lbCorner"),          test::Named<QSlider>(dialog, "tbNocorner"),
          test::Named<QLabel>(dialog, "lbNocorner"),        test::Named<QSlider>(dialog, "tbAngle"),
          test::Named<QLabel>(dialog, "lbAngle"),           test::Named<QDoubleSpinBox>(dialog, "seAutoExpand"),
          test::Named<QCheckBox>(dialog, "cbClip"),         test::Named<QCheckBox>(dialog, "cbRefineEdges"),
          test::Named<QCheckBox>(dialog, "cbTrimBorders"),  test::Named<QPushButton>(dialog, "btnScan"),
          test::Named<QPushButton>(dialog, "btnCancel"),    test::Named<QPushButton>(dialog, "btnDefault")};
}

// findChildren searches all descendants, not only direct children, and the text must match
// exactly.
bool HasLabel(const QWidget& parent, const QString& text) {
  for (const QLabel* label : parent.findChildren<QLabel*>())
    if (label->text() == text)
      return true;
  return false;
}

// ---------------------------------------------------------------- the dialog's face

TEST(CalibrationDialog, ShowsEveryControlWithItsTextAndRange) {
  ScriptedPrompter prompter;
  TfrmCalibparams dialog(prompter);
  const TControls c = ControlsOf(dialog);

  EXPECT_EQ(dialog.windowTitle(), "Set Calibration Parameters");
  for (const char* text : {"Calibration parameters", "Corner threshold:", "Nocorner threshold:", "Angle threshold:",
                           "Auto expand (%):", "Valid range: -5 to 5%. Negative value will shrink the area.",
                           "Some scanners produce a thin black or noisy border near the edges. Ignoring this part "
                           "will improve photo detection."})
    EXPECT_TRUE(HasLabel(dialog, text)) << text;
  EXPECT_EQ(c.autoSplit->text(), "Split automatically (highly recommended!)");
  EXPECT_EQ(c.clip->text(), "Ignore edges of scanned image");
  EXPECT_EQ(c.refine->text(), "Refine edges at full resolution (recommended)");
  EXPECT_EQ(c.trim->text(), "Cut off the white border of prints");
  EXPECT_EQ(c.ok->text(), "OK");
  EXPECT_EQ(c.cancel->text(), "Cancel");
  EXPECT_EQ(c.defaults->text(), "Defaults");
  EXPECT_TRUE(c.ok->isDefault());
  // The link label holds rich text, so the ">" appears escaped as "&gt;".
  EXPECT_TRUE(test::Named<QLabel>(dialog, "lbSeeExplanation")->text().contains("See explanation &gt;"));

  for (QSlider* bar : {c.corner, c.nocorner}) {
    EXPECT_EQ(bar->minimum(), 1) << bar->objectName().toStdString();
    EXPECT_EQ(bar->maximum(), 100) << bar->objectName().toStdString();
    EXPECT_EQ(bar->tickInterval(), 5) << bar->objectName().toStdString();
  }
  EXPECT_EQ(c.angle->minimum(), 2);
  EXPECT_EQ(c.angle->maximum(), 15);
  EXPECT_EQ(c.autoExpand->minimum(), -5.0);
  EXPECT_EQ(c.autoExpand->maximum(), 5.0);
  // Fractional: a quarter percent can be entered.
  c.autoExpand->setValue(-1.25);
  EXPECT_EQ(c.autoExpand->value(), -1.25);
}

// Default settings show 75, 35 and 8; Right raises the corner bar one step to 76, Left lowers
// nocorner to 34, End moves the angle to its maximum 15, and a plain setValue updates the label
// too.
TEST(CalibrationDialog, LabelsFollowTheTrackBars) {
  ScriptedPrompter prompter;
  TfrmCalibparams dialog(prompter);
  const TControls c = ControlsOf(dialog);
  dialog.Load(TSettings{});
  EXPECT_EQ(c.cornerLabel->text(), "75%");
  EXPECT_EQ(c.nocornerLabel->text(), "35%");
  EXPECT_EQ(c.angleLabel->text(), QString::fromUtf8("8\u00B0"));

  QTest::keyClick(c.corner, Qt::Key_Right);
  QTest::keyClick(c.nocorner, Qt::Key_Left);
  QTest::keyClick(c.angle, Qt::Key_End);
  EXPECT_EQ(c.cornerLabel->text(), "76%");
  EXPECT_EQ(c.nocornerLabel->text(), "34%");
  EXPECT_EQ(c.angleLabel->text(), QString::fromUtf8("15\u00B0"));
  c.corner->setValue(1);
  EXPECT_EQ(c.cornerLabel->text(), "1%");
}

// ---------------------------------------------------------------- Load and Store

struct TLoadCase {
  const char* name;
  // Thresholds as fractions, e.g. 0.75 for 75 %.
  long double corner;
  long double nocorner;
  std::int32_t angle;
  long double autoExpand;
  bool autoSplit, ignoreEdges, refine, trim;
  // What the controls show.
  int cornerShown, nocornerShown, angleShown;
  double autoExpandShown;
  // Whether Store gives the loaded values back exactly (false where a value lay
  // outside the control's range or between its steps).
  bool roundTrip;
};

// Printing only the name keeps gtest's messages about the parameter short and readable.
std::ostream& operator<<(std::ostream& out, const TLoadCase& c) { return out << c.name; }

class CalibrationLoadStore : public testing::TestWithParam<TLoadCase> {};

TEST_P(CalibrationLoadStore, ShowsTheSettingsAndStoresThemBack) {
  const TLoadCase& c = GetParam();
  TSettings loaded;
  // The braces follow the calibration struct's field order: corner, nocorner, angle, autoExpand,
  // then ignoreEdges before autoSplit, the reverse of TLoadCase's order.
  loaded.calibration = {c.corner, c.nocorner, c.angle, c.autoExpand, c.ignoreEdges, c.autoSplit};
  loaded.RefineEdges = c.refine;
  loaded.TrimBorders = c.trim;

  ScriptedPrompter prompter;
  TfrmCalibparams dialog(prompter);
  const TControls k = ControlsOf(dialog);
  dialog.Load(loaded);
  EXPECT_EQ(k.corner->value(), c.cornerShown);
  EXPECT_EQ(k.nocorner->value(), c.nocornerShown);
  EXPECT_EQ(k.angle->value(), c.angleShown);
  // Compared exactly as doubles: 10/100 loaded must land on the same double as the literal 0.1.
  EXPECT_EQ(k.autoExpand->value(), c.autoExpandShown);
  EXPECT_EQ(k.cornerLabel->text(), QString::number(c.cornerShown) + "%");
  EXPECT_EQ(k.nocornerLabel->text(), QString::number(c.nocornerShown) + "%");
  EXPECT_EQ(k.angleLabel->text(), QString::number(c.angleShown) + QChar(0x00B0));
  EXPECT_EQ(k.autoSplit->isChecked(), c.autoSplit);
  EXPECT_EQ(k.clip->isChecked(), c.ignoreEdges);
  EXPECT_EQ(k.refine->isChecked(), c.refine);
  EXPECT_EQ(k.trim->isChecked(), c.trim);

  // Stored over other values: every edited field is written, nothing else touched.
  TSettings stored = UnusualSettings();
  // The booleans are flipped first, so each expectation below holds only if Store writes that
  // field.
  stored.calibration.autoSplit = !c.autoSplit;
  stored.calibration.ignoreEdges = !c.ignoreEdges;
  stored.RefineEdges = !c.refine;
  stored.TrimBorders = !c.trim;
  dialog.Store(stored);
  // The stored value is the shown integer over 100, so a clamped load stores the clamped value:
  // 150 % shown as 100 stores 1.0.
  EXPECT_EQ(stored.calibration.cornerThreshold, static_cast<long double>(c.cornerShown) / 100);
  EXPECT_EQ(stored.calibration.noCornerThreshold, static_cast<long double>(c.nocornerShown) / 100);
  EXPECT_EQ(stored.calibration.angleThreshold, c.angleShown);
  EXPECT_EQ(stored.calibration.autoSplit, c.autoSplit);
  EXPECT_EQ(stored.calibration.ignoreEdges, c.ignoreEdges);
  EXPECT_EQ(stored.RefineEdges, c.refine);
  EXPECT_EQ(stored.TrimBorders, c.trim);
  EXPECT_EQ(stored.JPGQuality, 55);
  EXPECT_EQ(stored.FileFormat, 2);
  // Cases that clamp or round cannot give the loaded values back, so the full comparison is
  // skipped for them.
  if (c.roundTrip)
    ExpectSameEdits(stored, loaded);
}

// Values as the settings file gives them: percent / 100, auto expand hundredths / 100.
INSTANTIATE_TEST_SUITE_P(
    , CalibrationLoadStore,
    testing::Values(
        TLoadCase{"defaults", 75.0L / 100, 35.0L / 100, 8, 50.0L / 100, true, false, true, false, 75, 35, 8, 0.5,
                  true},
        TLoadCase{"every_box_flipped", 60.0L / 100, 40.0L / 100, 15, -500.0L / 100, false, true, false, true, 60,
                  40, 15, -5.0, true},
        TLoadCase{"range_ends", 100.0L / 100, 1.0L / 100, 2, 500.0L / 100, true, true, true, true, 100, 1, 2, 5.0,
                  true},
        // A tenth and a third of a percent are no binary fractions: they must survive
        // the spin box's double exactly as the file gives them.
        TLoadCase{"hundredths", 33.0L / 100, 7.0L / 100, 11, 10.0L / 100, false, false, true, false, 33, 7, 11, 0.1,
                  true},
        TLoadCase{"auto_expand_thirds", 80.0L / 100, 20.0L / 100, 5, -333.0L / 100, true, false, false, false, 80,
                  20, 5, -3.33, true},
        // Hand-edited files: shown at the nearer end of the range.
        TLoadCase{"beyond_the_ranges", 150.0L / 100, 0.0L, 0, 700.0L / 100, true, false, true, false, 100, 1, 2, 5.0,
                  false},
        TLoadCase{"below_the_ranges", -20.0L / 100, 250.0L / 100, 40, -900.0L / 100, true, false, true, false, 1,
                  100, 15, -5.0, false},
        // Round ties to even (both exact binary fractions): 62.5 % shows 62, 37.5 % shows 38.
        TLoadCase{"ties_to_even", 0.625L, 0.375L, 8, 0.5L, true, false, true, false, 62, 38, 8, 0.5, false}),
    [](const testing::TestParamInfo<TLoadCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Defaults changes only the controls and asks nothing; a later Store writes the recommended set
// over the unusual one.
TEST(CalibrationDialog, DefaultsFillInTheRecommendedSetWithoutStoring) {
  ScriptedPrompter prompter;
  TfrmCalibparams dialog(prompter);
  const TControls c = ControlsOf(dialog);
  const TSettings original = UnusualSettings();
  dialog.Load(original);
  ASSERT_FALSE(c.trim->isEnabled());  // refinement is off in these settings

  QTest::mouseClick(c.defaults, Qt::LeftButton);
  EXPECT_EQ(c.corner->value(), 75);
  EXPECT_EQ(c.nocorner->value(), 35);
  EXPECT_EQ(c.angle->value(), 8);
  EXPECT_EQ(c.cornerLabel->text(), "75%");
  EXPECT_EQ(c.nocornerLabel->text(), "35%");
  EXPECT_EQ(c.angleLabel->text(), QString::fromUtf8("8\u00B0"));
  EXPECT_EQ(c.autoExpand->value(), 0.5);
  EXPECT_TRUE(c.autoSplit->isChecked());
  // Unlike a fresh settings file, the button turns ignoring the edges on.
  EXPECT_TRUE(c.clip->isChecked());
  EXPECT_TRUE(c.refine->isChecked());
  EXPECT_FALSE(c.trim->isChecked());
  // Defaults turns refinement on, so the trim box is offered again.
  EXPECT_TRUE(c.trim->isEnabled());
  EXPECT_TRUE(prompter.asked.empty());

  TSettings stored = original;
  dialog.Store(stored);
  TSettings expected = original;
  // Order as the struct holds it: 0.75, 0.35, 8, 0.5, then ignoreEdges and autoSplit both true.
  expected.calibration = {0.75L, 0.35L, 8, 0.5L, true, true};
  expected.RefineEdges = true;
  expected.TrimBorders = false;
  ExpectSameEdits(stored, expected);
}

TEST(CalibrationDialog, BorderCuttingIsOfferedOnlyWithRefinement) {
  ScriptedPrompter prompter;
  TfrmCalibparams dialog(prompter);
  const TControls c = ControlsOf(dialog);
  TSettings settings;
  settings.RefineEdges = true;
  settings.TrimBorders = true;
  dialog.Load(settings);
  EXPECT_TRUE(c.trim->isEnabled());

  // Turning refinement off disables the trim box without unchecking it.
  c.refine->click();
  EXPECT_FALSE(c.trim->isEnabled());
  // The user's choice is kept for when refinement comes back.
  EXPECT_TRUE(c.trim->isChecked());
  c.refine->click();
  EXPECT_TRUE(c.trim->isEnabled());
  EXPECT_TRUE(c.trim->isChecked());
}

// ---------------------------------------------------------------- OK: the gap rule and the question

struct TGapCase {
  int corner;
  int nocorner;
  bool accepted;
};

// Printed as corner/nocorner, e.g. "54/35".
std::ostream& operator<<(std::ostream& out, const TGapCase& c) {
  return out << c.corner << "/" << c.nocorner;
}

class CalibrationGapRule : public testing::TestWithParam<TGapCase> {};

// The gap is counted in points, not as a ratio: 55/35 passes at exactly 20 and 54/35 fails at 19,
// although 54 is far more than a fifth above 35; 21/1 passes, 20/1 fails, and equal or reversed
// pairs fail.
TEST_P(CalibrationGapRule, AcceptsOnlyTwentyPointsApart) {
  const TGapCase& c = GetParam();
  ScriptedPrompter prompter;
  // One Yes is enough, since a refused gap never reaches the question.
  prompter.answers = {TPromptAnswer::Yes};
  TfrmCalibparams dialog(prompter);
  const TControls k = ControlsOf(dialog);
  const TSettings original = UnusualSettings();
  dialog.Load(original);
  k.corner->setValue(c.corner);
  k.nocorner->setValue(c.nocorner);

  TSettings settings = original;
  // Validate warns on its own, which is why a refused case sees two warnings.
  EXPECT_EQ(dialog.Validate(), c.accepted);
  EXPECT_EQ(dialog.Confirm(settings), c.accepted);

  if (c.accepted) {
    // The rule passes silently; only the question is asked.
    ASSERT_EQ(prompter.asked.size(), 1U);
    EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Confirmation);
    EXPECT_EQ(prompter.asked[0].buttons, TPromptButtons::YesNo);
    EXPECT_EQ(prompter.asked[0].text, kProceedText);
    EXPECT_EQ(settings.calibration.cornerThreshold, static_cast<long double>(c.corner) / 100);
    EXPECT_EQ(settings.calibration.noCornerThreshold, static_cast<long double>(c.nocorner) / 100);
  } else {
    // Warned once by Validate, once by Confirm; never asked to proceed, nothing stored.
    ASSERT_EQ(prompter.asked.size(), 2U);
    for (const ScriptedPrompter::Question& question : prompter.asked) {
      EXPECT_EQ(question.kind, TPromptKind::Warning);
      EXPECT_EQ(question.buttons, TPromptButtons::Ok);
      EXPECT_EQ(question.text, kGapWarningText);
    }
    ExpectSameEdits(settings, original);
  }
}

INSTANTIATE_TEST_SUITE_P(, CalibrationGapRule,
                         testing::Values(TGapCase{55, 35, true}, TGapCase{54, 35, false}, TGapCase{75, 35, true},
                                         TGapCase{100, 80, true}, TGapCase{100, 81, false}, TGapCase{21, 1, true},
                                         TGapCase{20, 1, false}, TGapCase{35, 55, false}, TGapCase{50, 50, false}));

// Answers are used in order: the first Confirm gets No, the second Yes.
TEST(CalibrationDialog, AnsweringNoStoresNothing) {
  ScriptedPrompter prompter;
  prompter.answers = {TPromptAnswer::No, TPromptAnswer::Yes};
  TfrmCalibparams dialog(prompter);
  const TControls c = ControlsOf(dialog);
  const TSettings original = UnusualSettings();
  dialog.Load(original);
  // Puts the recommended set into the controls directly, as the Defaults button does, so the
  // second Confirm stores 0.75 with ignoreEdges on.
  dialog.RestoreDefaults();

  TSettings settings = original;
  EXPECT_FALSE(dialog.Confirm(settings));
  ExpectSameEdits(settings, original);
  // Defaults put corner and nocorner 40 points apart, so no gap warning comes before the question.
  ASSERT_EQ(prompter.Texts(), std::vector<std::string>{kProceedText});

  // The dialog keeps what was shown; asked again and answered Yes, it stores it.
  EXPECT_EQ(c.corner->value(), 75);
  EXPECT_TRUE(dialog.Confirm(settings));
  EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{kProceedText, kProceedText}));
  EXPECT_EQ(settings.calibration.cornerThreshold, 0.75L);
  EXPECT_TRUE(settings.calibration.ignoreEdges);
  EXPECT_TRUE(settings.RefineEdges);
  EXPECT_FALSE(settings.TrimBorders);
}

// ---------------------------------------------------------------- the modal dialog

TEST(CalibrationDialog, RefusedGapKeepsTheDialogOpenUntilMended) {
  // Ok acknowledges the gap warning and Yes answers the question; the script must cover both
  // prompts.
  ScriptedPrompter prompter;
  prompter.answers = {TPromptAnswer::Ok, TPromptAnswer::Yes};
  TfrmCalibparams dialog(prompter);
  const TControls c = ControlsOf(dialog);
  TSettings settings = UnusualSettings();
  const TSettings original = settings;
  bool stillOpenAfterWarning = false;
  std::optional<TSettings> duringDialog;

  // 54 against 35 is one point short, so the first OK warns and keeps the dialog open; raising the
  // corner to 55 makes the gap exactly 20, and the second OK asks and stores.
  WhenShown(dialog, [&] {
    c.corner->setValue(54);
    c.nocorner->setValue(35);
    QTest::mouseClick(c.ok, Qt::LeftButton);
    stillOpenAfterWarning = dialog.isVisible();
    // Snapshot of the caller's settings while the dialog is still open, showing that a refused OK
    // writes nothing.
    duringDialog = settings;
    c.corner->setValue(55);
    QTest::mouseClick(c.ok, Qt::LeftButton);
  });
  // Execute blocks in the modal loop, so the clicks must already be scheduled by WhenShown.
  EXPECT_TRUE(dialog.Execute(settings));

  EXPECT_TRUE(stillOpenAfterWarning);
  ASSERT_TRUE(duringDialog.has_value());
  ExpectSameEdits(*duringDialog, original);
  ASSERT_EQ(prompter.asked.size(), 2U);
  EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Warning);
  EXPECT_EQ(prompter.asked[0].buttons, TPromptButtons::Ok);
  EXPECT_EQ(prompter.asked[0].text, kGapWarningText);
  EXPECT_EQ(prompter.asked[1].kind, TPromptKind::Confirmation);
  EXPECT_EQ(prompter.asked[1].buttons, TPromptButtons::YesNo);
  EXPECT_EQ(prompter.asked[1].text, kProceedText);
  EXPECT_EQ(settings.calibration.cornerThreshold, 0.55L);
  EXPECT_EQ(settings.calibration.noCornerThreshold, 0.35L);
  // The rest as shown at opening.
  EXPECT_EQ(settings.calibration.angleThreshold, 3);
  EXPECT_EQ(settings.calibration.autoExpand, -2.5L);
  EXPECT_FALSE(settings.calibration.autoSplit);
  EXPECT_TRUE(settings.TrimBorders);
}

// Defaults followed by Cancel closes without any prompt; Execute returns false and the settings
// keep their values.
TEST(CalibrationDialog, DefaultsThenCancelChangesNothing) {
  ScriptedPrompter prompter;
  TfrmCalibparams dialog(prompter);
  const TControls c = ControlsOf(dialog);
  TSettings settings = UnusualSettings();
  const TSettings original = settings;
  WhenShown(dialog, [&] {
    QTest::mouseClick(c.defaults, Qt::LeftButton);
    QTest::mouseClick(c.cancel, Qt::LeftButton);
  });
  EXPECT_FALSE(dialog.Execute(settings));
  ExpectSameEdits(settings, original);
  EXPECT_TRUE(prompter.asked.empty());
}

// Defaults then OK asks the question; No keeps the dialog open, and Escape then rejects it without
// a second prompt.
TEST(CalibrationDialog, EscapeAndNoBothLeaveTheSettings) {
  ScriptedPrompter prompter;
  prompter.answers = {TPromptAnswer::No};
  TfrmCalibparams dialog(prompter);
  const TControls c = ControlsOf(dialog);
  TSettings settings = UnusualSettings();
  const TSettings original = settings;
  bool openAfterNo = false;
  WhenShown(dialog, [&] {
    QTest::mouseClick(c.defaults, Qt::LeftButton);
    QTest::mouseClick(c.ok, Qt::LeftButton);
    openAfterNo = dialog.isVisible();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(dialog.Execute(settings));
  EXPECT_TRUE(openAfterNo);
  ExpectSameEdits(settings, original);
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kProceedText});
}

// The command of the main window's menus: true (settings changed) only on a confirmed
// dialog, so that the caller knows when to detect again and save.
struct TCommandCase {
  const char* name;
  bool confirm;          // click OK and answer Yes, else Cancel
  bool turnAutoSplitOff;
};

std::ostream& operator<<(std::ostream& out, const TCommandCase& c) { return out << c.name; }

class CalibrateParamsCommand : public testing::TestWithParam<TCommandCase> {};

// The dialog is created inside CalibrateParams, so the timer finds it as the active modal widget
// rather than through a pointer.
TEST_P(CalibrateParamsCommand, ReportsWhetherTheCalibrationChanged) {
  const TCommandCase& c = GetParam();
  ScriptedPrompter prompter;
  prompter.answers = {TPromptAnswer::Yes};
  QWidget owner;
  TSettings settings;
  // With refinement on, the trim box is enabled when the dialog opens, as it would be for a user.
  settings.RefineEdges = true;
  const TSettings original = settings;
  QString shownTitle;

  WhenShown(owner, [&] {
    auto* dialog = qobject_cast<TfrmCalibparams*>(QApplication::activeModalWidget());
    // A failing ASSERT here returns only from the lambda; the dialog stays open until the guard
    // timer rejects it.
    ASSERT_NE(dialog, nullptr);
    shownTitle = dialog->windowTitle();
    const TControls k = ControlsOf(*dialog);
    k.angle->setValue(12);
    if (c.turnAutoSplitOff)
      k.autoSplit->setChecked(false);
    k.trim->setChecked(true);
    QTest::mouseClick(c.confirm ? k.ok : k.cancel, Qt::LeftButton);
  });
  // Blocks in the dialog's modal loop while the timers above drive it.
  const bool changed = CalibrateParams(settings, prompter, &owner);

  EXPECT_EQ(shownTitle, "Set Calibration Parameters");
  EXPECT_EQ(changed, c.confirm);
  if (c.confirm) {
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{kProceedText});
    EXPECT_EQ(settings.calibration.angleThreshold, 12);
    EXPECT_EQ(settings.calibration.autoSplit, !c.turnAutoSplitOff);
    EXPECT_TRUE(settings.TrimBorders);
    // Controls left alone store back what was loaded, here the default corner threshold.
    EXPECT_EQ(settings.calibration.cornerThreshold, original.calibration.cornerThreshold);
  } else {
    EXPECT_TRUE(prompter.asked.empty());
    ExpectSameEdits(settings, original);
  }
}

INSTANTIATE_TEST_SUITE_P(, CalibrateParamsCommand,
                         testing::Values(TCommandCase{"confirmed", true, false},
                                         TCommandCase{"confirmed_with_auto_split_off", true, true},
                                         TCommandCase{"cancelled", false, false}),
                         [](const testing::TestParamInfo<TCommandCase>& caseInfo) { return std::string(caseInfo.param.name); });

// ---------------------------------------------------------------- the explanation window

TEST(CalibrationExplanation, OpensFromTheLinkWithItsText) {
  ScriptedPrompter prompter;
  TfrmCalibparams dialog(prompter);
  auto* link = test::Named<QLabel>(dialog, "lbSeeExplanation");
  QString title;
  QString text;
  bool readOnly = false;
  QString closeCaption;
  bool closedByButton = false;

  // The explanation window runs modally from the link, so the timer acts inside its loop and
  // closes it with its own button.
  WhenShown(dialog, [&] {
    auto* window = qobject_cast<TfrmExplanation*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    title = window->windowTitle();
    auto* memo = test::Named<QPlainTextEdit>(*window, "mmExplanation");
    text = memo->toPlainText();
    readOnly = memo->isReadOnly();
    auto* close = test::Named<QPushButton>(*window, "btnClose");
    closeCaption = close->text();
    QTest::mouseClick(close, Qt::LeftButton);
    // Recorded right after the click, before the window's loop returns.
    closedByButton = !window->isVisible();
  });
  // The label's link is what a click on "See explanation >" activates.
  emit link->linkActivated("#explanation");

  EXPECT_EQ(title, "Calibration parameters short explanation");
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(closeCaption, "Close");
  EXPECT_TRUE(closedByButton);
  // The memo must show exactly the text ExplanationText returns; the loop below then checks the
  // points that text has to make.
  EXPECT_EQ(text, TfrmExplanation::ExplanationText());
  // What the window must tell: how the thresholds work together and what raising and
  // lowering does, the enforced gap, even lighting, the angle, and that values vary.
  for (const char* point : {"Corner threshold and nocorner threshold work together", "fewer false detections",
                            "more photos may be missed", "at least 20% higher", "does not accept",
                            "lower nocorner threshold may work better", "more skewed than this angle are ignored",
                            "vary with the scanner and with the scan"})
    EXPECT_TRUE(text.contains(point)) << point;
  // Opening the explanation asks nothing through the prompter.
  EXPECT_TRUE(prompter.asked.empty());
}

} // namespace
} // namespace fq
