// The entry of the GUI test programs: one QApplication on the offscreen platform for
// all tests, and a private XDG folder tree so that no test reads or writes the
// settings, pictures or runtime files of the user running it.
#include <QApplication>
#include <QtGlobal>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The offscreen platform cannot raise a window and says so on every try; the rest of
// Qt's messages are worth seeing.
QtMessageHandler standardHandler = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message == "This plugin does not support raise()") {
    return;
  }
  if (standardHandler != nullptr) {
    standardHandler(type, context, message);
  }
}

} // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("fotoquill-gui-test-" + std::to_string(::getpid()));
  for (const char* sub : {"config", "data", "cache", "runtime", "Pictures"}) {
    std::filesystem::create_directories(home / sub);
  }
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  ::setenv("XDG_PICTURES_DIR", (home / "Pictures").c_str(), 1);

  standardHandler = qInstallMessageHandler(QuietHandler);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return result;
}
