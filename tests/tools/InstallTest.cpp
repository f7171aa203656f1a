// `cmake --install` into a temporary prefix: every file where the freedesktop
// conventions expect it, valid by the standard validators, and runnable from there.
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fq::test {
namespace {

namespace fs = std::filesystem;

// Installs once for the whole suite, so every test reads the same tree and none changes it, which
// leaves their order free.
class Installed : public ::testing::Test {
protected:
  // Runs once before the first test, installing the build tree into a fresh TempDir so that no
  // real prefix is touched.
  static void SetUpTestSuite() {
    FPrefix = new TempDir();
    RunProgram({FOTOQUILL_CMAKE_COMMAND, "--install", FOTOQUILL_BUILD_DIR, "--prefix", FPrefix->Path().string()});
  }
  // Frees the temporary prefix after the last test; Prefix() dereferences FPrefix, so it must not
  // be called after this.
  static void TearDownTestSuite() {
    delete FPrefix;
    FPrefix = nullptr;
  }
  static fs::path Prefix() { return FPrefix->Path(); }

  static TempDir* FPrefix;
};

TempDir* Installed::FPrefix = nullptr;

TEST_F(Installed, EveryFileLandsInItsPlace) {
  const char* files[] = {
      "bin/fotoquill",
      "bin/fotoquill-split",
      "share/applications/org.veldmark.Fotoquill.desktop",
      "share/metainfo/org.veldmark.Fotoquill.metainfo.xml",
      "share/icons/hicolor/scalable/apps/org.veldmark.Fotoquill.svg",
      "share/icons/hicolor/16x16/apps/org.veldmark.Fotoquill.png",
      "share/icons/hicolor/48x48/apps/org.veldmark.Fotoquill.png",
      "share/icons/hicolor/256x256/apps/org.veldmark.Fotoquill.png",
      "share/man/man1/fotoquill.1",
      "share/man/man1/fotoquill-split.1",
      // The window looks for its samples beside its own bin folder.
      "share/fotoquill/samples/sample1.jpg",
      "share/fotoquill/samples/sample2.jpg",
  };
  // Streaming the name means one run reports every missing file, not just the first.
  for (const char* file : files) {
    EXPECT_TRUE(fs::is_regular_file(Prefix() / file)) << file;
  }
  // Only the main program's owner execute bit is checked.
  const auto status = fs::status(Prefix() / "bin/fotoquill").permissions();
  EXPECT_NE(status & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(Installed, TheIconsAreRenderedAtTheirSizes) {
  // Checks seven sizes, more than the file list above names; for 48 the path is
  // share/icons/hicolor/48x48/apps/org.veldmark.Fotoquill.png and the expected output is "48x48".
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const fs::path png = Prefix() / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                         "apps/org.veldmark.Fotoquill.png";
    // The identify witness reads the PNG's own header.
    EXPECT_EQ(Magick({png.string(), "-format", "%wx%h", "info:"}),
              std::to_string(size) + "x" + std::to_string(size));
  }
}

// Each validator passes when RunProgram returns without throwing; --no-net keeps the metadata
// check offline.
TEST_F(Installed, TheLauncherAndTheMetadataPassTheirValidators) {
  EXPECT_NO_THROW(RunProgram({"desktop-file-validate",
                              (Prefix() / "share/applications/org.veldmark.Fotoquill.desktop").string()}));
  EXPECT_NO_THROW(RunProgram({"appstreamcli", "validate", "--no-net",
                              (Prefix() / "share/metainfo/org.veldmark.Fotoquill.metainfo.xml").string()}));
}

TEST_F(Installed, TheInstalledBatchCommandRuns) {
  // The binary runs from the prefix, not the build tree, and its output must match exactly,
  // trailing newline included.
  const std::string version = RunProgram({(Prefix() / "bin/fotoquill-split").string(), "--version"});
  EXPECT_EQ(version, "fotoquill-split 1.6.3\n");
}

} // namespace
} // namespace fq::test
