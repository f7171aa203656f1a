// The scan dialog "Scan image >>>": the user picks a scanner and a resolution and starts
// a scan. It is also the engine of the quick scan with the remembered device, which runs
// the same attempt without showing the dialog.
//
// The device list has two kinds of entry, tagged as the program has always tagged them:
// kind 2 for the devices of the scanner component (TWIAScan, here every SANE device)
// and kind 1 for TWAIN sources. Linux has no TWAIN source manager, so the list of TWAIN
// sources is always empty and no entry of kind 1 is ever made; the rules that would
// place them (ScannerListEntries) stay, so the list keeps its order and its tags.
//
// Threads. An attempt (btnScanClick) connects to the device, writes its settings and
// asks every question on the UI thread, then reads the image on a worker thread while a
// progress dialog ("Scanning..." with Cancel) is shown; btnScanClick returns once the
// worker runs, and the window keeps painting. The end of the transfer comes back to the
// UI thread: the image is handed to the deliver callback there, the interruption
// messages are shown there, and ScanFinished is emitted there.
//
// Messages. The scanner component only throws; every text the user sees about a scan is
// shown here, through the Prompter: the component's refusals before the transfer as a
// warning (a device without a usable bed) or an error with the component's text, and
// the end of a transfer as one of the interruption messages.
#pragma once

#include "imaging/Raster.h"
#include "scanning/ScanChoices.h"
#include "scanning/WIAScan.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QProgressDialog;
class QShowEvent;
class QSpinBox;

namespace fq {

class Prompter;
class TFlatButton;

// The kind tag of a device list entry (the item data of cbScanner).
enum TScannerKind : int { skTWAIN = 1, skWIA = 2 };

struct TScannerEntry {
  std::string name; // UTF-8, as the device list shows it
  TScannerKind kind = skWIA;

  friend bool operator==(const TScannerEntry&, const TScannerEntry&) = default;
};

// The device list from the two kinds of names, in this order: every scanner-component
// name not already listed (letter case ignored), then every TWAIN name whose upper-case
// form does not contain "WIA" (such a source is a bridge to a device already listed), in
// the order given and without a duplicate check.
[[nodiscard]] std::vector<TScannerEntry> ScannerListEntries(const std::vector<std::string>& wiaNames,
                                                            const std::vector<std::string>& twainNames);

// The entry the dialog preselects, or -1 for none: with a remembered device, the first
// entry equal to it ignoring letter case (none when absent); without one, the first
// entry whose upper-case form contains both "SCAN" and "WIA", else the first containing
// "SCAN", else the first entry.
[[nodiscard]] int DefaultScannerIndex(const std::vector<std::string>& entries, const std::string& defaultScanner);

// The quality preset showing a resolution: 0 for 300, 1 for 600, 2 for 900, else 3
// (custom).
[[nodiscard]] int QualityPresetForDPI(int dpi);

class TfrmScanner : public QDialog {
  Q_OBJECT

public:
  // The scanned image and the resolution it was scanned at (the device's, which may be
  // lower than the one asked for).
  using TDeliver = std::function<void(TRaster image, int dpi)>;
  // The device and resolution an attempt has chosen, for the caller to remember.
  using TKeepChoices = std::function<void(const TScanChoices& choices)>;

  // The range of the custom resolution field, and its value when nothing is remembered.
  static constexpr int kMinDPI = 200;
  static constexpr int kMaxDPI = 19200;
  static constexpr int kDPIStep = 50;
  static constexpr int kDefaultDPI = 300;
  static constexpr int kCustomPreset = 3;

  // prompter must outlive the dialog. deliver is called on the UI thread with every image
  // that arrives; keepChoices once an attempt knows its device and resolution (see
  // btnScanClick). Does not touch SANE.
  TfrmScanner(Prompter& prompter, TDeliver deliver, TKeepChoices keepChoices, QWidget* parent = nullptr);
  // Stops a running transfer and waits for the worker.
  ~TfrmScanner() override;
  TfrmScanner(const TfrmScanner&) = delete;
  TfrmScanner& operator=(const TfrmScanner&) = delete;

