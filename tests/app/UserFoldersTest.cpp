/*
 * Checks where the user's folders come from, using environment variables that TScopedEnv changes
 * for one test only. SettingsFolder follows XDG_CONFIG_HOME. It creates the missing levels of the
 * folder, returns a trailing slash, accepts a config path given with a trailing slash and throws
 * EFileError when a plain file stands where the folder should be. DefaultOutputFolder is the
 * pictures folder as Qt reads it, kept as written. LoadSettings keeps that default when there is
 * no ini file, and also when the ini file names no output folder.
 */
#include "app/UserFolders.h"

#include "imaging/ImageErrors.h"
#include "output/Settings.h"
#include "support/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <cstdint>
#include <optional>
#include <string>

namespace fq {
namespace {

using test::WriteText;

using test::TempDir;

// Points an environment variable elsewhere for one test and puts it back after.
class TScopedEnv {
public:
  // The old value is kept only if the variable was set, so the destructor can tell "unset" apart
  // from "set to an empty string". The last argument of setenv (1) makes it overwrite any value
  // already there.
  TScopedEnv(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name))
      FOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Only the name pointer is stored, so the name must outlive the object. The string literals used
  // here always do.
  ~TScopedEnv() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  // A copy would restore the old value a second time, after a later change had been made.
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  const char* FName;
  std::optional<std::string> FOld;
};

TEST(UserFolders, SettingsFolderFollowsXdgConfigHomeAndIsCreated) {
  TempDir home;
  // The nested "deep" level and the non-ASCII name do not exist yet, so SettingsFolder has to
  // create several levels and handle a path that is not plain ASCII.
  const std::filesystem::path config = home / "deep" / "config \u00E9\u0416";
  {
    TScopedEnv env("XDG_CONFIG_HOME", config.string());
    const std::filesystem::path folder = SettingsFolder();
    EXPECT_EQ(folder.string(), config.string() + "/Veldmark/Fotoquill/");
    EXPECT_TRUE(std::filesystem::is_directory(config / "Veldmark" / "Fotoquill"));
    EXPECT_EQ(SettingsFolder(), folder); // an existing folder is fine
  }
  {
    // A trailing slash in the variable must not give a doubled slash in the result.
    TScopedEnv env("XDG_CONFIG_HOME", config.string() + "/");
    EXPECT_EQ(SettingsFolder().string(), config.string() + "/Veldmark/Fotoquill/");
  }
  WriteText(home / "a-file", "x");
  // A regular file in place of the config home makes creating the folder fail, and that failure is
  // reported as EFileError.
  TScopedEnv env("XDG_CONFIG_HOME", (home / "a-file").string());
  EXPECT_THROW((void)SettingsFolder(), EFileError);
}

TEST(UserFolders, DefaultOutputFolderIsThePicturesFolderTakenAsItStands) {
  TempDir config;
  // An empty temporary config home makes the user-dirs file written below the only one read.
  TScopedEnv env("XDG_CONFIG_HOME", config.Path().string());
  const std::string home = QDir::homePath().toStdString();
  // Qt reads the pictures folder from the user-dirs file; the "*" would be misread if
  // the default folder went through the file escape.
  WriteText(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos *1046* \u0416\"\n");
  // $HOME is expanded to QDir::homePath, and one trailing slash is added.
  const std::string expected = home + "/Fotos *1046* \u0416/";
  EXPECT_EQ(DefaultOutputFolder(), expected);
  TempDir settingsFolder;
  // The settings folder is empty, so there is no ini file and the default stands.
  EXPECT_EQ(LoadSettings(settingsFolder.Path(), DefaultOutputFolder()).OutputFolder, expected);
  // An ini file whose only key is ScanDPI leaves the output folder at the default.
  WriteText(settingsFolder / "Fotoquill.ini", "[Parameters]\nScanDPI=300\n");
  EXPECT_EQ(LoadSettings(settingsFolder.Path(), DefaultOutputFolder()).OutputFolder, expected);
}

} // namespace
} // namespace fq
