#include "scanning/ScanDialog.h"

#include "widgets/Prompter.h"
#include "widgets/FlatButton.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace fq {
namespace {

struct TQualityPreset {
  const char* text;
  int dpi; // 0: the custom field's value
};

const TQualityPreset kPresets[] = {
    {"Low quality (300 DPI - fast)", 300},
    {"Medium quality (600 DPI - recommended)", 600},
    {"High quality (900 DPI - slow)", 900},
    {"Custom quality - set value:", 0},
};

// The top edge of the dialog on the screen, in device-independent pixels.
constexpr int kDialogTop = 200;

QString Q(const std::string& text) { return QString::fromStdString(text); }

bool SameName(const std::string& a, const std::string& b) {
  return QString::compare(Q(a), Q(b), Qt::CaseInsensitive) == 0;
}

bool ContainsUpper(const std::string& text, const char* upperWord) {
  return Q(text).toUpper().contains(QLatin1String(upperWord));
}

} // namespace

std::vector<TScannerEntry> ScannerListEntries(const std::vector<std::string>& wiaNames,
                                              const std::vector<std::string>& twainNames) {
  std::vector<TScannerEntry> entries;
  for (const std::string& name : wiaNames) {
    bool listed = false;
    for (const TScannerEntry& entry : entries)
      listed = listed || SameName(entry.name, name);
    if (!listed)
      entries.push_back({name, skWIA});
  }
  for (const std::string& name : twainNames) {
    if (!ContainsUpper(name, "WIA"))
      entries.push_back({name, skTWAIN});
  }
  return entries;
}

int DefaultScannerIndex(const std::vector<std::string>& entries, const std::string& defaultScanner) {
  const auto first = [&entries](const auto& matches) {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (matches(entries[i]))
        return static_cast<int>(i);
    return -1;
  };
  if (!defaultScanner.empty())
    return first([&](const std::string& name) { return SameName(name, defaultScanner); });
  const int both =
      first([](const std::string& name) { return ContainsUpper(name, "SCAN") && ContainsUpper(name, "WIA"); });
  if (both >= 0)
    return both;
  const int scan = first([](const std::string& name) { return ContainsUpper(name, "SCAN"); });
  // SANE names devices by vendor and model ("Canon LiDE 220"), which rarely say "scan":
  // then the first device is the likely one, rather than none.
  return scan >= 0 || entries.empty() ? scan : 0;
}

int QualityPresetForDPI(int dpi) {
  for (int i = 0; i < TfrmScanner::kCustomPreset; ++i)
    if (kPresets[i].dpi == dpi)
      return i;
  return TfrmScanner::kCustomPreset;
}

TfrmScanner::TfrmScanner(Prompter& prompter, TDeliver deliver, TKeepChoices keepChoices, QWidget* parent)
    : QDialog(parent), FPrompter(prompter), FDeliver(std::move(deliver)), FKeepChoices(std::move(keepChoices)),
      FWiaScan(NewScanner()) {
  setObjectName("frmScanner");
  setWindowTitle("Scan image >>>");
  setModal(true);

  cbScanner = new QComboBox(this);
  cbScanner->setObjectName("cbScanner");
  cbScanner->setMinimumContentsLength(28);
  cbScanner->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbScanQual = new QComboBox(this);
  cbScanQual->setObjectName("cbScanQual");
  for (const TQualityPreset& preset : kPresets)
    cbScanQual->addItem(preset.text);
  seDPI = new QSpinBox(this);
  seDPI->setObjectName("seDPI");
  seDPI->setRange(kMinDPI, kMaxDPI);
  seDPI->setSingleStep(kDPIStep);
  seDPI->setValue(kDefaultDPI);
  seDPI->setAccelerated(true);
  lbDPI = new QLabel("DPI", this);
  lbDPI->setObjectName("lbDPI");
  lbDPI->setBuddy(seDPI);
  // The field comes and goes with the custom preset; keeping its room keeps the quality
  // list from changing width under the mouse.
  for (QWidget* widget : {static_cast<QWidget*>(seDPI), static_cast<QWidget*>(lbDPI)}) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
  }

  lbScanner = new QLabel("Scanner device:", this);
  lbScanner->setObjectName("lbScanner");
  lbScanner->setBuddy(cbScanner);
  lbQuality = new QLabel("Scanning quality:", this);
  lbQuality->setObjectName("lbQuality");
  lbQuality->setBuddy(cbScanQual);
  lbTips = new QLabel(
      "Tips: lay the photos on the glass with a little room between them and away from the "
      "edges, and close the lid. 300 DPI is plenty for the screen; choose 600 DPI or more "
      "for prints and enlargements.",
      this);
  lbTips->setObjectName("lbTips");
  lbTips->setWordWrap(true);
  lbTips->setForegroundRole(QPalette::PlaceholderText);

  btnScan = new TFlatButton("SCAN", this);
  btnScan->setObjectName("btnScan");
  btnScan->setDefault(true);
  btnCancel = new TFlatButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");

  auto* quality = new QHBoxLayout;
  quality->setSpacing(6);
  quality->addWidget(cbScanQual, 1);
  quality->addWidget(seDPI);
  quality->addWidget(lbDPI);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  form->addRow(lbScanner, cbScanner);
  form->addRow(lbQuality, quality);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnScan);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  layout->addLayout(form);
  layout->addWidget(lbTips);
  layout->addSpacing(4);
  layout->addLayout(buttons);
  setMinimumWidth(480);

  connect(cbScanQual, &QComboBox::currentIndexChanged, this, [this] { cbScanQualChange(); });
  connect(btnScan, &QPushButton::clicked, this, [this] { btnScanClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &TfrmScanner::reject);

  ValidateControls();
}

