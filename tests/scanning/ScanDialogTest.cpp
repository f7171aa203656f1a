// The scan dialog against SANE's own test backend (tests/sane: two virtual flatbeds of
// 216 x 216 mm, 50..1200 dpi in steps of 2), and a scan arriving in the real main window.
//
// SANE reads SANE_CONFIG_DIR once per process, at its first start, and keeps it after
// sane_exit. The tests that need a configuration of their own (no backend at all, a slow
// device, a device of low resolution) therefore run their scenario in a fresh process of
// this program (a gtest death test in the "threadsafe" style, which re-executes it).
#include "scanning/ScanDialog.h"

#include "output/Settings.h"
#include "scanning/ScanChoices.h"
#include "scanning/WIAScan.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/WaitForWork.h"
#include "support/WindowControls.h"
#include "support/Witness.h"
#include "widgets/FlatButton.h"
#include "workspace/MainWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sane/sane.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fq {
namespace {

const std::string kFirst = "Noname frontend-tester";     // SANE's test:0
const std::string kSecond = "Noname frontend-tester (2)"; // SANE's test:1

// The test backend's image of its whole 216 mm bed: it truncates dpi x 216 / 25.4.
constexpr int BedPixels(int dpi) { return dpi * 216 * 10 / 254; }
static_assert(BedPixels(200) == 1700 && BedPixels(250) == 2125);

// Points SANE at the project's configuration folder alone (no trailing ":", so no real
// or network scanner is looked at). Must happen before anything starts SANE.
void UseTestScanners() {
  const std::string folder = FOTOQUILL_TEST_SANE_CONFIG;
  ASSERT_FALSE(folder.empty());
  ::setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
}

// An image handed to the deliver callback.
struct TDelivered {
  TRaster image;
  int dpi = 0;
  bool onUiThread = false;
};

// Runs until the dialog has emitted ScanFinished `count` times (or a minute has passed).
bool WaitForFinish(QSignalSpy& spy, int count = 1) {
  for (int round = 0; round < 600 && spy.count() < count; ++round)
    spy.wait(100);
  return spy.count() >= count;
}

bool Waited(const std::function<bool()>& condition) {
  for (int round = 0; round < 600 && !condition(); ++round)
    QTest::qWait(100);
  return condition();
}

std::vector<std::string> Texts(const QComboBox& box) {
  std::vector<std::string> texts;
  for (int i = 0; i < box.count(); ++i)
    texts.push_back(box.itemText(i).toStdString());
  return texts;
}

std::vector<int> Kinds(const QComboBox& box) {
  std::vector<int> kinds;
  for (int i = 0; i < box.count(); ++i)
    kinds.push_back(box.itemData(i).toInt());
  return kinds;
}

bool ControlsEnabled(const TfrmScanner& dialog) {
  return dialog.cbScanner->isEnabled() && dialog.cbScanQual->isEnabled() && dialog.seDPI->isEnabled() &&
         dialog.btnScan->isEnabled() && dialog.btnCancel->isEnabled();
}

// scanimage, SANE's own frontend in a process of its own, scanning the whole bed of a
// test device in colour, as PNG, read back through ImageMagick.
TRaster WitnessScan(const std::string& saneName, int dpi) {
  test::TempDir temp;
  const auto output = temp / "witness.png";
  test::RunProgram({"scanimage", "--device-name=" + saneName, "--format=png", "--output-file=" + output.string(),
                    "--mode=Color", "--depth=8", "--resolution=" + std::to_string(dpi), "-l", "0", "-t", "0", "-x",
                    "216", "-y", "216"});
  return test::MagickRead(output);
}

// --- The pure rules ------------------------------------------------------------------------

TEST(ScanDialogRules, DeviceListPutsScannersFirstAndKeepsBridgesOut) {
  struct TCase {
    std::string label;
    std::vector<std::string> wia;
    std::vector<std::string> twain;
    std::vector<TScannerEntry> expected;
  };
  const std::vector<TCase> cases = {
      {"nothing", {}, {}, {}},
      {"scanners only, duplicates ignoring case dropped",
       {"Office Scanner WIA", "office SCANNER wia", "Flatbed"},
       {},
       {{"Office Scanner WIA", skWIA}, {"Flatbed", skWIA}}},
      {"letter case beyond ASCII", {"Scanner Ärger", "SCANNER ÄRGER"}, {}, {{"Scanner Ärger", skWIA}}},
      {"sources after scanners; a source naming WIA in any case is a bridge",
       {"Office Scanner WIA"},
       {"Office Scanner", "WIA-Office Scanner", "Canon wia bridge", "Wialon Cam", "Photo Flatbed"},
       {{"Office Scanner WIA", skWIA}, {"Office Scanner", skTWAIN}, {"Photo Flatbed", skTWAIN}}},
      {"sources are not checked for duplicates, not even against scanners",
       {"Flatbed"},
       {"Flatbed", "flatbed", "Flatbed"},
       {{"Flatbed", skWIA}, {"Flatbed", skTWAIN}, {"flatbed", skTWAIN}, {"Flatbed", skTWAIN}}},
      {"sources only", {}, {"Camera", "Scanner"}, {{"Camera", skTWAIN}, {"Scanner", skTWAIN}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ScannerListEntries(c.wia, c.twain), c.expected);
  }
}

TEST(ScanDialogRules, DefaultDeviceChoice) {
  struct TCase {
    std::string label;
    std::vector<std::string> entries;
    std::string remembered;
    int expected;
  };
  const std::vector<TCase> cases = {
      {"remembered, ignoring case", {"Office Scanner WIA", "Noname"}, "NONAME", 1},
      {"remembered, first of two alike", {"Flatbed", "FLATBED"}, "flatbed", 0},
      {"remembered beyond ASCII", {"Flatbed", "Scanner Ärger"}, "scanner ärger", 1},
      {"remembered but absent: no fallback", {"Office Scanner WIA"}, "Old Scanner", -1},
      {"nothing remembered: SCAN and WIA beat an earlier SCAN", {"Office Scanner", "Office Scanner WIA"}, "", 1},
      {"nothing remembered: the letters in any case", {"HP Flatbed", "photo scanner (wia)"}, "", 1},
      {"nothing remembered: SCAN alone", {"HP Flatbed", "Photo Scanner", "Scanner 2"}, "", 1},
      {"nothing remembered: WIA alone is not enough", {"Camera", "WIA Flatbed"}, "", 0},
      {"nothing remembered, nothing fits: the first device", {kFirst, kSecond}, "", 0},
      {"an empty list", {}, "", -1},
      {"an empty list, something remembered", {}, kFirst, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DefaultScannerIndex(c.entries, c.remembered), c.expected);
  }
}

// --- The dialog, with the test devices ----------------------------------------------------------

class ScanDialogTest : public ::testing::Test {
protected:
  void SetUp() override { UseTestScanners(); }

  TfrmScanner& Dialog() {
    if (!dialogHolder) {
      dialogHolder = std::make_unique<TfrmScanner>(
          prompter,
          [this](TRaster image, int dpi) {
            delivered.push_back({std::move(image), dpi, QThread::currentThread() == qApp->thread()});
          },
          [this](const TScanChoices& choices) {
            remembered = choices;
            ++handedBack;
          });
    }
    return *dialogHolder;
  }

  // What the caller keeps, as the program keeps it in its settings: handed to each scan,
  // replaced by what the dialog hands back.
  TScanChoices remembered;
  int handedBack = 0;
  test::ScriptedPrompter prompter;
  std::vector<TDelivered> delivered;
  std::unique_ptr<TfrmScanner> dialogHolder;
};

TEST_F(ScanDialogTest, ListsTheTestDevicesAsScanners) {
  TfrmScanner& dialog = Dialog();
  EXPECT_EQ(dialog.cbScanner->count(), 0); // nothing is listed before it is asked for
  for (int round = 0; round < 2; ++round) { // listing again replaces the list
    dialog.CollectDevices();
    EXPECT_EQ(Texts(*dialog.cbScanner), (std::vector<std::string>{kFirst, kSecond}));
    EXPECT_EQ(Kinds(*dialog.cbScanner), (std::vector<int>{skWIA, skWIA}));
    EXPECT_TRUE(dialog.TwainSourceNames().empty());
    EXPECT_EQ(dialog.cbScanner->currentIndex(), -1);
  }
}

TEST_F(ScanDialogTest, PresetsFollowTheRememberedResolution) {
  struct TCase {
    int scanDPI;
    int preset;
    int field;
    bool fieldShown;
  };
  const std::vector<TCase> cases = {
      {-1, 0, 300, false},  {300, 0, 300, false},   {600, 1, 600, false},  {900, 2, 900, false},
      {1200, 3, 1200, true}, {450, 3, 450, true},   {0, 3, 200, true}, // the field's minimum
      {30000, 3, 19200, true},                                           // and maximum
  };
  TfrmScanner& dialog = Dialog();
  EXPECT_EQ(Texts(*dialog.cbScanQual),
            (std::vector<std::string>{"Low quality (300 DPI - fast)", "Medium quality (600 DPI - recommended)",
                                      "High quality (900 DPI - slow)", "Custom quality - set value:"}));
  EXPECT_EQ(dialog.seDPI->minimum(), 200);
  EXPECT_EQ(dialog.seDPI->maximum(), 19200);
  EXPECT_EQ(dialog.seDPI->singleStep(), 50);
  EXPECT_EQ(dialog.lbDPI->text(), "DPI");
  EXPECT_EQ(dialog.windowTitle(), "Scan image >>>");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.scanDPI);
    remembered.scanDPI = c.scanDPI;
    dialog.PrepareDialog(remembered);
    EXPECT_EQ(dialog.cbScanQual->currentIndex(), c.preset);
    EXPECT_EQ(dialog.seDPI->value(), c.field);
    EXPECT_EQ(!dialog.seDPI->isHidden(), c.fieldShown);
    EXPECT_EQ(!dialog.lbDPI->isHidden(), c.fieldShown);
    EXPECT_EQ(remembered.scanDPI, c.scanDPI); // showing the dialog stores nothing
    EXPECT_EQ(handedBack, 0);
  }
}

