// The scanner component: lists the scanners SANE can reach, connects to one by name,
// writes the scan settings as SANE options and reads one image into a raster.
//
// A device's name in Devices is "vendor model" as SANE reports it; the second of two
// alike devices is "vendor model (2)", the third "(3)" and so on (letter case ignored
// when comparing). The SANE device name behind each entry is kept for connecting. How the
// bed and the optical resolution are read from a device's options: ScanBed.h.
//
// Errors. Every failure is an EWIAException (WIAException.h) with a text a user can read
// and its kind; the component shows nothing and asks nothing. The events report the
// progress and the cancel of a transfer, never an error.
//
// Threads. libsane is not re-entrant, so one component is used by one thread at a time
// and two components never call into SANE at the same moment. The one exception is
// Cancel() (and CancelRequested()), which any thread may call at any time. PerformScan
// and TransferImage may run on a worker thread; the events they raise (progress, abort)
// are called on that thread. Creating and destroying components is safe from any
// thread: SANE is started by the first component that needs it and shut down when the
// last one goes.
#pragma once

#include "imaging/Raster.h"
#include "scanning/WIAException.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fq {

class TSaneDevice;
class TSaneLibraryUse;

// The outcome of the last enumeration.
enum TWIAPresence : std::uint8_t { wpNo, wpYes, wpUnknown };

// Colour or greyscale scanning.
enum TWIAIntent : std::uint8_t { wiColor, wiGrayscale };

// The whole bed, or the rectangle of ScanStartX, ScanStartY, ScanWidth, ScanHeight.
enum TWIAScanArea : std::uint8_t { wsaFull, wsaPartial };

// The image a scan would deliver, as the device announces it.
struct TWIAScanParameters {
  std::int32_t width = 0;  // pixels per line
  std::int32_t height = 0; // lines; -1 when the device cannot tell before it has scanned
  std::int32_t depth = 0;  // bits per sample: 1, 8 or 16
  bool color = false;      // three samples per pixel (in one frame or in three)
};

class TWIAScan {
public:
  // A closed component: WIAPresent wpUnknown, no devices, DPI 150, colour, brightness
  // and contrast 0, the whole bed. Does not touch SANE.
  TWIAScan();
  // Closes the device and, when this was the last user, shuts SANE down.
  ~TWIAScan();
  TWIAScan(const TWIAScan&) = delete;
  TWIAScan& operator=(const TWIAScan&) = delete;

  // --- Opening and devices ---------------------------------------------------------

  [[nodiscard]] bool Open() const noexcept { return FOpen; }
  // true: starts SANE when needed and lists its devices into Devices; WIAPresent becomes
  // wpYes, or wpNo when SANE cannot be started or cannot list (no error leaves). false
  // only clears the flag; a connected device stays connected.
  void SetOpen(bool value);
  [[nodiscard]] TWIAPresence WIAPresent() const noexcept { return FWIAPresent; }
  // The names of the devices found by the last SetOpen(true), unique, in SANE's order.
  [[nodiscard]] const std::vector<std::string>& Devices() const noexcept { return FDevices; }

  [[nodiscard]] const std::string& SelectedDevice() const noexcept { return FSel; }
  // Releases the current device and connects to the device of this name in Devices
  // (exact match). Then the resolution limit becomes the device's optical resolution
  // and DPI is brought within the device's range. Throws EWIAException: not open,
  // "Device named \"<name>\" not found!", or the device refusing the connection
  // ("Failed to connect to device ..."); the current device stays released then.
  void SetSelectedDevice(const std::string& name);

  // --- Scan settings ------------------------------------------------------------------
  // Setting them never touches the device; PrepareScan writes them.

  [[nodiscard]] std::int32_t DPI() const noexcept { return FDPI; }
  // Clamped into the connected device's resolution range (without a device: 1 up to
  // 12000), then the area clamp.
  void SetDPI(std::int32_t value);
  [[nodiscard]] TWIAIntent Intent() const noexcept { return FIntent; }
  void SetIntent(TWIAIntent value) noexcept { FIntent = value; }
  // -100..100; values outside are clamped. Mapped linearly onto the device's own range.
  [[nodiscard]] std::int32_t Brightness() const noexcept { return FBrightness; }
  void SetBrightness(std::int32_t value) noexcept;
  [[nodiscard]] std::int32_t Contrast() const noexcept { return FContrast; }
  void SetContrast(std::int32_t value) noexcept;
  [[nodiscard]] TWIAScanArea ScanArea() const noexcept { return FScanArea; }
  void SetScanArea(TWIAScanArea value);
  // The partial area in pixels at DPI from the bed's top-left corner. Negative values
  // become 0. The area clamp: with a device connected, width and height are limited to
  // BedWidthPix and BedHeightPix (the start is not clamped).
  [[nodiscard]] std::int32_t ScanStartX() const noexcept { return FStartX; }
  void SetScanStartX(std::int32_t value);
  [[nodiscard]] std::int32_t ScanStartY() const noexcept { return FStartY; }
  void SetScanStartY(std::int32_t value);
  [[nodiscard]] std::int32_t ScanWidth() const noexcept { return FScWidth; }
  void SetScanWidth(std::int32_t value);
  [[nodiscard]] std::int32_t ScanHeight() const noexcept { return FScHeight; }
  void SetScanHeight(std::int32_t value);

  // --- The connected device -----------------------------------------------------------
  // Each of these throws EWIAException when the component is not open ("WIAScan
  // component not open for operation!"), no device is named ("No device selected.") or
  // none is connected ("Selected device is invalid.").

