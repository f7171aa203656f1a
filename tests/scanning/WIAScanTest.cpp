// The scanner component against SANE's own test backend: two virtual flatbeds configured
// in tests/sane (216 x 216 mm, 50..1200 dpi in steps of 2). scanimage, SANE's own command
// line frontend, reading the same devices in a process of its own, is the witness for
// the pixels.
#include "scanning/WIAScan.h"

#include "widgets/Prompter.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fq {
namespace {

const std::string kFirst = "Noname frontend-tester";
const std::string kSecond = "Noname frontend-tester (2)";

// Points SANE at the project's configuration folder alone. Without a trailing ":" SANE
// adds no default folder, so no real or network scanner is ever looked at.
void UseTestScanners() {
  const std::string folder = FOTOQUILL_TEST_SANE_CONFIG;
  ASSERT_FALSE(folder.empty());
  ASSERT_NE(folder.back(), ':');
  ::setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
}

class TRecordingPrompter : public Prompter {
public:
  struct TAsked {
    TPromptKind kind;
    TPromptButtons buttons;
    std::string text;
  };
  TPromptAnswer Ask(TPromptKind kind, TPromptButtons buttons, const std::string& text) override {
    asked.push_back({kind, buttons, text});
    return TPromptAnswer::Ok;
  }
  void Log(const std::string&) override {}
  std::vector<TAsked> asked;
};

// What a component reported through its events.
struct TEvents {
  int aborts = 0;
  std::vector<std::string> errors;
  std::vector<int> progress;
  std::vector<std::thread::id> progressThreads;
};

void Record(TWIAScan& scan, TEvents& events) {
  scan.OnScanAbort = [&events](TWIAScan&) { ++events.aborts; };
  scan.OnScanError = [&events](TWIAScan&, const EWIAException& error) { events.errors.push_back(error.what()); };
  scan.OnScanProgress = [&events](TWIAScan&, int percent) {
    events.progress.push_back(percent);
    events.progressThreads.push_back(std::this_thread::get_id());
  };
}

void ExpectWIAError(const std::function<void()>& action, const std::string& text) {
  try {
    action();
    ADD_FAILURE() << "no EWIAException, expected \"" << text << "\"";
  } catch (const EWIAException& error) {
    EXPECT_EQ(error.what(), text);
  }
}

double Number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

// The pixels the test backend makes of a span of mm at a resolution: it truncates
// resolution x length / 25.4 and makes at least one pixel.
int SaneLength(double dpi, double fromMm, double toMm) {
  const int pixels = static_cast<int>(dpi * (toMm - fromMm) / 25.4);
  return pixels < 1 ? 1 : pixels;
}

// scanimage's PNM output as a raster: P4 (a set bit is black), P5 and P6 with samples of
// one byte or of two (maxval 65535, most significant byte first), '#' comments in the
// header. Two-byte samples become the nearest 8-bit value.
TRaster ReadScanimagePnm(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  std::size_t pos = 0;
  const auto token = [&]() {
    for (;;) {
      while (pos < bytes.size() && std::isspace(bytes[pos]))
        ++pos;
      if (pos < bytes.size() && bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n')
          ++pos;
        continue;
      }
      break;
    }
    std::string text;
    while (pos < bytes.size() && !std::isspace(bytes[pos]))
      text += static_cast<char>(bytes[pos++]);
    return text;
  };
  const std::string magic = token();
  const int width = std::stoi(token());
  const int height = std::stoi(token());
  const int maxval = magic == "P4" ? 1 : std::stoi(token());
  ++pos; // the one whitespace byte that ends the header
  const int channels = magic == "P6" ? 3 : 1;
  const int sampleBytes = maxval > 255 ? 2 : 1;
  const std::size_t rowBytes = magic == "P4" ? (static_cast<std::size_t>(width) + 7) / 8
                                             : static_cast<std::size_t>(width) * channels * sampleBytes;
  if (bytes.size() < pos + rowBytes * static_cast<std::size_t>(height))
    throw std::runtime_error("short PNM file: " + path.string());
  TRaster raster(width, height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bytes.data() + pos + rowBytes * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      std::uint8_t rgb[3];
      for (int c = 0; c < 3; ++c) {
        const int sample = channels == 3 ? 3 * x + c : x;
        if (magic == "P4")
          rgb[c] = ((row[sample / 8] >> (7 - sample % 8)) & 1) ? 0 : 255;
        else if (sampleBytes == 2)
          rgb[c] = static_cast<std::uint8_t>(std::lround((row[2 * sample] * 256 + row[2 * sample + 1]) / 257.0));
        else
          rgb[c] = row[sample];
      }
      std::uint8_t* p = raster.Row(y) + 3 * x;
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
    }
  }
  return raster;
}