TEST_F(ScanDialogTest, ChoosingAPresetSetsTheResolution) {
  TfrmScanner& dialog = Dialog();
  dialog.PrepareDialog(remembered);
  struct TStep {
    int preset;
    int typed; // typed into the field afterwards when > 0
    int field;
    bool fieldShown;
  };
  const std::vector<TStep> steps = {
      {1, 0, 600, false},
      {3, 0, 600, true}, // custom keeps the value it finds
      {3, 750, 750, true},
      {2, 0, 900, false},
      {0, 0, 300, false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.preset);
    dialog.cbScanQual->setCurrentIndex(step.preset);
    if (step.typed > 0)
      dialog.seDPI->setValue(step.typed);
    EXPECT_EQ(dialog.seDPI->value(), step.field);
    EXPECT_EQ(!dialog.seDPI->isHidden(), step.fieldShown);
    EXPECT_EQ(!dialog.lbDPI->isHidden(), step.fieldShown);
  }
}

TEST_F(ScanDialogTest, TheRememberedDeviceIsPreselected) {
  struct TCase {
    std::string remembered;
    int expected;
  };
  const std::vector<TCase> cases = {
      {kSecond, 1}, {"NONAME FRONTEND-TESTER (2)", 1}, {"noname frontend-tester", 0}, {"Gone Scanner", -1}, {"", 0}};
  TfrmScanner& dialog = Dialog();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.remembered);
    remembered.defaultScanner = c.remembered;
    dialog.PrepareDialog(remembered);
    EXPECT_EQ(dialog.cbScanner->currentIndex(), c.expected);
    EXPECT_EQ(remembered.defaultScanner, c.remembered);
    EXPECT_EQ(handedBack, 0);
  }
}

