// The program's entry: one instance per user. A second start hands its file to the
// running instance and ends; the first opens the window.
#include "app/CommandLineAnswer.h"
#include "app/SamplesFolder.h"
#include "app/SingleInstance.h"
#include "app/UninstallSurvey.h"
#include "app/UserFolders.h"
#include "output/Settings.h"
#include "scanning/ScanDialog.h"
#include "workspace/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// An installed program's samples, or those of the source tree it was built from.
std::filesystem::path SamplesFolder() {
  const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
  return fq::InstalledSamplesFolder(programFolder).value_or(FOTOQUILL_SOURCE_SAMPLES_DIR);
}

} // namespace

int main(int argc, char** argv) {
  // A save that meets the file-size limit (ulimit -f) fails with EFBIG and is reported
  // like a full disc, its staged file removed, instead of the signal ending the program
  // with the file left half-written beside its target.
  std::signal(SIGXFSZ, SIG_IGN);
  // Answered before Qt starts: no display is needed, and no running window is handed
  // "--help" as a file to open.
  const std::vector<std::string_view> parameters(argv + std::min(argc, 1), argv + argc);
  if (const std::optional<fq::TTerminalAnswer> answer = fq::TerminalAnswer(parameters, FOTOQUILL_VERSION)) {
    std::cout << answer->text << std::flush;
    return answer->exitCode;
  }

  fq::SizeWorkPoolForTheWindow();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Fotoquill");
  QApplication::setOrganizationName("Veldmark");
  QApplication::setDesktopFileName("org.veldmark.Fotoquill");

  const QStringList arguments = QApplication::arguments().mid(1);
  const QString serverName = fq::TSingleInstance::DefaultServerName();
  if (fq::TSingleInstance::HandOver(serverName, fq::CommandLinePaths(QApplication::arguments()))) {
    return 0;
  }
  if (!arguments.isEmpty() && arguments.first() == "uninstall") {
    // The survey reads and writes no settings: it goes to the default address.
    fq::TfrmUninstall2 survey(fq::TSettings{}.FeedbackEndpoint);
    survey.ShowUninstall();
    return 0;
  }

  fq::TStartOptions options;
  options.arguments = arguments;
  options.samplesFolder = SamplesFolder();
  try {
    options.settingsFolder = fq::SettingsFolder();
    options.defaultOutputFolder = fq::DefaultOutputFolder();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, "Fotoquill", QString::fromStdString(error.what()));
    return 1;
  }

  fq::TfrmFotoquill window(options);
  // The scan dialog over the window; declared after it, so it goes first. The device and
  // resolution of each attempt are kept in the window's settings.
  fq::TfrmScanner scanner(
      window.Prompts(),
      [&window](fq::TRaster image, int dpi) {
        window.Document().ImageDPI = dpi;
        window.LoadBMP(std::move(image));
        window.ValidateControls();
      },
      [&window](const fq::TScanChoices& choices) {
        window.Settings().ScanDPI = choices.scanDPI;
        window.Settings().DefaultScanner = choices.defaultScanner;
      },
      &window);
  window.ScanHandler = [&scanner, &window](bool instant) {
    const fq::TScanChoices remembered{window.Settings().ScanDPI, window.Settings().DefaultScanner};
    if (instant) {
      scanner.InstantScan(remembered);
    } else {
      scanner.Scan(remembered);
    }
  };
  fq::TSingleInstance instance(serverName);
  QObject::connect(&instance, &fq::TSingleInstance::PathsReceived, &window,
                   [&window](const QStringList& received) { window.OpenHandedOverFiles(received); });
  // Without a window manager (a bare X server) maximising does nothing; the window then
  // still fills the screen's free area.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.setGeometry(screen->availableGeometry());
  }
  window.showMaximized();
  // Only a window on the screen counts as running: hand-overs are taken from now on.
  instance.Listen();
  return QApplication::exec();
}