bool IsGrey(const TRaster& raster) {
  for (int y = 0; y < raster.Height(); ++y)
    for (int x = 0; x < raster.Width(); ++x) {
      const std::uint8_t* p = raster.Row(y) + 3 * x;
      if (p[0] != p[1] || p[1] != p[2])
        return false;
    }
  return true;
}

std::set<int> DistinctGreys(const TRaster& raster) {
  std::set<int> values;
  for (int y = 0; y < raster.Height(); ++y)
    for (int x = 0; x < raster.Width(); ++x)
      values.insert(raster.Row(y)[3 * x]);
  return values;
}

class WIAScanTest : public ::testing::Test {
protected:
  void SetUp() override { UseTestScanners(); }

  // An open component connected to a test device.
  std::unique_ptr<TWIAScan> Connected(const std::string& device = kFirst) {
    auto scan = std::make_unique<TWIAScan>(prompter);
    scan->SetOpen(true);
    scan->SetSelectedDevice(device);
    return scan;
  }

  TRecordingPrompter prompter;
};

// --- Devices -----------------------------------------------------------------------------

TEST_F(WIAScanTest, ListsBothTestDevicesUnderUniqueNames) {
  TWIAScan scan(prompter);
  EXPECT_FALSE(scan.Open());
  EXPECT_EQ(scan.WIAPresent(), wpUnknown);
  EXPECT_TRUE(scan.Devices().empty());

  scan.SetOpen(true);
  EXPECT_TRUE(scan.Open());
  EXPECT_EQ(scan.WIAPresent(), wpYes);
  EXPECT_EQ(scan.Devices(), (std::vector<std::string>{kFirst, kSecond}));

  scan.SetOpen(true); // listing again replaces the list
  EXPECT_EQ(scan.Devices(), (std::vector<std::string>{kFirst, kSecond}));
}

TEST_F(WIAScanTest, TheTwoNamesReachTwoDifferentDevices) {
  // The test backend lets each device be opened once: two components connect to the two
  // names side by side, while a second connection to the same name is refused.
  auto first = Connected(kFirst);
  auto second = Connected(kSecond);
  EXPECT_EQ(first->SelectedDevice(), kFirst);
  EXPECT_EQ(second->SelectedDevice(), kSecond);

  TWIAScan third(prompter);
  third.SetOpen(true);
  ExpectWIAError([&] { third.SetSelectedDevice(kSecond); },
                 "Failed to connect to device \"" + kSecond + "\": " + sane_strstatus(SANE_STATUS_DEVICE_BUSY));
}

TEST_F(WIAScanTest, AnAbsentDeviceNameIsAnError) {
  const std::vector<std::string> absent = {"Flatbed that is not there", "noname frontend-tester", "", "Noname"};
  for (const std::string& name : absent) {
    SCOPED_TRACE(name);
    auto scan = Connected();
    ExpectWIAError([&] { scan->SetSelectedDevice(name); }, "Device named \"" + name + "\" not found!");
    // The previous device was released on the way; the name still stands, the
    // connection does not.
    EXPECT_EQ(scan->SelectedDevice(), kFirst);
    ExpectWIAError([&] { (void)scan->BedWidth(); }, "Selected device is invalid.");
  }
}

// --- A component that cannot work yet ----------------------------------------------------------