TEST_F(ScanDialogTest, AScanFromTheDialogArrivesWithItsResolution) {
  TfrmScanner& dialog = Dialog();
  QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);
  dialog.PrepareDialog(remembered);
  dialog.show();
  dialog.cbScanner->setCurrentIndex(1);
  dialog.cbScanQual->setCurrentIndex(TfrmScanner::kCustomPreset);
  dialog.seDPI->setValue(200); // the lowest the field offers: a small image, quickly made

  QTest::mouseClick(dialog.btnScan, Qt::LeftButton);
  // The click returns while the worker reads: the window stays live, the progress shows.
  EXPECT_TRUE(dialog.Scanning());
  ASSERT_NE(dialog.ProgressDialog(), nullptr);
  EXPECT_TRUE(dialog.ProgressDialog()->isVisible());
  EXPECT_EQ(dialog.ProgressDialog()->labelText(), "Scanning...");
  EXPECT_FALSE(dialog.btnScan->isEnabled());
  EXPECT_FALSE(dialog.cbScanner->isEnabled());
  EXPECT_EQ(remembered.defaultScanner, kSecond);
  EXPECT_EQ(remembered.scanDPI, 200);

  ASSERT_TRUE(WaitForFinish(finished));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(finished.front().front().toBool());
  EXPECT_TRUE(prompter.asked.empty()) << prompter.asked.front().text;
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(delivered[0].onUiThread);
  EXPECT_EQ(delivered[0].dpi, 200);
  ASSERT_EQ(delivered[0].image.Width(), BedPixels(200));
  ASSERT_EQ(delivered[0].image.Height(), BedPixels(200));
  EXPECT_EQ(test::MaxChannelDifference(delivered[0].image, WitnessScan("test:1", 200)), 0);
  // An image closes the dialog; it is ready for the next time.
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.Scanning());
  EXPECT_EQ(dialog.ProgressDialog(), nullptr);
  EXPECT_TRUE(ControlsEnabled(dialog));
  // The device is free again for other programs (the test backend lets a device be
  // opened once at a time).
  TWIAScan other;
  other.SetOpen(true);
  EXPECT_NO_THROW(other.SetSelectedDevice(kSecond));
}

