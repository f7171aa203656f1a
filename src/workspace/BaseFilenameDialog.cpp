/*
 * Builds and runs the modal dialog that edits the base name, the digit count and the next counter
 * value used to name new scans, with a live preview of the next base filename. Execute loads the
 * given settings, points FTarget at them and runs the dialog. OK goes through OkClicked to
 * Confirm, which may ask before the counter goes down, writes the settings file, and only then
 * copies the values back. Every edit of the three inputs rebuilds the preview through
 * RefreshPreview. FOpeningValue, set by Load, is what Confirm compares the new counter with.
 */
#include "workspace/BaseFilenameDialog.h"

#include "imaging/TextTrim.h"
#include "widgets/FlatButton.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>

namespace fq {

TfrmBaseFilename::TfrmBaseFilename(Prompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter), FNameBaseEdit(new QLineEdit(this)), FValueSizeEdit(new QSpinBox(this)),
      FNextValueEdit(new QSpinBox(this)), FPreviewEdit(new QLineEdit(this)),
      FOkButton(new TFlatButton("OK", this)), FCancelButton(new TFlatButton("Cancel", this)) {
  setObjectName("frmBaseFilename");
  setWindowTitle("Base Filename settings");
  setModal(true);

  auto* heading = new QLabel("Base filename settings", this);
  heading->setObjectName("lbHeading");
  QFont headingFont = heading->font();
  headingFont.setBold(true);
  headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
  heading->setFont(headingFont);

  auto* explanation = new QLabel(
      "Every newly scanned image gets a base filename made of the base name and a running number. "
      "The photos split from the image inherit it, each with its own number added. "
      "Here you can change how the base filename of the next scans is made.",
      this);
  explanation->setObjectName("lbExplanation");
  explanation->setWordWrap(true);

  FNameBaseEdit->setObjectName("edNameBase");
  FValueSizeEdit->setObjectName("seValueSize");
  FValueSizeEdit->setRange(kMinValueSize, kMaxValueSize);
  FNextValueEdit->setObjectName("seNextValue");
  FNextValueEdit->setRange(kMinNextValue, kMaxNextValue);
  FPreviewEdit->setObjectName("edNextBase");
  FPreviewEdit->setReadOnly(true);
  // The preview is not an input; Tab should go from the numbers to the buttons.
  FPreviewEdit->setFocusPolicy(Qt::NoFocus);
  QPalette previewPalette = FPreviewEdit->palette();
  // Painting the read-only preview in the window colour sets it apart from the editable fields
  // above it.
  previewPalette.setColor(QPalette::Base, previewPalette.color(QPalette::Window));
  FPreviewEdit->setPalette(previewPalette);

  FOkButton->setObjectName("btnOK");
  FCancelButton->setObjectName("btnCancel");
  FOkButton->setDefault(true);

  auto* form = new QFormLayout;
  form->addRow("Base name:", FNameBaseEdit);
  form->addRow("Digits:", FValueSizeEdit);
  form->addRow("Next value:", FNextValueEdit);
  form->addRow("Base filename preview:", FPreviewEdit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FOkButton);
  buttons->addWidget(FCancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  layout->addWidget(heading);
  layout->addWidget(explanation);
  layout->addSpacing(4);
  layout->addLayout(form);
  layout->addSpacing(4);
  layout->addLayout(buttons);
  setMinimumWidth(420);

  connect(FNameBaseEdit, &QLineEdit::textChanged, this, [this] { RefreshPreview(); });
  connect(FValueSizeEdit, &QSpinBox::valueChanged, this, [this] { RefreshPreview(); });
  connect(FNextValueEdit, &QSpinBox::valueChanged, this, [this] { RefreshPreview(); });
  connect(FOkButton, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Fills the fields from default settings, so a dialog shown without Execute still has values and
  // a preview.
  Load(TBaseNameSettings{});
}

bool TfrmBaseFilename::Execute(TBaseNameSettings& settings, const std::filesystem::path& settingsFolder) {
  // Load runs before FTarget is set, and FTarget is cleared once exec returns, so an OK can store
  // into settings only while this call runs; a later OK falls to reject in OkClicked.
  Load(settings);
  FTarget = &settings;
  FSettingsFolder = settingsFolder;
  const int result = exec();
  FTarget = nullptr;
  return result == QDialog::Accepted;
}

void TfrmBaseFilename::Load(const TBaseNameSettings& settings) {
  // The raw value is remembered, not the clamped one: opened with 0, the field shows 1 and cannot
  // go below 0, so no question is ever asked.
  FOpeningValue = settings.nextValue;
  FNameBaseEdit->setText(QString::fromStdString(TrimText(settings.nameBase)));
  FValueSizeEdit->setValue(std::clamp(settings.valueSize, kMinValueSize, kMaxValueSize));
  FNextValueEdit->setValue(std::clamp(settings.nextValue, kMinNextValue, kMaxNextValue));
  // Setting a field to the value it already holds emits no change signal, so the preview is
  // rebuilt here explicitly.
  RefreshPreview();
}

bool TfrmBaseFilename::Confirm(TBaseNameSettings& settings, const std::filesystem::path& settingsFolder) {
  // Only a drop below the opening value asks: opened at 120, choosing 100 asks, while choosing 120
  // or 130 does not.
  if (FNextValueEdit->value() < FOpeningValue &&
      FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, kDecreaseQuestion) != TPromptAnswer::Yes)
    return false;
  // Starting from a copy keeps the other fields of settings as they were; settings itself is
  // overwritten only after the write succeeds, so a declined or failed OK leaves it unchanged.
  TBaseNameSettings chosen = settings;
  chosen.nameBase = TrimText(FNameBaseEdit->text().toStdString());
  chosen.valueSize = FValueSizeEdit->value();
  chosen.nextValue = FNextValueEdit->value();
  try {
    SaveBaseNameSettings(chosen, settingsFolder);
  } catch (const std::exception& error) {
    // Closing with OK here would let the next start read the old counter back and
    // name new scans over photos already saved; keep the dialog open instead.
    FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok,
                  std::string("The base filename settings could not be saved.\r\n") + error.what());
    return false;
  }
  settings = chosen;
  return true;
}

QString TfrmBaseFilename::Preview() const { return FPreviewEdit->text(); }

void TfrmBaseFilename::RefreshPreview() {
  // For example, a base name of "Scan " with 4 digits and next value 7 gives "Scan" followed by 7
  // brought to four digits; the trimming matches what Confirm saves.
  const std::string preview = TrimText(FNameBaseEdit->text().toStdString()) +
                              PadDigits(std::to_string(FNextValueEdit->value()), FValueSizeEdit->value());
  FPreviewEdit->setText(QString::fromStdString(preview));
}

void TfrmBaseFilename::OkClicked() {
  if (FTarget == nullptr) {
    // Shown without Execute there is nowhere to store; closing as accepted would tell
    // the caller that something was saved.
    reject();
    return;
  }
  if (Confirm(*FTarget, FSettingsFolder))
    accept();
}

} // namespace fq