std::unique_ptr<TWIAScan> TfrmScanner::NewScanner() {
  auto scanner = std::make_unique<TWIAScan>();
  // Called on the worker: they only note what happened, for the UI thread to act on once
  // the transfer has ended.
  scanner->OnScanAbort = [this](TWIAScan&) { FTransferAborted = true; };
  scanner->OnScanProgress = [this](TWIAScan& sender, int percent) {
    // TransferImage forgets a request made before it started; the first report comes
    // before any data is read, so a Cancel pressed that early still stops the scan.
    if (FUserCancel.load())
      sender.Cancel();
    QMetaObject::invokeMethod(this, [this, percent] { ShowProgress(percent); }, Qt::QueuedConnection);
  };
  return scanner;
}

void TfrmScanner::ReleaseDevice() {
  // An open SANE device is held for this process alone: other programs could not scan
  // while this one runs. The next attempt connects again anyway.
  if (!Scanning())
    FWiaScan = NewScanner();
}

TfrmScanner::~TfrmScanner() {
  if (FWorker.joinable()) {
    FUserCancel.store(true);
    FWiaScan->Cancel();
    FWorker.join();
  }
  delete FProgress.data();
}

QProgressDialog* TfrmScanner::ProgressDialog() const { return FProgress.data(); }

void TfrmScanner::Scan(const TScanChoices& remembered) {
  if (Scanning())
    return;
  PrepareDialog(remembered);
  exec();
}

void TfrmScanner::InstantScan(const TScanChoices& remembered) {
  if (Scanning())
    return;
  FChoices = remembered;
  FScanSucceeded = false;
  seDPI->setValue(FChoices.scanDPI < 0 ? kDefaultDPI : FChoices.scanDPI);
  FInstant = true;
  CollectDevices();
  btnScanClick();
}

void TfrmScanner::PrepareDialog(const TScanChoices& remembered) {
  FChoices = remembered;
  FScanSucceeded = false;
  FInstant = false;
  CollectDevices();
  seDPI->setValue(FChoices.scanDPI < 0 ? kDefaultDPI : FChoices.scanDPI);
  std::vector<std::string> names;
  for (int i = 0; i < cbScanner->count(); ++i)
    names.push_back(cbScanner->itemText(i).toStdString());
  cbScanner->setCurrentIndex(DefaultScannerIndex(names, FChoices.defaultScanner));
  cbScanQual->setCurrentIndex(QualityPresetForDPI(seDPI->value()));
  ValidateControls();
  SetControlsEnabled(true);
}

void TfrmScanner::CollectDevices() {
  FTwainSourceNames.clear();
  cbScanner->clear();
  std::vector<std::string> wiaNames;
  try {
    FWiaScan->SetOpen(true);
    if (FWiaScan->WIAPresent() == wpYes)
      wiaNames = FWiaScan->Devices();
  } catch (const std::exception&) {
    // A device list cut short is still a list; the attempt reports what is missing.
  }
  // No TWAIN source manager exists on Linux: FTwainSourceNames stays empty.
  for (const TScannerEntry& entry : ScannerListEntries(wiaNames, FTwainSourceNames))
    cbScanner->addItem(Q(entry.name), static_cast<int>(entry.kind));
  cbScanner->setCurrentIndex(-1);
}