TEST_F(ScanDialogTest, AttemptsThatStopBeforeTheTransferLeaveTheDialogUsable) {
  struct TCase {
    std::string label;
    std::function<void(TfrmScanner&)> setUp;
    TPromptKind kind;
    std::string message;
    bool stored; // the attempt got past the device step
    std::function<void(TfrmScanner&)> mend;
  };
  std::unique_ptr<TWIAScan> holder; // another user of the second device
  const std::vector<TCase> cases = {
      {"no device chosen", [](TfrmScanner& d) { d.cbScanner->setCurrentIndex(-1); }, TPromptKind::Warning, "Choose a scanner device please!", false,
       [](TfrmScanner& d) { d.cbScanner->setCurrentIndex(1); }},
      {"device in use elsewhere",
       [&](TfrmScanner& d) {
         holder = std::make_unique<TWIAScan>();
         holder->SetOpen(true);
         holder->SetSelectedDevice(kSecond);
         d.cbScanner->setCurrentIndex(1);
       },
       TPromptKind::Error,
       "Failed to connect to device \"" + kSecond + "\": " + sane_strstatus(SANE_STATUS_DEVICE_BUSY), true,
       [&](TfrmScanner&) { holder.reset(); }},
      // The test devices take even resolutions only.
      {"resolution the device cannot take",
       [](TfrmScanner& d) {
         d.cbScanner->setCurrentIndex(1);
         d.cbScanQual->setCurrentIndex(TfrmScanner::kCustomPreset);
         d.seDPI->setValue(251);
       },
       TPromptKind::Error,
       "DPI value 251 is not supported on this device through WIA interface. Try one of these DPI values: 75, 100, "
       "150, 200, 300, 600 or select a different scanning device.",
       true, [](TfrmScanner& d) { d.seDPI->setValue(200); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    remembered = TScanChoices{};
    handedBack = 0;
    prompter.asked.clear();
    delivered.clear();
    dialogHolder.reset();
    TfrmScanner& dialog = Dialog();
    QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);
    dialog.PrepareDialog(remembered);
    dialog.show();
    c.setUp(dialog);
    const int dpi = dialog.seDPI->value();

    dialog.btnScanClick();
    // Stopped at once: the signal came before the click returned.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_FALSE(dialog.Scanning());
    EXPECT_EQ(dialog.ProgressDialog(), nullptr);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].kind, c.kind);
    EXPECT_EQ(prompter.asked[0].buttons, TPromptButtons::Ok);
    EXPECT_EQ(prompter.asked[0].text, c.message);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(remembered.defaultScanner, c.stored ? kSecond : "");
    EXPECT_EQ(remembered.scanDPI, c.stored ? dpi : -1);
    EXPECT_EQ(handedBack, c.stored ? 1 : 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(ControlsEnabled(dialog));

    // With the cause gone, the same dialog scans.
    c.mend(dialog);
    dialog.btnScanClick();
    ASSERT_TRUE(WaitForFinish(finished, 2));
    EXPECT_TRUE(finished.at(1).front().toBool());
    EXPECT_EQ(prompter.asked.size(), 1u);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].image.Width(), BedPixels(dialog.seDPI->value()));
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST_F(ScanDialogTest, InstantScanUsesTheRememberedDeviceWithoutTheDialog) {
  remembered.defaultScanner = "NONAME frontend-tester"; // as remembered, in another case
  remembered.scanDPI = 200;
  TfrmScanner& dialog = Dialog();
  QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);

  dialog.InstantScan(remembered);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.Scanning());
  ASSERT_NE(dialog.ProgressDialog(), nullptr);
  EXPECT_TRUE(dialog.ProgressDialog()->isVisible());
  dialog.InstantScan(remembered); // a second request while one runs is ignored
  ASSERT_TRUE(WaitForFinish(finished));
  QTest::qWait(50);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(finished.front().front().toBool());

  EXPECT_TRUE(prompter.asked.empty()) << prompter.asked.front().text;
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].dpi, 200);
  EXPECT_EQ(delivered[0].image.Width(), BedPixels(200));
  EXPECT_EQ(delivered[0].image.Height(), BedPixels(200));
  EXPECT_EQ(dialog.cbScanner->currentText().toStdString(), kFirst);
  EXPECT_EQ(remembered.defaultScanner, "NONAME frontend-tester");
  EXPECT_EQ(remembered.scanDPI, 200);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ScanDialogTest, InstantScanWithAnAbsentDeviceSaysSo) {
  remembered.defaultScanner = "Gone Scanner 3000";
  remembered.scanDPI = 600;
  TfrmScanner& dialog = Dialog();
  QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);

  dialog.InstantScan(remembered);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_FALSE(finished.front().front().toBool());
  ASSERT_EQ(prompter.asked.size(), 1u);
  EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Warning);
  EXPECT_EQ(prompter.asked[0].text, "Device \"Gone Scanner 3000\" not found!");
  EXPECT_TRUE(delivered.empty());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.ProgressDialog(), nullptr);
  EXPECT_EQ(remembered.defaultScanner, "Gone Scanner 3000");
  EXPECT_EQ(remembered.scanDPI, 600);
}

// --- Scenarios in a process of their own ------------------------------------------------------