  // Bed size in thousandths of an inch (rounded), 0 when the device has no usable scan
  // area (options missing, inactive, or in units this component cannot convert).
  [[nodiscard]] std::int32_t BedWidth();
  [[nodiscard]] std::int32_t BedHeight();
  // The optical resolution (the same for both axes), 0 when the device has none.
  [[nodiscard]] std::int32_t BedWidthDPI();
  [[nodiscard]] std::int32_t BedHeightDPI();
  // Bed size in pixels at DPI: Trunc(BedWidth / 1000 * DPI); 0 without a bed size.
  [[nodiscard]] std::int32_t BedWidthPix();
  [[nodiscard]] std::int32_t BedHeightPix();

  // The device has an option of this SANE name / has it active and settable.
  [[nodiscard]] bool DeviceHasProperty(const std::string& name);
  [[nodiscard]] bool DeviceHasWriteableProperty(const std::string& name);
  // An option's value as text: numbers in C notation ("216", "12.5"), switches "true" or
  // "false", lists of numbers separated by ",". Throws EWIAException "Failed to get
  // device property \"<name>\": <reason>".
  [[nodiscard]] std::string GetDeviceProperty(const std::string& name);
  // Sets an option from text in the same notation ("yes"/"no" and "1"/"0" also do for
  // switches); the device may round the value to what it offers. Throws EWIAException
  // "Failed to set device property \"<name>\" to \"<value>\": <reason>".
  void SetDeviceProperty(const std::string& name, const std::string& value);

  // The image the current settings would give, as the device announces it now.
  [[nodiscard]] TWIAScanParameters ScanParameters();

  // --- Scanning -----------------------------------------------------------------------

  // Writes the scan settings to the device, in this order: the flatbed as source where
  // the device offers one (errors ignored); mode (colour or grey) and 8 bits per sample;
  // brightness and contrast where the device has them; the resolution; the scan area.
  // Throws EWIAException, besides the open and device checks:
  // - kind wekNotCompatible, "Scanner not compatible with this software, sorry!", when
  //   the device has no usable bed; nothing has been written then;
  // - kind wekDPINotSupported, "DPI value <n> is not supported on this device through
  //   WIA interface. Try one of these DPI values: 75, 100, 150, 200, 300, 600 or select
  //   a different scanning device.", when the device does not take DPI exactly;
  // - kind wekFailure, naming the option, when the device refuses another setting.
  void PrepareScan();

  // PrepareScan, then TransferImage: true when a new image is in Graphic, false when the
  // transfer was cancelled. Clears an earlier Cancel request when it starts.
  bool PerformScan();

  // Scans one image with the device's settings as they stand and puts it into Graphic
  // (24-bit; grey, line-art and 16-bit scans are converted, three-pass colour frames
  // put together). Clears an earlier Cancel request when it starts, then:
  // - success: returns true; the previous Graphic is replaced;
  // - cancelled (Cancel() during the transfer, or the device cancelled): calls
  //   OnScanAbort once and returns false;
  // - failed (a SANE error, an image SANE cannot describe or too large to hold): throws
  //   EWIAException of kind wekTransfer with the reason (ReadImage.h, ImageAssembler.h;
  //   "There is not enough memory for the scanned image." when memory runs out).
  // Graphic stays as it was unless the result is true. The open and device checks throw
  // kind wekFailure. OnScanProgress is called with 0 once the device has started and
  // then with each higher percentage of the data (100 when all has come). A device that
  // cannot tell the image's height in advance gets -1 instead, once it has started and
  // after each block.
  bool TransferImage();

  // Asks a running transfer to stop. Safe from any thread at any time. The transfer
  // notices it between two blocks of data (a device busy inside one SANE call answers
  // when the call returns), cancels the scan on the device and reports the abort.
  void Cancel() noexcept { FCancel.store(true); }
  [[nodiscard]] bool CancelRequested() const noexcept { return FCancel.load(); }

  // The image of the last successful transfer (empty before one).
  [[nodiscard]] const TRaster& Graphic() const noexcept { return FGraphic; }
  // Hands the image over without copying it; Graphic is empty afterwards.
  [[nodiscard]] TRaster TakeGraphic() noexcept;

  // --- Events (called on the thread of the transfer) ----------------------------------

  std::function<void(TWIAScan& sender)> OnScanAbort;
  std::function<void(TWIAScan& sender, int percent)> OnScanProgress;

private:
  void CheckOpen() const;
  void CheckDevice() const;
  void AreaClamp();
  void ClampDPIToDevice();
  bool TransferChecked();
  void ReportProgress(int percent);

  std::int32_t FDPI = 150;
  bool FOpen = false;
  std::vector<std::string> FDevices;
  std::vector<std::string> FSaneNames; // the SANE name behind each entry of FDevices
  std::string FSel;
  TWIAPresence FWIAPresent = wpUnknown;
  TWIAIntent FIntent = wiColor;
  std::int32_t FBrightness = 0;
  std::int32_t FContrast = 0;
  TWIAScanArea FScanArea = wsaFull;
  std::int32_t FMinDPI = 1;
  std::int32_t FMaxDPI = 12000;
  std::int32_t FStartX = 0;
  std::int32_t FStartY = 0;
  std::int32_t FScWidth = 0;
  std::int32_t FScHeight = 0;
  TRaster FGraphic;
  std::atomic<bool> FCancel{false};
  int FLastPercent = -2;
  // SANE stays started while the component is open; the device is released before it.
  std::unique_ptr<TSaneLibraryUse> FLibrary;
  std::unique_ptr<TSaneDevice> FSelDevice;
};

} // namespace fq