void TfrmScanner::btnScanClick() {
  if (Scanning())
    return;
  if (cbScanner->count() == 0) {
    FPrompter.Ask(TPromptKind::Information, TPromptButtons::Ok, "No devices on system!");
    EndAttempt(false);
    return;
  }
  if (cbScanner->currentIndex() < 0 && !FInstant) {
    FPrompter.Ask(TPromptKind::Warning, TPromptButtons::Ok, "Choose a scanner device please!");
    cbScanner->setFocus();
    EndAttempt(false);
    return;
  }
  SetControlsEnabled(false);
  FScanInterrupted = false;

  if (!FInstant) {
    FChoices.defaultScanner = cbScanner->currentText().toStdString();
  } else {
    int found = -1;
    for (int i = 0; i < cbScanner->count() && found < 0; ++i)
      if (SameName(cbScanner->itemText(i).toStdString(), FChoices.defaultScanner))
        found = i;
    if (found < 0) {
      FPrompter.Ask(TPromptKind::Warning, TPromptButtons::Ok,
                    "Device \"" + FChoices.defaultScanner + "\" not found!");
      EndAttempt(false);
      return;
    }
    cbScanner->setCurrentIndex(found);
  }
  // The field holds kMinDPI..kMaxDPI, so the resolution is a usable one.
  FChoices.scanDPI = seDPI->value();
  if (FKeepChoices)
    FKeepChoices(FChoices);
  FScanSucceeded = false;

  if (cbScanner->currentData().toInt() != skWIA) {
    // A TWAIN entry names a source of the TWAIN list, which is empty here: as with a
    // name missing from that list, nothing is scanned.
    EndAttempt(false);
    return;
  }
  try {
    // After an attempt that stopped early the component is a fresh, closed one.
    if (!FWiaScan->Open())
      FWiaScan->SetOpen(true);
    FWiaScan->SetSelectedDevice(cbScanner->currentText().toStdString());
    FWiaScan->SetDPI(FChoices.scanDPI);
    FWiaScan->PrepareScan();
  } catch (const EWIAException& error) {
    ShowRefusal(error);
    EndAttempt(false);
    return;
  } catch (const std::exception& error) {
    ShowError(error.what());
    EndAttempt(false);
    return;
  }
  StartTransfer();
}

void TfrmScanner::StartTransfer() {
  FUserCancel.store(false);
  FTransferAborted = false;

  // Over the dialog when it is showing, else over the window that asked for the scan.
  QWidget* owner = isVisible() ? this : parentWidget();
  FProgress = new QProgressDialog("Scanning...", "Cancel", 0, 100, owner);
  FProgress->setObjectName("pdScanning");
  FProgress->setWindowTitle(windowTitle());
  FProgress->setWindowModality(Qt::ApplicationModal);
  FProgress->setAutoClose(false);
  FProgress->setAutoReset(false);
  FProgress->setMinimumDuration(0);
  // The bar is set directly: QProgressDialog::setValue runs the event loop of a modal
  // dialog, and the end of the transfer must not arrive inside a progress report.
  auto* bar = new QProgressBar(FProgress);
  bar->setObjectName("pbScanning");
  bar->setRange(0, 100); // and empty until the device has started
  FProgress->setBar(bar);
  FProgressBar = bar;
  FProgress->setMinimumWidth(320);
  connect(FProgress, &QProgressDialog::canceled, this, [this] { CancelTransfer(); });
  connect(FProgress, &QDialog::rejected, this, [this] { CancelTransfer(); });
  FProgress->show();

  try {
    FWorker = std::thread([this] {
      bool succeeded = false;
      std::string failure;
      std::optional<std::string> transferError;
      try {
        succeeded = FWiaScan->TransferImage();
      } catch (const EWIAException& error) {
        if (error.Kind() == wekTransfer)
          transferError = error.what();
        else
          failure = error.what();
      } catch (const std::exception& error) {
        failure = error.what();
      }
      QMetaObject::invokeMethod(
          this, [this, succeeded, failure, transferError] { TransferEnded(succeeded, failure, transferError); },
          Qt::QueuedConnection);
    });
  } catch (const std::system_error& error) {
    delete FProgress.data();
    ShowError(std::string("The scan could not be started: ") + error.what());
    EndAttempt(false);
  }
}