TEST_F(WIAScanTest, OperationsNeedAnOpenComponentAndADevice) {
  const std::vector<std::pair<std::string, std::function<void(TWIAScan&)>>> operations = {
      {"BedWidth", [](TWIAScan& s) { (void)s.BedWidth(); }},
      {"BedHeight", [](TWIAScan& s) { (void)s.BedHeight(); }},
      {"BedWidthDPI", [](TWIAScan& s) { (void)s.BedWidthDPI(); }},
      {"BedHeightPix", [](TWIAScan& s) { (void)s.BedHeightPix(); }},
      {"DeviceHasProperty", [](TWIAScan& s) { (void)s.DeviceHasProperty("br-x"); }},
      {"DeviceHasWriteableProperty", [](TWIAScan& s) { (void)s.DeviceHasWriteableProperty("br-x"); }},
      {"GetDeviceProperty", [](TWIAScan& s) { (void)s.GetDeviceProperty("mode"); }},
      {"SetDeviceProperty", [](TWIAScan& s) { s.SetDeviceProperty("mode", "Gray"); }},
      {"ScanParameters", [](TWIAScan& s) { (void)s.ScanParameters(); }},
      {"PrepareScan", [](TWIAScan& s) { (void)s.PrepareScan(); }},
      {"PerformScan", [](TWIAScan& s) { (void)s.PerformScan(); }},
      {"TransferImage", [](TWIAScan& s) { (void)s.TransferImage(); }},
  };
  for (const auto& [label, operation] : operations) {
    SCOPED_TRACE(label);
    TWIAScan scan(prompter);
    TEvents events;
    Record(scan, events);
    ExpectWIAError([&] { operation(scan); }, "WIAScan component not open for operation!");
    scan.SetOpen(true);
    ExpectWIAError([&] { operation(scan); }, "No device selected.");
    scan.SetSelectedDevice(kFirst);
    EXPECT_NO_THROW(operation(scan));
    scan.SetOpen(false); // closing keeps the device but stops the component
    ExpectWIAError([&] { operation(scan); }, "WIAScan component not open for operation!");
    EXPECT_EQ(events.aborts, 0);
  }

  TWIAScan closed(prompter);
  ExpectWIAError([&] { closed.SetSelectedDevice(kFirst); }, "WIAScan component not open for operation!");
  // Plain settings are values until a scan writes them: they work without a device.
  closed.SetDPI(300);
  closed.SetScanWidth(5000);
  EXPECT_EQ(closed.DPI(), 300);
  EXPECT_EQ(closed.ScanWidth(), 5000);
  EXPECT_TRUE(closed.Graphic().IsEmpty());
}

// --- Settings ------------------------------------------------------------------------------

TEST_F(WIAScanTest, ResolutionIsClampedToTheDevice) {
  // tests/sane/test.conf: 50 to 1200 dpi.
  struct TCase {
    std::int32_t set;
    std::int32_t expected;
  };
  const std::vector<TCase> cases = {{5000, 1200}, {1201, 1200}, {1200, 1200}, {600, 600},
                                    {50, 50},     {49, 50},     {0, 50},      {-300, 50}};
  auto scan = Connected();
  EXPECT_EQ(scan->BedWidthDPI(), 1200);
  EXPECT_EQ(scan->BedHeightDPI(), 1200);
  for (const TCase& c : cases) {
    scan->SetDPI(c.set);
    EXPECT_EQ(scan->DPI(), c.expected) << "DPI set to " << c.set;
  }
}

TEST_F(WIAScanTest, SelectingADeviceBringsTheResolutionIntoItsRange) {
  TWIAScan scan(prompter);
  scan.SetDPI(20000);
  EXPECT_EQ(scan.DPI(), 12000); // no device yet: the general limit
  scan.SetDPI(5000);
  EXPECT_EQ(scan.DPI(), 5000);
  scan.SetOpen(true);
  scan.SetSelectedDevice(kFirst);
  EXPECT_EQ(scan.DPI(), 1200);
  scan.SetDPI(2400);
  EXPECT_EQ(scan.DPI(), 1200);
}

TEST_F(WIAScanTest, BedSizeAndAreaClamp) {
  auto scan = Connected();
  // 216 mm = 8503.94 thousandths of an inch; at 300 dpi Trunc(8.504 * 300) = 2551.
  EXPECT_EQ(scan->BedWidth(), 8504);
  EXPECT_EQ(scan->BedHeight(), 8504);
  scan->SetDPI(300);
  EXPECT_EQ(scan->BedWidthPix(), 2551);
  EXPECT_EQ(scan->BedHeightPix(), 2551);

  scan->SetScanWidth(100000);
  scan->SetScanHeight(2000);
  scan->SetScanStartX(-5);
  scan->SetScanStartY(99999); // the start is not clamped
  EXPECT_EQ(scan->ScanWidth(), 2551);
  EXPECT_EQ(scan->ScanHeight(), 2000);
  EXPECT_EQ(scan->ScanStartX(), 0);
  EXPECT_EQ(scan->ScanStartY(), 99999);
  scan->SetDPI(100); // a lower resolution makes the bed fewer pixels
  EXPECT_EQ(scan->ScanWidth(), 850);
  EXPECT_EQ(scan->ScanHeight(), 850);
}

TEST_F(WIAScanTest, BrightnessAndContrastStayWithinPlusMinusHundred) {
  struct TCase {
    std::int32_t set;
    std::int32_t expected;
  };
  const std::vector<TCase> cases = {{150, 100}, {100, 100}, {37, 37}, {0, 0}, {-100, -100}, {-150, -100}};
  TWIAScan scan(prompter);
  for (const TCase& c : cases) {
    scan.SetBrightness(c.set);
    scan.SetContrast(c.set);
    EXPECT_EQ(scan.Brightness(), c.expected);
    EXPECT_EQ(scan.Contrast(), c.expected);
  }
}

