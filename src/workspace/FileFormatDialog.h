// The dialog "Set file format of saved photos": the format every split is saved in and
// the JPEG quality. It only edits the two settings; renaming the splits to the new
// extension and saving the settings file is the main window's part after OK.
#pragma once

#include "output/Settings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QSlider;
class QWidget;

namespace fq {

class TFlatButton;

class TfrmFileFormat : public QDialog {
  Q_OBJECT
public:
  // The quality range the slider offers, and the values "Defaults" restores.
  static constexpr int kMinQuality = 20;
  static constexpr int kMaxQuality = 100;
  static constexpr int kDefaultQuality = 80;
  static constexpr int kDefaultFormat = 0; // JPEG

  explicit TfrmFileFormat(QWidget* parent = nullptr);

  // Fills the controls from settings, runs the dialog modally and, on OK, stores the
  // format and the quality into settings and returns true. On Cancel (or Escape, or
  // closing the window) settings stay as they were and the result is false.
  bool Execute(TSettings& settings);

  // Shows settings.FileFormat (a number outside 0..3 shows JPEG) and settings.JPGQuality
  // (brought into kMinQuality..kMaxQuality); the quality panel is shown only for JPEG,
  // and for GIF a hint that it keeps neither the scan's resolution nor its profile.
  void Load(const TSettings& settings);

  // Writes the chosen format (0 JPEG, 1 TIFF, 2 PNG, 3 GIF) and the slider's quality
  // into settings; nothing else is touched.
  void Store(TSettings& settings) const;

  // "Defaults": JPEG at quality kDefaultQuality, shown only; nothing is stored.
  void RestoreDefaults();

private:
  void RefreshQuality();

  QComboBox* FFormatList;
  QWidget* FQualityPanel;
  QSlider* FQualitySlider;
  QLabel* FQualityLabel;
  QLabel* FFormatHint;
  TFlatButton* FSaveButton;
  TFlatButton* FCancelButton;
  TFlatButton* FDefaultButton;
};

} // namespace fq