void TfrmScanner::ShowProgress(int percent) {
  if (!FProgress || FUserCancel.load())
    return;
  QProgressBar* bar = FProgressBar.data();
  if (!bar)
    return;
  if (percent < 0) {
    bar->setRange(0, 0); // the device cannot tell how much is to come
  } else {
    bar->setRange(0, 100);
    bar->setValue(percent);
  }
}

void TfrmScanner::CancelTransfer() {
  if (!Scanning())
    return;
  FUserCancel.store(true);
  FWiaScan->Cancel();
}

void TfrmScanner::TransferEnded(bool succeeded, const std::string& failure,
                                const std::optional<std::string>& transferError) {
  if (FWorker.joinable())
    FWorker.join();
  if (FProgress) {
    FProgress->reset(); // stops its timer, which would show it again
    FProgress->hide();
    FProgress->deleteLater();
    FProgress = nullptr;
  }
  if (!failure.empty()) {
    ShowError(failure);
    EndAttempt(false);
    return;
  }
  if (FTransferAborted) {
    wiascanScanAbort();
  } else if (transferError) {
    wiascanScanError(*transferError);
  }
  FScanSucceeded = succeeded;
  if (!FScanSucceeded || FScanInterrupted) {
    EndAttempt(false);
    return;
  }
  // The image goes to the window with the resolution the device really scanned at.
  const int dpi = FWiaScan->DPI();
  TRaster image = FWiaScan->TakeGraphic();
  if (isVisible())
    accept();
  try {
    if (FDeliver)
      FDeliver(std::move(image), dpi);
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
  EndAttempt(true);
}

void TfrmScanner::wiascanScanError(const std::string& reason) {
  // The message is fixed; the log keeps what went wrong.
  if (!reason.empty())
    FPrompter.Log("Scanning failed: " + reason);
  Interrupted("Scanning has been interrupted by error.");
}

void TfrmScanner::wiascanScanAbort() { Interrupted("Scanning has been interrupted by user."); }

void TfrmScanner::Interrupted(const std::string& message) {
  SetControlsEnabled(true);
  FScanInterrupted = true;
  FPrompter.Ask(TPromptKind::Information, TPromptButtons::Ok, message);
  if (isVisible()) {
    raise();
    activateWindow();
  }
}

void TfrmScanner::ShowError(const std::string& text) {
  FPrompter.Ask(TPromptKind::Error, TPromptButtons::Ok, text);
}

void TfrmScanner::ShowRefusal(const EWIAException& error) {
  // A device without a bed is one this program cannot use, not a setting gone wrong.
  FPrompter.Ask(error.Kind() == wekNotCompatible ? TPromptKind::Warning : TPromptKind::Error, TPromptButtons::Ok,
                error.what());
}

void TfrmScanner::EndAttempt(bool succeeded) {
  ReleaseDevice();
  SetControlsEnabled(true);
  emit ScanFinished(succeeded);
}

void TfrmScanner::SetControlsEnabled(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(cbScanner), static_cast<QWidget*>(cbScanQual),
                           static_cast<QWidget*>(seDPI), static_cast<QWidget*>(btnScan),
                           static_cast<QWidget*>(btnCancel)})
    control->setEnabled(enabled);
}

void TfrmScanner::ValidateControls() {
  const bool custom = cbScanQual->currentIndex() == kCustomPreset;
  seDPI->setVisible(custom);
  lbDPI->setVisible(custom);
}

void TfrmScanner::cbScanQualChange() {
  ValidateControls();
  const int preset = cbScanQual->currentIndex();
  if (preset >= 0 && preset < kCustomPreset)
    seDPI->setValue(kPresets[preset].dpi);
}

void TfrmScanner::reject() {
  if (Scanning())
    return;
  ReleaseDevice();
  QDialog::reject();
}

void TfrmScanner::showEvent(QShowEvent* event) {
  // Centred across the screen, a fixed distance below its top.
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->geometry();
    move(area.x() + area.width() / 2 - width() / 2, area.y() + kDialogTop);
  }
  QDialog::showEvent(event);
}

} // namespace fq