TEST_F(WIAScanTest, DeviceProperties) {
  auto scan = Connected();
  EXPECT_TRUE(scan->DeviceHasProperty("br-x"));
  EXPECT_TRUE(scan->DeviceHasWriteableProperty("br-x"));
  EXPECT_FALSE(scan->DeviceHasProperty("brightness")); // the test backend has none
  EXPECT_TRUE(scan->DeviceHasProperty("three-pass-order"));
  EXPECT_FALSE(scan->DeviceHasWriteableProperty("three-pass-order")); // inactive without three-pass

  scan->SetDeviceProperty("br-x", "123.5");
  EXPECT_EQ(scan->GetDeviceProperty("br-x"), "123.5");
  scan->SetDeviceProperty("three-pass", "yes");
  EXPECT_EQ(scan->GetDeviceProperty("three-pass"), "true");
  EXPECT_TRUE(scan->DeviceHasWriteableProperty("three-pass-order"));
  scan->SetDeviceProperty("test-picture", "Grid");
  EXPECT_EQ(scan->GetDeviceProperty("test-picture"), "Grid");

  ExpectWIAError([&] { scan->SetDeviceProperty("no-such-option", "1"); },
                 "Failed to set device property \"no-such-option\" to \"1\": the device has no such property");
  ExpectWIAError([&] { (void)scan->GetDeviceProperty("no-such-option"); },
                 "Failed to get device property \"no-such-option\": the device has no such property");
  ExpectWIAError([&] { scan->SetDeviceProperty("mode", "Sepia"); },
                 std::string("Failed to set device property \"mode\" to \"Sepia\": ") +
                     sane_strstatus(SANE_STATUS_INVAL));
  ExpectWIAError([&] { scan->SetDeviceProperty("resolution", "many"); },
                 "Failed to set device property \"resolution\" to \"many\": not a number");
}

// --- Preparing a scan ---------------------------------------------------------------------

TEST_F(WIAScanTest, PrepareScanWritesTheSettings) {
  auto scan = Connected();
  scan->SetDeviceProperty("depth", "16");
  scan->SetDeviceProperty("source", "Automatic Document Feeder");
  scan->SetIntent(wiGrayscale);
  scan->SetDPI(300);
  scan->SetScanArea(wsaPartial);
  scan->SetScanStartX(600); // 50.8 mm at 300 dpi
  scan->SetScanStartY(300); // 25.4 mm
  scan->SetScanWidth(1200); // 101.6 mm
  scan->SetScanHeight(150); // 12.7 mm
  ASSERT_TRUE(scan->PrepareScan());
  EXPECT_TRUE(prompter.asked.empty());
  EXPECT_EQ(scan->GetDeviceProperty("mode"), "Gray");
  EXPECT_EQ(scan->GetDeviceProperty("depth"), "8");
  EXPECT_EQ(scan->GetDeviceProperty("source"), "Flatbed");
  EXPECT_EQ(Number(scan->GetDeviceProperty("resolution")), 300);
  EXPECT_NEAR(Number(scan->GetDeviceProperty("tl-x")), 50.8, 1e-4);
  EXPECT_NEAR(Number(scan->GetDeviceProperty("tl-y")), 25.4, 1e-4);
  EXPECT_NEAR(Number(scan->GetDeviceProperty("br-x")), 152.4, 1e-4);
  EXPECT_NEAR(Number(scan->GetDeviceProperty("br-y")), 38.1, 1e-4);

  scan->SetIntent(wiColor);
  scan->SetScanArea(wsaFull);
  ASSERT_TRUE(scan->PrepareScan());
  EXPECT_EQ(scan->GetDeviceProperty("mode"), "Color");
  EXPECT_EQ(scan->GetDeviceProperty("tl-x"), "0");
  EXPECT_EQ(scan->GetDeviceProperty("tl-y"), "0");
  EXPECT_EQ(scan->GetDeviceProperty("br-x"), "216");
  EXPECT_EQ(scan->GetDeviceProperty("br-y"), "216");
}

