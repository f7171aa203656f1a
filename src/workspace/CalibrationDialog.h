// The dialog "Set Calibration Parameters" that edits the calibration of split detection
// (corner and nocorner thresholds, angle threshold, auto expand, ignoring the scan's
// edges, automatic splitting) and the two refinement switches, and the window that
// explains the parameters in a few paragraphs.
//
// The dialog only edits the settings in memory, and only when it is confirmed. Running
// detection again and writing the settings file are the main window's part after a
// confirmed dialog (see CalibrateParams).
#pragma once

#include "output/Settings.h"
#include "widgets/Prompter.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QWidget;

namespace fq {

class TFlatButton;

class TfrmCalibparams : public QDialog {
  Q_OBJECT
public:
  // The ranges the controls offer: thresholds in whole percent, the angle in whole
  // degrees, auto expand in percent with two decimals (the resolution it is stored in).
  static constexpr int kMinThreshold = 1;
  static constexpr int kMaxThreshold = 100;
  static constexpr int kMinAngle = 2;
  static constexpr int kMaxAngle = 15;
  static constexpr double kMinAutoExpand = -5.0;
  static constexpr double kMaxAutoExpand = 5.0;
  // The least distance, in percent points, by which the corner threshold must lie above
  // the nocorner threshold.
  static constexpr int kThresholdGap = 20;

  // What "Defaults" fills in.
  static constexpr int kDefaultCorner = 75;
  static constexpr int kDefaultNocorner = 35;
  static constexpr int kDefaultAngle = 8;
  static constexpr double kDefaultAutoExpand = 0.5;
  static constexpr bool kDefaultAutoSplit = true;
  static constexpr bool kDefaultIgnoreEdges = true;
  static constexpr bool kDefaultRefineEdges = true;
  static constexpr bool kDefaultTrimBorders = false;

  // The warning of the gap rule (warning, OK) and the question before anything is
  // stored (confirmation, Yes/No).
  static constexpr const char* kGapWarning = "Corner threshold must be at least 20% higher than nocorner threshold!";
  static constexpr const char* kProceedQuestion =
      "All splits will be lost and recreated after calibration. Do you wish to proceed?";

  // prompter: asks the two questions above; must outlive the dialog.
  explicit TfrmCalibparams(Prompter& prompter, QWidget* parent = nullptr);

  // Fills the dialog from settings and runs it modally. OK (see Confirm) stores into
  // settings and gives true; Cancel, Escape or closing the window leave settings exactly
  // as they were and give false.
  bool Execute(TSettings& settings);

  // Shows settings: corner and nocorner as Round(fraction x 100) (ties to even), the
  // angle, auto expand, the four check boxes; values outside a control's range are
  // shown at the nearer end of it. Updates the three value labels.
  void Load(const TSettings& settings);

  // Writes what the controls show into settings: thresholds as position / 100, the
  // angle, auto expand as Round(value x 100) / 100 (the value the settings file gives
  // back), automatic splitting, ignore edges, RefineEdges and TrimBorders. Nothing else
  // is touched.
  void Store(TSettings& settings) const;

  // "Defaults": corner 75, nocorner 35, angle 8, auto expand 0.5, automatic splitting
  // on, ignore edges on, refinement on, border cutting off. Shown only; nothing is stored.
  void RestoreDefaults();

  // The gap rule: true when the corner threshold lies at least kThresholdGap points
  // above the nocorner threshold; otherwise shows kGapWarning and gives false.
  bool Validate();

  // What OK does, without closing the dialog: Validate, then kProceedQuestion; on Yes
  // stores into settings (Store) and gives true. A broken rule or No stores nothing and
  // gives false, and the dialog stays open.
  bool Confirm(TSettings& settings);

  // Opens the explanation window modally over this dialog ("See explanation >").
  void ShowExplanation();

  // The texts the value labels show for a track bar position: "75%", "8°".
  [[nodiscard]] static QString PercentText(int position);
  [[nodiscard]] static QString DegreeText(int position);

private:
  void RefreshLabels();
  void RefreshRefinement();
  void OkClicked();

  Prompter& FPrompter;
  QCheckBox* FAutoSplitBox;
  QSlider* FCornerBar;
  QLabel* FCornerLabel;
  QSlider* FNocornerBar;
  QLabel* FNocornerLabel;
  QSlider* FAngleBar;
  QLabel* FAngleLabel;
  QDoubleSpinBox* FAutoExpandEdit;
  QCheckBox* FClipBox;
  QCheckBox* FRefineBox;
  QCheckBox* FTrimBox;
  QLabel* FExplanationLink;
  TFlatButton* FOkButton;
  TFlatButton* FCancelButton;
  TFlatButton* FDefaultButton;
  // Where OK stores while Execute runs.
  TSettings* FTarget = nullptr;
};

// The window "Calibration parameters short explanation": a read-only text about the
// parameters and a "Close" button.
class TfrmExplanation : public QDialog {
  Q_OBJECT
public:
  explicit TfrmExplanation(QWidget* parent = nullptr);

  // The text the window shows.
  [[nodiscard]] static QString ExplanationText();

private:
  QPlainTextEdit* FText;
  TFlatButton* FCloseButton;
};

// The command "Calibration": shows the dialog modally over parent with settings filled
// in. Gives true when the user confirmed it; settings then hold the new values, and the
// caller must refresh its drawing and controls (automatic splitting may have been
// switched off), run detection again and write the settings file. Gives false, with
// settings untouched, when the dialog was cancelled.
bool CalibrateParams(TSettings& settings, Prompter& prompter, QWidget* parent);

} // namespace fq