// A SANE configuration folder: dll.conf with the given backends, and the project's
// test.conf with lines replaced.
void WriteSaneConfig(const std::filesystem::path& folder, const std::string& backends,
                     const std::vector<std::pair<std::string, std::string>>& replacements) {
  std::filesystem::create_directories(folder);
  test::WriteBytes(folder / "dll.conf", std::vector<std::uint8_t>(backends.begin(), backends.end()));
  const std::vector<std::uint8_t> original =
      test::ReadBytes(std::filesystem::path(FOTOQUILL_TEST_SANE_CONFIG) / "test.conf");
  std::string text(original.begin(), original.end());
  for (const auto& [from, to] : replacements) {
    const std::size_t at = text.find(from + "\n");
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  test::WriteBytes(folder / "test.conf", std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Runs scenario in a fresh process of this program whose SANE is configured by
// configure (called with an empty folder, before SANE starts there); fails when the
// scenario fails there.
void InFreshProcess(const std::function<void(const std::filesystem::path&)>& configure,
                    const std::function<void()>& scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto child = [&] {
    // Only the exit status and standard error reach the test from here: the failures
    // are gathered and written out.
    ::testing::TestPartResultArray results;
    {
      const ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      test::TempDir config;
      configure(config.Path());
      ::setenv("SANE_CONFIG_DIR", config.Path().c_str(), 1);
      if (results.size() == 0)
        scenario();
    }
    bool failed = false;
    for (int i = 0; i < results.size(); ++i) {
      const ::testing::TestPartResult& result = results.GetTestPartResult(i);
      if (result.failed()) {
        failed = true;
        std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                     result.message());
      }
    }
    // The process ends here, without the test program's own cleanup: remove the private
    // folder tree its start made.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) {
      const std::filesystem::path home = std::filesystem::path(config).parent_path();
      if (home.filename() == "fotoquill-gui-test-" + std::to_string(::getpid())) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
      }
    }
    std::fflush(stderr);
    std::_Exit(failed ? 1 : 0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST(ScanDialogFreshSane, NoDevicesOnSystem) {
  InFreshProcess([](const std::filesystem::path& folder) { WriteSaneConfig(folder, "", {}); },
                 [] {
                   TScanChoices remembered;
                   remembered.defaultScanner = kFirst;
                   remembered.scanDPI = 300;
                   test::ScriptedPrompter prompter;
                   int delivered = 0;
                   TfrmScanner dialog(
                       prompter, [&](TRaster, int) { ++delivered; },
                       [&](const TScanChoices& choices) { remembered = choices; });
                   QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);

                   dialog.InstantScan(remembered); // the remembered device is not even looked for
                   EXPECT_EQ(dialog.cbScanner->count(), 0);
                   dialog.PrepareDialog(remembered);
                   dialog.show();
                   QTest::mouseClick(dialog.btnScan, Qt::LeftButton);

                   ASSERT_EQ(prompter.asked.size(), 2u);
                   for (const auto& question : prompter.asked) {
                     EXPECT_EQ(question.kind, TPromptKind::Information);
                     EXPECT_EQ(question.text, "No devices on system!");
                   }
                   EXPECT_EQ(finished.count(), 2);
                   EXPECT_EQ(delivered, 0);
                   EXPECT_EQ(remembered.defaultScanner, kFirst);
                   EXPECT_EQ(remembered.scanDPI, 300);
                   EXPECT_TRUE(ControlsEnabled(dialog));
                 });
}

struct TCancelCase {
  std::string label;
  bool afterFirstReport; // wait until the device has started before cancelling
  std::function<void(QProgressDialog&)> cancel;
};

void PrintTo(const TCancelCase& c, std::ostream* out) { *out << c.label; }

class ScanDialogCancel : public ::testing::TestWithParam<TCancelCase> {};

TEST_P(ScanDialogCancel, ACancelledTransferDeliversNothing) {
  const TCancelCase& c = GetParam();
  // A slow device: a tenth of a second after every block, so a whole scan would take
  // many seconds and the cancel surely comes first.
  InFreshProcess(
      [](const std::filesystem::path& folder) {
        WriteSaneConfig(folder, "test\n",
                        {{"read-delay false", "read-delay true"},
                         {"read-delay-duration 1000", "read-delay-duration 100000"}});
      },
      [&c] {
        TScanChoices remembered;
        test::ScriptedPrompter prompter;
        int delivered = 0;
        TfrmScanner dialog(
            prompter, [&](TRaster, int) { ++delivered; }, [&](const TScanChoices& choices) { remembered = choices; });
        QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);
        dialog.PrepareDialog(remembered);
        dialog.show();
        dialog.cbScanner->setCurrentIndex(0);
        dialog.cbScanQual->setCurrentIndex(0);
        QTest::mouseClick(dialog.btnScan, Qt::LeftButton);
        QProgressDialog* progress = dialog.ProgressDialog();
        ASSERT_NE(progress, nullptr);
        if (c.afterFirstReport) {
          auto* bar = progress->findChild<QProgressBar*>();
          ASSERT_NE(bar, nullptr);
          ASSERT_TRUE(Waited([&] { return bar->value() >= 0; }));
        }
        c.cancel(*progress);

        ASSERT_TRUE(WaitForFinish(finished));
        EXPECT_FALSE(finished.front().front().toBool());
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Information);
        EXPECT_EQ(prompter.asked[0].text, "Scanning has been interrupted by user.");
        EXPECT_EQ(delivered, 0);
        // The dialog stays, usable; the attempt was made, so it is remembered.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(ControlsEnabled(dialog));
        EXPECT_FALSE(dialog.Scanning());
        EXPECT_EQ(dialog.ProgressDialog(), nullptr);
        EXPECT_EQ(remembered.defaultScanner, kFirst);
        EXPECT_EQ(remembered.scanDPI, 300);
      });
}