TEST_F(WIAScanTest, PrepareScanRefusals) {
  struct TCase {
    std::string label;
    std::function<void(TWIAScan&)> setUp;
    TPromptKind kind;
    std::string text;
  };
  const std::vector<TCase> cases = {
      // A hand scanner has no bed: its scan-area options are inactive.
      {"hand scanner", [](TWIAScan& s) { s.SetDeviceProperty("hand-scanner", "true"); }, TPromptKind::Warning,
       "Scanner not compatible with this software, sorry!"},
      // The device offers even resolutions only and would scan 151 at 152.
      {"odd resolution", [](TWIAScan& s) { s.SetDPI(151); }, TPromptKind::Error,
       "DPI value 151 is not supported on this device through WIA interface. Try one of these DPI values: 75, "
       "100, 150, 200, 300, 600 or select a different scanning device."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (const bool perform : {false, true}) {
      prompter.asked.clear();
      auto scan = Connected();
      TEvents events;
      Record(*scan, events);
      c.setUp(*scan);
      EXPECT_FALSE(perform ? scan->PerformScan() : scan->PrepareScan());
      ASSERT_EQ(prompter.asked.size(), 1u);
      EXPECT_EQ(prompter.asked[0].kind, c.kind);
      EXPECT_EQ(prompter.asked[0].buttons, TPromptButtons::Ok);
      EXPECT_EQ(prompter.asked[0].text, c.text);
      // Refused before any transfer: no events, no image.
      EXPECT_TRUE(events.progress.empty());
      EXPECT_EQ(events.aborts, 0);
      EXPECT_TRUE(events.errors.empty());
      EXPECT_TRUE(scan->Graphic().IsEmpty());
    }
  }
}

// --- Transfers ---------------------------------------------------------------------------

struct TSizeCase {
  std::string label;
  TWIAIntent intent;
  std::int32_t dpi;
  TWIAScanArea area;
  std::int32_t startX, startY, width, height; // pixels at dpi, for wsaPartial
  bool insideBed;                             // the partial area fits on the bed
};

void PrintTo(const TSizeCase& c, std::ostream* out) { *out << c.label; }

class WIAScanSize : public WIAScanTest, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(WIAScanSize, ImageHasTheSizeOfTheAreaAtTheResolution) {
  const TSizeCase& c = GetParam();
  auto scan = Connected();
  TEvents events;
  Record(*scan, events);
  scan->SetIntent(c.intent);
  scan->SetDPI(c.dpi);
  scan->SetScanArea(c.area);
  scan->SetScanStartX(c.startX);
  scan->SetScanStartY(c.startY);
  scan->SetScanWidth(c.width);
  scan->SetScanHeight(c.height);
  ASSERT_TRUE(scan->PerformScan());
  EXPECT_EQ(events.aborts, 0);
  EXPECT_TRUE(events.errors.empty());

  // The size as the backend computes it from the area it was given, in mm.
  const double dpi = Number(scan->GetDeviceProperty("resolution"));
  EXPECT_EQ(dpi, c.dpi);
  const double tlx = Number(scan->GetDeviceProperty("tl-x"));
  const double tly = Number(scan->GetDeviceProperty("tl-y"));
  const double brx = Number(scan->GetDeviceProperty("br-x"));
  const double bry = Number(scan->GetDeviceProperty("br-y"));
  const int expectedWidth = SaneLength(dpi, tlx, brx);
  const int expectedHeight = SaneLength(dpi, tly, bry);

  const TWIAScanParameters announced = scan->ScanParameters();
  EXPECT_EQ(announced.width, expectedWidth);
  EXPECT_EQ(announced.height, expectedHeight);
  EXPECT_EQ(announced.depth, 8);
  EXPECT_EQ(announced.color, c.intent == wiColor);

  const TRaster& image = scan->Graphic();
  EXPECT_EQ(image.Width(), expectedWidth);
  EXPECT_EQ(image.Height(), expectedHeight);
  // And against what was asked for: the whole bed, or the partial area (to the pixel
  // lost when mm are truncated back into pixels).
  if (c.area == wsaFull) {
    EXPECT_NEAR(image.Width(), scan->BedWidthPix(), 1);
    EXPECT_NEAR(image.Height(), scan->BedHeightPix(), 1);
  } else if (c.insideBed) {
    EXPECT_NEAR(image.Width(), c.width, 1);
    EXPECT_NEAR(image.Height(), c.height, 1);
  } else {
    EXPECT_LT(image.Width(), c.width); // the device cut the area at the bed's edge
    EXPECT_EQ(brx, 216);
  }

  if (c.intent == wiGrayscale) {
    EXPECT_TRUE(IsGrey(image));
    EXPECT_GT(DistinctGreys(image).size(), 2u); // the test picture, not a blank
  } else {
    EXPECT_FALSE(IsGrey(image));
  }

  const TRaster taken = scan->TakeGraphic();
  EXPECT_EQ(taken.Width(), expectedWidth);
  EXPECT_TRUE(scan->Graphic().IsEmpty());

  ASSERT_FALSE(events.progress.empty());
  EXPECT_EQ(events.progress.front(), 0);
  EXPECT_EQ(events.progress.back(), 100);
  for (std::size_t i = 1; i < events.progress.size(); ++i)
    EXPECT_GT(events.progress[i], events.progress[i - 1]);
}

INSTANTIATE_TEST_SUITE_P(
    WIAScan, WIAScanSize,
    ::testing::Values(TSizeCase{"ColourWholeBed", wiColor, 100, wsaFull, 0, 0, 0, 0, true},
                      TSizeCase{"GreyWholeBed", wiGrayscale, 76, wsaFull, 0, 0, 0, 0, true},
                      TSizeCase{"ColourPartial", wiColor, 254, wsaPartial, 100, 50, 400, 300, true},
                      TSizeCase{"GreyPartialOddSizes", wiGrayscale, 150, wsaPartial, 37, 11, 333, 222, true},
                      TSizeCase{"ColourPartialPastTheBed", wiColor, 50, wsaPartial, 300, 20, 200, 100, false}),
    [](const ::testing::TestParamInfo<TSizeCase>& caseInfo) { return caseInfo.param.label; });

// The same scan through the component and through scanimage. Settings the component
// does not make itself (depth, three passes, hand scanner, picture) are set as device
// properties after PrepareScan, and the image is read with TransferImage.
struct TWitnessCase {
  std::string label;
  std::string mode;
  int depth;
  std::string picture;
  bool threePass;
  bool handScanner;
  std::string witnessMode; // what scanimage scans when it cannot write our depth
  int witnessDepth;
};

void PrintTo(const TWitnessCase& c, std::ostream* out) { *out << c.label; }

class WIAScanWitness : public WIAScanTest, public ::testing::WithParamInterface<TWitnessCase> {};

TEST_P(WIAScanWitness, PixelsMatchScanimage) {
  const TWitnessCase& c = GetParam();
  constexpr int kDpi = 254; // 10 pixels a millimetre: the area below is whole mm
  auto scan = Connected();
  TEvents events;
  Record(*scan, events);
  scan->SetIntent(c.mode == "Gray" ? wiGrayscale : wiColor);
  scan->SetDPI(kDpi);
  scan->SetScanArea(wsaPartial);
  scan->SetScanStartX(120);
  scan->SetScanStartY(70);
  scan->SetScanWidth(330);
  scan->SetScanHeight(250);
  ASSERT_TRUE(scan->PrepareScan());
  scan->SetDeviceProperty("test-picture", c.picture);
  scan->SetDeviceProperty("depth", std::to_string(c.depth));
  if (c.threePass)
    scan->SetDeviceProperty("three-pass", "true");
  if (c.handScanner)
    scan->SetDeviceProperty("hand-scanner", "true");
  const TWIAScanParameters announced = scan->ScanParameters();
  EXPECT_EQ(announced.height, c.handScanner ? -1 : 250);
  ASSERT_TRUE(scan->TransferImage()) << (events.errors.empty() ? "" : events.errors.front());

  test::TempDir temp;
  const auto output = temp / "witness.pnm";
  std::vector<std::string> argv = {"scanimage",
                                   "--device-name=test:0",
                                   "--format=pnm",
                                   "--output-file=" + output.string(),
                                   "--mode=" + c.witnessMode,
                                   "--depth=" + std::to_string(c.witnessDepth),
                                   "--resolution=" + std::to_string(kDpi),
                                   "--test-picture=" + c.picture};
  if (c.threePass)
    argv.emplace_back("--three-pass=yes");
  if (c.handScanner) {
    argv.emplace_back("--hand-scanner=yes");
  } else {
    for (const char* option : {"-l", "12", "-t", "7", "-x", "33", "-y", "25"})
      argv.push_back(option);
  }
  test::RunProgram(argv);
  const TRaster witness = ReadScanimagePnm(output);

  const TRaster& image = scan->Graphic();
  ASSERT_EQ(image.Width(), witness.Width());
  ASSERT_EQ(image.Height(), witness.Height());
  if (!c.handScanner) {
    EXPECT_EQ(image.Width(), 330);
    EXPECT_EQ(image.Height(), 250);
  }
  EXPECT_EQ(test::MaxChannelDifference(image, witness), 0);
  if (c.picture == "Color pattern") {
    EXPECT_EQ(IsGrey(image), c.mode == "Gray");
  }
  if (c.threePass) {
    EXPECT_EQ(events.progress.back(), 100);
  }
  if (c.handScanner) { // the height is not known before the end: progress cannot be counted
    for (const int percent : events.progress)
      EXPECT_EQ(percent, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    WIAScan, WIAScanWitness,
    ::testing::Values(
        TWitnessCase{"Colour8", "Color", 8, "Color pattern", false, false, "Color", 8},
        TWitnessCase{"Grey8", "Gray", 8, "Color pattern", false, false, "Gray", 8},
        TWitnessCase{"Colour16", "Color", 16, "Color pattern", false, false, "Color", 16},
        TWitnessCase{"Grey16", "Gray", 16, "Color pattern", false, false, "Gray", 16},
        TWitnessCase{"LineArt", "Gray", 1, "Grid", false, false, "Gray", 1},
        TWitnessCase{"ThreePass", "Color", 8, "Color pattern", true, false, "Color", 8},
        TWitnessCase{"HandScannerColour", "Color", 8, "Color pattern", false, true, "Color", 8},
        TWitnessCase{"HandScannerGrey", "Gray", 8, "Grid", false, true, "Gray", 8}),
    [](const ::testing::TestParamInfo<TWitnessCase>& caseInfo) { return caseInfo.param.label; });

// --- Cancel and errors -----------------------------------------------------------------------

struct TCancelCase {
  std::string label;
  int cancelAt;       // the first progress report at or above this percentage cancels
  bool imageBefore;   // a successful scan comes first
};

void PrintTo(const TCancelCase& c, std::ostream* out) { *out << c.label; }

class WIAScanCancel : public WIAScanTest, public ::testing::WithParamInterface<TCancelCase> {};

TEST_P(WIAScanCancel, CancelledTransferGivesNoImageAndOneAbort) {
  const TCancelCase& c = GetParam();
  auto scan = Connected();
  scan->SetDPI(100); // the whole bed: 850 x 850 x 3 bytes, many blocks
  TRaster before;
  if (c.imageBefore) {
    ASSERT_TRUE(scan->PerformScan());
    before = scan->Graphic().Clone();
    scan->SetIntent(wiGrayscale); // a different picture would come this time
  }
  TEvents events;
  Record(*scan, events);
  std::optional<int> cancelledAt;
  scan->OnScanProgress = [&](TWIAScan& sender, int percent) {
    events.progress.push_back(percent);
    if (!cancelledAt && percent >= c.cancelAt) {
      cancelledAt = percent;
      sender.Cancel();
    }
  };
  EXPECT_FALSE(scan->PerformScan());
  EXPECT_EQ(events.aborts, 1);
  EXPECT_TRUE(events.errors.empty());
  ASSERT_TRUE(cancelledAt.has_value());
  EXPECT_LT(*cancelledAt, 100);
  EXPECT_EQ(events.progress.back(), *cancelledAt); // nothing was read after the request
  EXPECT_TRUE(scan->CancelRequested());
  if (c.imageBefore)
    EXPECT_TRUE(SamePixels(scan->Graphic(), before)); // the last image stays
  else
    EXPECT_TRUE(scan->Graphic().IsEmpty());

  // The device was stopped cleanly: the next scan runs, and a new scan forgets the
  // request of the last one.
  scan->OnScanProgress = nullptr;
  EXPECT_TRUE(scan->PerformScan());
  EXPECT_FALSE(scan->CancelRequested());
  EXPECT_EQ(scan->Graphic().Width(), 850);
  EXPECT_EQ(events.aborts, 1);
}

INSTANTIATE_TEST_SUITE_P(WIAScan, WIAScanCancel,
                         ::testing::Values(TCancelCase{"AtFirstReport", 0, false},
                                           TCancelCase{"HalfWay", 50, false},
                                           TCancelCase{"AfterAnEarlierImage", 30, true}),
                         [](const ::testing::TestParamInfo<TCancelCase>& caseInfo) { return caseInfo.param.label; });

TEST_F(WIAScanTest, TransferOnAWorkerThreadReportsThereAndCancelsFromHere) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "complete");
    auto scan = Connected();
    scan->SetDPI(100);
    ASSERT_TRUE(scan->PrepareScan()); // the window prepares on its own thread
    TEvents events;
    Record(*scan, events);
    std::promise<void> firstReport;
    std::promise<void> goOn;
    std::shared_future<void> goOnSignal = goOn.get_future().share();
    bool first = true;
    scan->OnScanProgress = [&](TWIAScan&, int percent) {
      events.progress.push_back(percent);
      events.progressThreads.push_back(std::this_thread::get_id());
      if (first) {
        first = false;
        firstReport.set_value();
        // Hold the transfer until this thread's request has been made, so the test
        // does not depend on who is faster.
        (void)goOnSignal.wait_for(std::chrono::seconds(30));
      }
    };
    bool result = true;
    std::thread worker([&] { result = scan->TransferImage(); });
    const std::thread::id workerId = worker.get_id();
    const bool reported = firstReport.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (cancel)
      scan->Cancel(); // from the test's own thread
    goOn.set_value();
    worker.join();
    ASSERT_TRUE(reported);

    EXPECT_EQ(result, !cancel);
    EXPECT_EQ(events.aborts, cancel ? 1 : 0);
    EXPECT_TRUE(events.errors.empty());
    EXPECT_EQ(scan->Graphic().IsEmpty(), cancel);
    for (const std::thread::id id : events.progressThreads)
      EXPECT_EQ(id, workerId);
    if (!cancel)
      EXPECT_EQ(events.progress.back(), 100);
    else
      EXPECT_EQ(events.progress.size(), 1u);
  }
}

