// The dialog "Base Filename settings": the text, the number of digits and the next
// value of the counter that name newly scanned images. Confirming writes the settings
// file at once; the new values apply from the next scan, the current image keeps its
// name.
#pragma once

#include "output/BaseFileName.h"
#include "widgets/Prompter.h"

#include <QDialog>

#include <cstdint>
#include <filesystem>

class QLineEdit;
class QSpinBox;
class QWidget;

namespace fq {

class TFlatButton;

class TfrmBaseFilename : public QDialog {
  Q_OBJECT
public:
  // The ranges the dialog offers.
  static constexpr int kMinValueSize = 3;
  static constexpr int kMaxValueSize = 9;
  static constexpr int kMinNextValue = 1;
  static constexpr int kMaxNextValue = 999999999;

  // The question asked before the counter is set back.
  static constexpr const char* kDecreaseQuestion =
      "Are you sure you want to decrease the next value? It may cause filename conflicts "
      "overwriting previously scanned photos.";

  // prompter: asks the question above and reports a failed write; must outlive the dialog.
  TfrmBaseFilename(Prompter& prompter, QWidget* parent = nullptr);

  // Fills the dialog from settings and runs it modally. OK (see Confirm) stores into
  // settings and writes the base-name file in settingsFolder, and the result is true;
  // Cancel leaves both as they were and gives false.
  bool Execute(TBaseNameSettings& settings, const std::filesystem::path& settingsFolder);

  // Shows settings (the name base trimmed, the numbers brought into the ranges above)
  // and remembers settings.nextValue as the value at opening.
  void Load(const TBaseNameSettings& settings);

  // What OK does, without closing the dialog. When the next value shown is below the
  // value at opening it asks kDecreaseQuestion (confirmation, Yes/No) and stops on No.
  // Then it writes the shown values (name base trimmed) to the base-name file in
  // settingsFolder; a failed write is shown as an error and stops. Only after a
  // successful write are the values stored into settings and the result true.
  bool Confirm(TBaseNameSettings& settings, const std::filesystem::path& settingsFolder);

  // The preview: the trimmed name base followed by the next value padded (or cut) to
  // the number of digits, without extension.
  [[nodiscard]] QString Preview() const;

private:
  void RefreshPreview();
  void OkClicked();

  Prompter& FPrompter;
  QLineEdit* FNameBaseEdit;
  QSpinBox* FValueSizeEdit;
  QSpinBox* FNextValueEdit;
  QLineEdit* FPreviewEdit;
  TFlatButton* FOkButton;
  TFlatButton* FCancelButton;
  std::int32_t FOpeningValue = 1;
  // Where OK stores while Execute runs.
  TBaseNameSettings* FTarget = nullptr;
  std::filesystem::path FSettingsFolder;
};

} // namespace fq