INSTANTIATE_TEST_SUITE_P(
    ScanDialog, ScanDialogCancel,
    ::testing::Values(
        // Pressed before the worker may have begun: the request must survive the start.
        TCancelCase{"CancelAtOnce", false,
                    [](QProgressDialog& p) {
                      auto* button = p.findChild<QPushButton*>();
                      ASSERT_NE(button, nullptr);
                      QTest::mouseClick(button, Qt::LeftButton);
                    }},
        TCancelCase{"CancelButtonWhileReading", true,
                    [](QProgressDialog& p) {
                      auto* button = p.findChild<QPushButton*>();
                      ASSERT_NE(button, nullptr);
                      QTest::mouseClick(button, Qt::LeftButton);
                    }},
        TCancelCase{"EscapeWhileReading", true, [](QProgressDialog& p) { QTest::keyClick(&p, Qt::Key_Escape); }}),
    [](const ::testing::TestParamInfo<TCancelCase>& caseInfo) { return caseInfo.param.label; });

TEST(ScanDialogFreshSane, AFailedTransferIsAnInterruptionByError) {
  // A device whose every read fails (the backend's key for this is "read-status-code").
  InFreshProcess(
      [](const std::filesystem::path& folder) {
        WriteSaneConfig(folder, "test\n",
                        {{"read-return-value \"Default\"", "read-status-code \"SANE_STATUS_IO_ERROR\""}});
      },
      [] {
        TScanChoices remembered;
        test::ScriptedPrompter prompter;
        int delivered = 0;
        TfrmScanner dialog(
            prompter, [&](TRaster, int) { ++delivered; }, [&](const TScanChoices& choices) { remembered = choices; });
        QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);
        remembered.defaultScanner = kSecond;
        remembered.scanDPI = 600;
        dialog.PrepareDialog(remembered);
        dialog.show();
        dialog.btnScanClick();
        ASSERT_TRUE(WaitForFinish(finished));
        EXPECT_FALSE(finished.front().front().toBool());
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Information);
        EXPECT_EQ(prompter.asked[0].text, "Scanning has been interrupted by error.");
        // The message is fixed; the reason goes to the log.
        EXPECT_EQ(prompter.logged, std::vector<std::string>{std::string("Scanning failed: Failed to read from the "
                                                                        "scanner: ") +
                                                            sane_strstatus(SANE_STATUS_IO_ERROR)});
        EXPECT_EQ(delivered, 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(ControlsEnabled(dialog));
        EXPECT_EQ(remembered.defaultScanner, kSecond);
        EXPECT_EQ(remembered.scanDPI, 600);
      });
}

TEST(ScanDialogFreshSane, ADeviceWithoutABedIsRefusedWithAWarning) {
  // Test devices whose scan area spans nothing: no bed to scan on.
  InFreshProcess(
      [](const std::filesystem::path& folder) {
        WriteSaneConfig(folder, "test\n", {{"geometry_max 216.0", "geometry_max 0.0"}});
      },
      [] {
        TScanChoices remembered;
        test::ScriptedPrompter prompter;
        int delivered = 0;
        TfrmScanner dialog(
            prompter, [&](TRaster, int) { ++delivered; }, [&](const TScanChoices& choices) { remembered = choices; });
        QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);
        dialog.PrepareDialog(remembered);
        dialog.show();
        dialog.cbScanner->setCurrentIndex(1);
        dialog.btnScanClick();
        ASSERT_EQ(finished.count(), 1); // refused before the transfer, inside the click
        EXPECT_FALSE(finished.front().front().toBool());
        EXPECT_FALSE(dialog.Scanning());
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Warning);
        EXPECT_EQ(prompter.asked[0].buttons, TPromptButtons::Ok);
        EXPECT_EQ(prompter.asked[0].text, "Scanner not compatible with this software, sorry!");
        EXPECT_EQ(delivered, 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(ControlsEnabled(dialog));
        EXPECT_EQ(remembered, (TScanChoices{300, kSecond})); // the attempt got past the device step
      });
}