TEST_F(WIAScanTest, ThreePassLineArtGivesTheSolidPictures) {
  // Three one-bit frames, one a colour. scanimage cannot witness these; the solid test
  // pictures say what every pixel must be.
  struct TCase {
    std::string picture;
    std::uint8_t value;
  };
  for (const TCase& c : {TCase{"Solid white", 255}, TCase{"Solid black", 0}}) {
    SCOPED_TRACE(c.picture);
    auto scan = Connected();
    scan->SetDPI(50);
    ASSERT_TRUE(scan->PrepareScan());
    scan->SetDeviceProperty("test-picture", c.picture);
    scan->SetDeviceProperty("three-pass", "true");
    scan->SetDeviceProperty("depth", "1");
    ASSERT_TRUE(scan->TransferImage());
    const TRaster& image = scan->Graphic();
    EXPECT_EQ(image.Width(), 425);
    EXPECT_EQ(image.Height(), 425);
    EXPECT_TRUE(SamePixels(image, test::SolidRaster(425, 425, c.value, c.value, c.value)));
  }
}

TEST_F(WIAScanTest, ColourAtOneBitIsRefusedWithAReason) {
  // How the bits of a colour pixel are packed is not settled among backends.
  auto scan = Connected();
  TEvents events;
  Record(*scan, events);
  scan->SetDPI(50);
  ASSERT_TRUE(scan->PrepareScan());
  scan->SetDeviceProperty("depth", "1");
  EXPECT_FALSE(scan->TransferImage());
  EXPECT_EQ(events.aborts, 0);
  EXPECT_EQ(events.errors,
            std::vector<std::string>{
                "The scanner sends colour at 1 bit per sample, which this program cannot read."});
  EXPECT_TRUE(scan->Graphic().IsEmpty());
  // The refused scan was ended on the device: at 8 bits it scans again.
  scan->SetDeviceProperty("depth", "8");
  EXPECT_TRUE(scan->TransferImage());
}

