/*
 * Lets the user pick the saved photos' file format and JPEG quality, and copies them between the
 * controls and a TSettings. Execute calls Load, runs the dialog modally and calls Store only on
 * accept. Every change of format or slider goes through RefreshQuality, which updates the number
 * label and shows the quality panel only for JPEG and the hint only for GIF. Defaults changes the
 * controls only; settings change only through Store.
 */
#include "workspace/FileFormatDialog.h"

#include "widgets/FlatButton.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace fq {
namespace {

// The list's order is the stored number of the format.
const char* const kFormatNames[] = {"JPEG", "TIFF", "PNG", "GIF"};
// Taken from the name list, so it is 4, and the valid stored formats are 0 to 3.
constexpr int kFormatCount = static_cast<int>(std::size(kFormatNames));
// These are indices into kFormatNames and must move with it if the list is reordered.
constexpr int kJpegIndex = 0;
constexpr int kGifIndex = 3;

} // namespace

TfrmFileFormat::TfrmFileFormat(QWidget* parent)
    : QDialog(parent), FFormatList(new QComboBox(this)), FQualityPanel(new QWidget(this)),
      FQualitySlider(new QSlider(Qt::Horizontal, FQualityPanel)), FQualityLabel(new QLabel(FQualityPanel)),
      FFormatHint(new QLabel("GIF files hold no resolution and no colour profile: photos saved as GIF "
                             "print at a size of the viewer's choosing and lose the scan's colour profile.",
                             this)),
      FSaveButton(new TFlatButton("OK", this)), FCancelButton(new TFlatButton("Cancel", this)),
      FDefaultButton(new TFlatButton("Defaults", this)) {
  setObjectName("frmFileFormat");
  setWindowTitle("Set file format of saved photos");
  setModal(true);

  FFormatList->setObjectName("cbFileFormat");
  for (const char* name : kFormatNames)
    FFormatList->addItem(name);

  FQualityPanel->setObjectName("pnQuality");
  FQualitySlider->setObjectName("tbQuality");
  FQualitySlider->setRange(kMinQuality, kMaxQuality);
  FQualitySlider->setSingleStep(1);
  FQualitySlider->setPageStep(10);
  FQualitySlider->setTickPosition(QSlider::TicksBelow);
  FQualitySlider->setTickInterval(10);
  FQualityLabel->setObjectName("lbQuality");
  // Wide enough for "100", so the slider does not jump as the number grows.
  FQualityLabel->setMinimumWidth(FQualityLabel->fontMetrics().horizontalAdvance("1000"));
  FQualityLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* qualityLayout = new QHBoxLayout(FQualityPanel);
  qualityLayout->setContentsMargins(0, 0, 0, 0);
  qualityLayout->addWidget(new QLabel("JPEG quality:", FQualityPanel));
  qualityLayout->addWidget(FQualitySlider, 1);
  qualityLayout->addWidget(FQualityLabel);
  // Hiding the panel for the other formats keeps its room, so the buttons stay where
  // the mouse expects them.
  QSizePolicy keepRoom = FQualityPanel->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  FQualityPanel->setSizePolicy(keepRoom);

  FFormatHint->setObjectName("lbFormatHint");
  FFormatHint->setWordWrap(true);

  FSaveButton->setObjectName("btnSave");
  FCancelButton->setObjectName("btnCancel");
  FDefaultButton->setObjectName("btnDefault");
  FSaveButton->setDefault(true);

  auto* form = new QFormLayout;
  form->addRow("File format:", FFormatList);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FDefaultButton);
  buttons->addStretch(1);
  buttons->addWidget(FSaveButton);
  buttons->addWidget(FCancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  layout->addLayout(form);
  layout->addWidget(FQualityPanel);
  layout->addWidget(FFormatHint);
  layout->addSpacing(4);
  layout->addLayout(buttons);
  setMinimumWidth(380);

  // Both the list and the slider lead to the same refresh, so the label and the panels never lag
  // behind the controls.
  connect(FFormatList, &QComboBox::currentIndexChanged, this, [this] { RefreshQuality(); });
  connect(FQualitySlider, &QSlider::valueChanged, this, [this] { RefreshQuality(); });
  connect(FDefaultButton, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
  connect(FSaveButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Starts the dialog in the default state even if it is shown before Execute loads real settings.
  Load(TSettings{});
}

// Load runs on every call, so each opening shows the settings as they are now, not what was left
// from the last run.
bool TfrmFileFormat::Execute(TSettings& settings) {
  Load(settings);
  if (exec() != QDialog::Accepted)
    return false;
  Store(settings);
  return true;
}

void TfrmFileFormat::Load(const TSettings& settings) {
  // A stored number outside 0 to 3, for example 7 or -1, shows kDefaultFormat instead.
  const int format = settings.FileFormat >= 0 && settings.FileFormat < kFormatCount ? settings.FileFormat
                                                                                    : kDefaultFormat;
  FFormatList->setCurrentIndex(format);
  // A quality out of range is brought to the nearest end: 5 shows 20, and 150 shows 100.
  FQualitySlider->setValue(std::clamp(settings.JPGQuality, kMinQuality, kMaxQuality));
  // Setting the index or value that is already shown emits no signal, so this call keeps the label
  // and the panels in step anyway.
  RefreshQuality();
}

void TfrmFileFormat::Store(TSettings& settings) const {
  // A list with no current item reports -1, which is stored as 0.
  settings.FileFormat = std::max(FFormatList->currentIndex(), 0);
  settings.JPGQuality = FQualitySlider->value();
}

void TfrmFileFormat::RestoreDefaults() {
  FFormatList->setCurrentIndex(kDefaultFormat);
  FQualitySlider->setValue(kDefaultQuality);
  RefreshQuality();
}

void TfrmFileFormat::RefreshQuality() {
  FQualityLabel->setText(QString::number(FQualitySlider->value()));
  // The panel keeps its room when hidden, so switching formats does not move the buttons.
  FQualityPanel->setVisible(FFormatList->currentIndex() == kJpegIndex);
  FFormatHint->setVisible(FFormatList->currentIndex() == kGifIndex);
}

} // namespace fq