TEST(ScanDialogFreshSane, TheImageComesWithTheResolutionTheDeviceReallyUsed) {
  // A device that goes up to 250 dpi: asked for 400, it scans at 250, and the window
  // must be told 250, or every photo saved from the scan would carry a wrong size.
  InFreshProcess(
      [](const std::filesystem::path& folder) {
        WriteSaneConfig(folder, "test\n", {{"resolution_max 1200.0", "resolution_max 250.0"}});
      },
      [] {
        TScanChoices remembered;
        test::ScriptedPrompter prompter;
        std::vector<TDelivered> delivered;
        TfrmScanner dialog(
            prompter, [&](TRaster image, int dpi) { delivered.push_back({std::move(image), dpi, true}); },
            [&](const TScanChoices& choices) { remembered = choices; });
        QSignalSpy finished(&dialog, &TfrmScanner::ScanFinished);
        remembered.scanDPI = 400;
        dialog.PrepareDialog(remembered);
        dialog.cbScanner->setCurrentIndex(0);
        dialog.btnScanClick();
        ASSERT_TRUE(WaitForFinish(finished));
        EXPECT_TRUE(prompter.asked.empty()) << prompter.asked.front().text;
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].dpi, 250);
        EXPECT_EQ(delivered[0].image.Width(), BedPixels(250));
        EXPECT_EQ(delivered[0].image.Height(), BedPixels(250));
        EXPECT_EQ(remembered.scanDPI, 400); // what the user chose stays chosen
      });
}

// --- A scan arriving in the main window ---------------------------------------------------------

// The wiring of the program's entry: the dialog over the window, the image through LoadBMP.
std::unique_ptr<TfrmScanner> WireScanning(TfrmFotoquill& window) {
  auto scanner = std::make_unique<TfrmScanner>(
      window.Prompts(),
      [&window](TRaster image, int dpi) {
        window.Document().ImageDPI = dpi;
        window.LoadBMP(std::move(image));
        window.ValidateControls();
      },
      [&window](const TScanChoices& choices) {
        window.Settings().ScanDPI = choices.scanDPI;
        window.Settings().DefaultScanner = choices.defaultScanner;
      },
      &window);
  TfrmScanner* dialog = scanner.get();
  window.ScanHandler = [dialog, &window](bool instant) {
    const TScanChoices remembered{window.Settings().ScanDPI, window.Settings().DefaultScanner};
    if (instant)
      dialog->InstantScan(remembered);
    else
      dialog->Scan(remembered);
  };
  return scanner;
}

TEST_F(ScanDialogTest, AScanArrivesInTheWindowAndIsSplit) {
  test::TempDir folder;
  std::filesystem::create_directories(folder / "settings");
  std::filesystem::create_directories(folder / "out");
  TStartOptions options;
  options.settingsFolder = folder / "settings";
  options.samplesFolder = test::SamplesDir();
  options.prompter = &prompter;
  TfrmFotoquill window(options);
  const test::WindowControls ui(window);
  window.Settings().OutputFolder = (folder / "out").string() + "/";
  window.BaseNameSettings() = TBaseNameSettings{"Bed", 7, 4};
  window.resize(1200, 800);
  window.show();
  QCoreApplication::processEvents();
  std::unique_ptr<TfrmScanner> scanner = WireScanning(window);
  QSignalSpy finished(scanner.get(), &TfrmScanner::ScanFinished);

  // Nothing remembered: the toolbar's Scan opens the dialog. The user picks the first
  // device at 200 dpi and presses SCAN; the image closes the dialog.
  bool dialogShown = false;
  QTimer::singleShot(0, scanner.get(), [&] {
    dialogShown = scanner->isVisible();
    scanner->cbScanner->setCurrentIndex(0);
    scanner->cbScanQual->setCurrentIndex(TfrmScanner::kCustomPreset);
    scanner->seDPI->setValue(200);
    QTest::mouseClick(scanner->btnScan, Qt::LeftButton);
  });
  // Should the scan fail, the dialog must still close, or this test would wait forever.
  QObject::connect(scanner.get(), &TfrmScanner::ScanFinished, scanner.get(), [&](bool succeeded) {
    if (!succeeded)
      scanner->done(QDialog::Rejected);
  });
  QTest::mouseClick(ui.btnScan, Qt::LeftButton);
  EXPECT_TRUE(dialogShown);
  ASSERT_EQ(finished.count(), 1);
  ASSERT_TRUE(finished.front().front().toBool()) << (prompter.asked.empty() ? "" : prompter.asked.back().text);
  EXPECT_FALSE(scanner->isVisible());
  // The scan is detected on the pool.
  ASSERT_TRUE(test::WaitForWork(window.Controller()));

  const TDocument& document = window.Document();
  EXPECT_EQ(document.raster.Width(), BedPixels(200));
  EXPECT_EQ(document.raster.Height(), BedPixels(200));
  EXPECT_EQ(document.W, BedPixels(200));
  EXPECT_EQ(document.H, BedPixels(200));
  EXPECT_EQ(document.ImageDPI, 200);
  EXPECT_EQ(document.SourceName, "Bed0007.jpg");
  EXPECT_EQ(document.PreviewImages.size(), document.Splits.size());
  for (const TFrame& split : document.Splits)
    EXPECT_EQ(split.ScanDPI, 200);
  EXPECT_EQ(ui.lbCountSplits->text(), QString("count: %1").arg(document.Splits.size()));
  EXPECT_TRUE(ui.mLog->toPlainText().contains("Image scanned"));
  EXPECT_EQ(window.Settings().DefaultScanner, kFirst);
  EXPECT_EQ(window.Settings().ScanDPI, 200);
  EXPECT_EQ(ui.btnScan->toolTip(), QString::fromStdString("Scan with " + kFirst + " @ 200DPI (hotkey = F5)"));

  // Now a device is remembered: Scan goes straight to it, without the dialog, at the
  // remembered resolution; the window stays live while the device reads.
  window.Settings().ScanDPI = 250;
  QTest::mouseClick(ui.btnScan, Qt::LeftButton);
  EXPECT_FALSE(scanner->isVisible());
  ASSERT_TRUE(WaitForFinish(finished, 2));
  EXPECT_TRUE(finished.at(1).front().toBool());
  ASSERT_TRUE(test::WaitForWork(window.Controller()));
  EXPECT_EQ(document.raster.Width(), BedPixels(250));
  EXPECT_EQ(document.ImageDPI, 250);
  EXPECT_EQ(ui.mLog->toPlainText().count("Image scanned"), 2);
  for (const auto& question : prompter.asked) // at most the guard for unsaved splits
    EXPECT_EQ(question.kind, TPromptKind::Confirmation) << question.text;
  scanner.reset();
}

