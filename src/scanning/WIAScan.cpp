#include "scanning/WIAScan.h"

#include "scanning/ImageOptions.h"
#include "scanning/NameText.h"
#include "scanning/ReadImage.h"
#include "scanning/SaneDevice.h"
#include "scanning/SaneOption.h"
#include "scanning/ScanBed.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

namespace fq {

namespace {

constexpr std::int32_t kDefaultMaxDPI = 12000;
constexpr std::int32_t kDefaultMinDPI = 1;

} // namespace

TWIAScan::TWIAScan() = default;

TWIAScan::~TWIAScan() = default;

void TWIAScan::CheckOpen() const {
  if (!FOpen)
    throw EWIAException("WIAScan component not open for operation!");
}

void TWIAScan::CheckDevice() const {
  if (TrimBlanks(FSel).empty())
    throw EWIAException("No device selected.");
  if (!FSelDevice)
    throw EWIAException("Selected device is invalid.");
}

// --- Devices ------------------------------------------------------------------------------

void TWIAScan::SetOpen(bool value) {
  FOpen = value;
  if (!value)
    return;
  FDevices.clear();
  FSaneNames.clear();
  try {
    if (!FLibrary)
      FLibrary = std::make_unique<TSaneLibraryUse>();
    const SANE_Device** list = nullptr;
    // Network scanners count too: a flatbed on the network is as good as one on USB.
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
      FWIAPresent = wpNo;
      return;
    }
    FWIAPresent = wpYes;
    std::vector<std::string> taken; // lower-case names, since the scan dialog compares ignoring case
    for (std::size_t i = 0; list && list[i]; ++i) {
      const SANE_Device& device = *list[i];
      if (!device.name)
        continue;
      const std::string vendor = TrimBlanks(device.vendor ? device.vendor : "");
      const std::string model = TrimBlanks(device.model ? device.model : "");
      std::string base = vendor.empty() ? model : model.empty() ? vendor : vendor + " " + model;
      if (base.empty())
        base = device.name;
      std::string name = base;
      for (int n = 2; std::find(taken.begin(), taken.end(), LowerBytes(name)) != taken.end(); ++n)
        name = base + " (" + std::to_string(n) + ")";
      taken.push_back(LowerBytes(name));
      FDevices.push_back(name);
      FSaneNames.emplace_back(device.name);
    }
  } catch (const std::exception&) {
    FWIAPresent = wpNo;
  }
}

void TWIAScan::SetSelectedDevice(const std::string& name) {
  CheckOpen();
  FSelDevice.reset();
  FMinDPI = kDefaultMinDPI;
  FMaxDPI = kDefaultMaxDPI;
  const auto found = std::find(FDevices.begin(), FDevices.end(), name);
  if (found == FDevices.end())
    throw EWIAException("Device named \"" + name + "\" not found!");
  FSel = name;
  try {
    FSelDevice = std::make_unique<TSaneDevice>(FSaneNames[static_cast<std::size_t>(found - FDevices.begin())]);
  } catch (const std::exception& error) {
    throw EWIAException("Failed to connect to device \"" + name + "\": " + error.what());
  }
  if (const auto range = ResolutionRange(FSelDevice->Handle())) {
    FMaxDPI = range->high;
    FMinDPI = range->low;
  }
  ClampDPIToDevice();
  AreaClamp();
}

// --- Settings -----------------------------------------------------------------------------

void TWIAScan::ClampDPIToDevice() { FDPI = std::clamp(FDPI, FMinDPI, FMaxDPI); }

void TWIAScan::SetDPI(std::int32_t value) {
  FDPI = value;
  ClampDPIToDevice();
  AreaClamp();
}

void TWIAScan::SetBrightness(std::int32_t value) noexcept { FBrightness = std::clamp(value, -100, 100); }

void TWIAScan::SetContrast(std::int32_t value) noexcept { FContrast = std::clamp(value, -100, 100); }

void TWIAScan::SetScanArea(TWIAScanArea value) {
  FScanArea = value;
  AreaClamp();
}

void TWIAScan::SetScanStartX(std::int32_t value) {
  FStartX = std::max(value, 0);
  AreaClamp();
}

void TWIAScan::SetScanStartY(std::int32_t value) {
  FStartY = std::max(value, 0);
  AreaClamp();
}

void TWIAScan::SetScanWidth(std::int32_t value) {
  FScWidth = std::max(value, 0);
  AreaClamp();
}

void TWIAScan::SetScanHeight(std::int32_t value) {
  FScHeight = std::max(value, 0);
  AreaClamp();
}

void TWIAScan::AreaClamp() {
  // Settings are values until PrepareScan writes them: without a device there is no bed
  // to clamp to, and a device that cannot describe its bed leaves the area as it is.
  if (!FOpen || !FSelDevice || TrimBlanks(FSel).empty())
    return;
  try {
    if (!HasUsableBed(FSelDevice->Handle()))
      return;
    FScWidth = std::min(FScWidth, BedWidthPix());
    FScHeight = std::min(FScHeight, BedHeightPix());
  } catch (const EWIAException&) {
  }
}