  // PrepareDialog, then shows the dialog modally; returns when it closes (after an image
  // arrived, or by Cancel). Does nothing while a transfer runs.
  void Scan(const TScanChoices& remembered);
  // Scans at once with the remembered device and resolution, without the dialog:
  // "Device \"<name>\" not found!" when the device is not in the list. Does nothing
  // while a transfer runs.
  void InstantScan(const TScanChoices& remembered);

  // What Scan does before showing the dialog: a fresh device list; the resolution from
  // remembered.scanDPI (kDefaultDPI when negative; held within kMinDPI..kMaxDPI by the
  // field); the preselected device (DefaultScannerIndex); the preset showing the
  // resolution; the controls enabled. Hands nothing back.
  void PrepareDialog(const TScanChoices& remembered);
  // Lists the devices again (the scanner component's, then the TWAIN sources'); errors
  // leave the list short, never raise.
  void CollectDevices();
  // One scan attempt, the SCAN button. Ends with exactly one ScanFinished: before it
  // returns when the attempt stops early (no devices, no device chosen, device not
  // found, device refused, settings refused), otherwise when the transfer has ended.
  // Ignored (no signal) while a transfer runs. Once the device is known, the choices go
  // to keepChoices: the selected device (on a quick scan the remembered one, as it was
  // remembered) and the field's resolution; an attempt that stops earlier hands nothing
  // back. Uses what PrepareDialog or InstantScan was given as remembered.
  void btnScanClick();
  // Shows seDPI and lbDPI only with the custom preset.
  void ValidateControls();
  // Applies the chosen preset: 0, 1, 2 set seDPI to 300, 600, 900; custom keeps it.
  void cbScanQualChange();

  // A transfer is running on the worker.
  [[nodiscard]] bool Scanning() const { return FWorker.joinable(); }
  // The progress dialog of the running transfer (objectName "pdScanning"), else null.
  [[nodiscard]] QProgressDialog* ProgressDialog() const;
  // The TWAIN sources of the last device collection: always empty, as Linux has no
  // TWAIN source manager.
  [[nodiscard]] const std::vector<std::string>& TwainSourceNames() const { return FTwainSourceNames; }

  // The controls, named as their objectName.
  QComboBox* cbScanner = nullptr;
  QComboBox* cbScanQual = nullptr;
  QSpinBox* seDPI = nullptr;
  QLabel* lbDPI = nullptr;
  QLabel* lbScanner = nullptr;
  QLabel* lbQuality = nullptr;
  QLabel* lbTips = nullptr;
  TFlatButton* btnScan = nullptr;
  TFlatButton* btnCancel = nullptr;

signals:
  // An attempt of btnScanClick has ended: true when its image was delivered.
  void ScanFinished(bool succeeded);

public slots:
  // Closes the dialog, unless a transfer runs (its progress dialog has the Cancel).
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  [[nodiscard]] std::unique_ptr<TWIAScan> NewScanner();
  void ReleaseDevice();
  void SetControlsEnabled(bool enabled);
  void EndAttempt(bool succeeded);
  void StartTransfer();
  void ShowProgress(int percent);
  void CancelTransfer();
  // failure: a text to show as an error; transferError: the reason the transfer broke.
  void TransferEnded(bool succeeded, const std::string& failure, const std::optional<std::string>& transferError);
  // The two interruptions of a transfer.
  void wiascanScanError(const std::string& reason);
  void wiascanScanAbort();
  void Interrupted(const std::string& message);
  void ShowError(const std::string& text);
  void ShowRefusal(const EWIAException& error);

  Prompter& FPrompter;
  TDeliver FDeliver;
  TKeepChoices FKeepChoices;
  TScanChoices FChoices;
  // Replaced by a fresh one after every attempt, which releases the device.
  std::unique_ptr<TWIAScan> FWiaScan;
  std::vector<std::string> FTwainSourceNames;
  bool FInstant = false;
  bool FScanSucceeded = false;
  bool FScanInterrupted = false;

  // The transfer. The worker writes FTransferAborted through the component's event; the
  // UI thread reads it after joining the worker.
  std::thread FWorker;
  std::atomic<bool> FUserCancel{false};
  bool FTransferAborted = false;
  QPointer<QProgressDialog> FProgress;
  QPointer<QProgressBar> FProgressBar;
};

} // namespace fq