TEST_F(ScanDialogTest, SittingScansOneAfterAnotherJoinTheList) {
  test::TempDir folder;
  std::filesystem::create_directories(folder / "out");
  TStartOptions options;
  options.settingsFolder = folder / "settings";
  options.samplesFolder = test::SamplesDir();
  options.prompter = &prompter;
  TfrmFotoquill window(options);
  const test::WindowControls ui(window);
  window.Settings().OutputFolder = (folder / "out").string() + "/";
  window.BaseNameSettings() = TBaseNameSettings{"Bed", 7, 4};
  // A device remembered: Scan goes straight to it.
  window.Settings().DefaultScanner = kFirst;
  window.Settings().ScanDPI = 150;
  window.resize(1200, 800);
  window.show();
  QCoreApplication::processEvents();
  std::unique_ptr<TfrmScanner> scanner = WireScanning(window);
  QSignalSpy finished(scanner.get(), &TfrmScanner::ScanFinished);

  QTest::mouseClick(ui.btnScan, Qt::LeftButton);
  ASSERT_TRUE(WaitForFinish(finished, 1));
  ASSERT_TRUE(finished.at(0).front().toBool());
  ASSERT_TRUE(test::WaitForWork(window.Controller()));
  const TSplitList first = window.Document().Splits;
  const int width = window.Document().raster.Width();
  const int dpi = window.Document().ImageDPI;
  QTest::mouseClick(ui.btnScan, Qt::LeftButton);
  ASSERT_TRUE(WaitForFinish(finished, 2));
  ASSERT_TRUE(finished.at(1).front().toBool());
  ASSERT_TRUE(test::WaitForWork(window.Controller()));

  // Both scans are in the list, the second shown; nothing was asked.
  const TSitting& sitting = window.Controller().Sitting();
  ASSERT_EQ(sitting.Count(), 2u);
  EXPECT_EQ(sitting.Current(), 1);
  EXPECT_EQ(sitting.Entry(0).record.name, "Bed0007.jpg");
  EXPECT_EQ(sitting.Entry(0).record.splits.size(), first.size());
  EXPECT_TRUE(prompter.asked.empty()) << prompter.asked.front().text;
  // Each scan is kept in a file of the settings folder, and the first comes back from it.
  for (std::size_t i = 0; i < 2; ++i) {
    const std::filesystem::path copy = sitting.Entry(i).record.source;
    EXPECT_EQ(copy.parent_path(), folder / "settings" / "scans");
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(copy); }, 30000)) << copy;
  }
  ASSERT_TRUE(test::ShownAfter(window.Controller(), [&] { ASSERT_TRUE(window.Controller().PreviousScan()); }));
  EXPECT_EQ(window.Document().raster.Width(), width);
  EXPECT_EQ(window.Document().ImageDPI, dpi);
  EXPECT_EQ(window.Document().Splits.size(), first.size());
  scanner.reset();
}

} // namespace
} // namespace fq