// --- The connected device -------------------------------------------------------------------

std::int32_t TWIAScan::BedWidth() {
  CheckOpen();
  CheckDevice();
  return BedWidthThousandths(FSelDevice->Handle());
}

std::int32_t TWIAScan::BedHeight() {
  CheckOpen();
  CheckDevice();
  return BedHeightThousandths(FSelDevice->Handle());
}

std::int32_t TWIAScan::BedWidthDPI() {
  CheckOpen();
  CheckDevice();
  return OpticalResolution(FSelDevice->Handle());
}

std::int32_t TWIAScan::BedHeightDPI() { return BedWidthDPI(); }

std::int32_t TWIAScan::BedWidthPix() {
  return static_cast<std::int32_t>(std::trunc(static_cast<double>(BedWidth()) / 1000.0 * FDPI));
}

std::int32_t TWIAScan::BedHeightPix() {
  return static_cast<std::int32_t>(std::trunc(static_cast<double>(BedHeight()) / 1000.0 * FDPI));
}

bool TWIAScan::DeviceHasProperty(const std::string& name) {
  CheckOpen();
  CheckDevice();
  return LookUpOption(FSelDevice->Handle(), name).has_value();
}

bool TWIAScan::DeviceHasWriteableProperty(const std::string& name) {
  CheckOpen();
  CheckDevice();
  return FindWriteable(FSelDevice->Handle(), name).has_value();
}

std::string TWIAScan::GetDeviceProperty(const std::string& name) {
  CheckOpen();
  CheckDevice();
  return ReadOptionText(FSelDevice->Handle(), name);
}

void TWIAScan::SetDeviceProperty(const std::string& name, const std::string& value) {
  CheckOpen();
  CheckDevice();
  WriteOptionText(FSelDevice->Handle(), name, value);
}

TWIAScanParameters TWIAScan::ScanParameters() {
  CheckOpen();
  CheckDevice();
  SANE_Parameters params{};
  const SANE_Status status = sane_get_parameters(FSelDevice->Handle(), &params);
  if (status != SANE_STATUS_GOOD)
    throw EWIAException("Failed to get scan parameters: " + SaneStatusText(status));
  TWIAScanParameters result;
  result.width = params.pixels_per_line;
  result.height = params.lines;
  result.depth = params.depth;
  result.color = params.format != SANE_FRAME_GRAY;
  return result;
}

// --- Scanning -------------------------------------------------------------------------------

void TWIAScan::PrepareScan() {
  CheckOpen();
  CheckDevice();
  const SANE_Handle handle = FSelDevice->Handle();

  if (!HasUsableBed(handle))
    throw EWIAException("Scanner not compatible with this software, sorry!", wekNotCompatible);

  ChooseFlatbed(handle);
  WriteMode(handle, FIntent == wiColor);
  WriteEightBits(handle); // after the mode, which may change the depths on offer
  WriteLevel(handle, SANE_NAME_BRIGHTNESS, FBrightness);
  WriteLevel(handle, SANE_NAME_CONTRAST, FContrast);

  if (!WriteResolution(handle, FDPI))
    throw EWIAException("DPI value " + std::to_string(FDPI) +
                            " is not supported on this device through WIA interface. Try one of these DPI values: "
                            "75, 100, 150, 200, 300, 600 or select a different scanning device.",
                        wekDPINotSupported);

  // The area last: with options in pixels the resolution just written is part of it.
  std::optional<TAreaPixels> area;
  if (FScanArea == wsaPartial)
    area = TAreaPixels{FStartX, FStartY, FScWidth, FScHeight, FDPI};
  WriteScanArea(handle, area);
}

bool TWIAScan::PerformScan() {
  CheckOpen();
  CheckDevice();
  FCancel.store(false);
  PrepareScan();
  return TransferChecked();
}

bool TWIAScan::TransferImage() {
  CheckOpen();
  CheckDevice();
  FCancel.store(false);
  return TransferChecked();
}

void TWIAScan::ReportProgress(int percent) {
  if (percent >= 0 && percent <= FLastPercent)
    return;
  if (percent >= 0)
    FLastPercent = percent;
  if (OnScanProgress)
    OnScanProgress(*this, percent);
}

bool TWIAScan::TransferChecked() {
  FLastPercent = -1;
  std::optional<TRaster> image;
  try {
    image = ReadImage(FSelDevice->Handle(), FCancel, [this](int percent) { ReportProgress(percent); });
  } catch (const EWIAException& error) {
    throw EWIAException(error.what(), wekTransfer);
  } catch (const std::bad_alloc&) {
    throw EWIAException("There is not enough memory for the scanned image.", wekTransfer);
  }
  if (!image) {
    if (OnScanAbort)
      OnScanAbort(*this);
    return false;
  }
  FGraphic = std::move(*image);
  return true;
}

TRaster TWIAScan::TakeGraphic() noexcept { return std::move(FGraphic); }

} // namespace fq