TEST_F(WIAScanTest, DeviceStatusesEndTheTransfer) {
  // The test backend can make every sane_read answer with a fixed status.
  struct TCase {
    std::string readStatus;
    SANE_Status status;
    bool abort; // a cancel by the device is an abort, everything else an error
  };
  const std::vector<TCase> cases = {{"SANE_STATUS_IO_ERROR", SANE_STATUS_IO_ERROR, false},
                                    {"SANE_STATUS_JAMMED", SANE_STATUS_JAMMED, false},
                                    {"SANE_STATUS_NO_MEM", SANE_STATUS_NO_MEM, false},
                                    {"SANE_STATUS_CANCELLED", SANE_STATUS_CANCELLED, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.readStatus);
    auto scan = Connected();
    TEvents events;
    Record(*scan, events);
    scan->SetDPI(50);
    scan->SetDeviceProperty("read-return-value", c.readStatus);
    EXPECT_FALSE(scan->PerformScan());
    EXPECT_TRUE(scan->Graphic().IsEmpty());
    if (c.abort) {
      EXPECT_EQ(events.aborts, 1);
      EXPECT_TRUE(events.errors.empty());
    } else {
      EXPECT_EQ(events.aborts, 0);
      ASSERT_EQ(events.errors.size(), 1u);
      EXPECT_EQ(events.errors[0], std::string("Failed to read from the scanner: ") + sane_strstatus(c.status));
    }
    // The failed scan was ended on the device: with the status back to normal it scans.
    scan->SetDeviceProperty("read-return-value", "Default");
    EXPECT_TRUE(scan->PerformScan());
    EXPECT_EQ(scan->Graphic().Width(), 425);
  }
}

} // namespace
} // namespace fq
