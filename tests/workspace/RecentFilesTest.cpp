// "Open recent" under the Open File tile: the files opened last, newest first, kept in
// the settings; a file that is gone leaves the list with the usual message.
#include "imaging/ImageFile.h"
#include "output/Settings.h"
#include "support/NamedControl.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "workspace/ActionControls.h"
#include "workspace/MainWindow.h"
#include "support/TestWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fq::test {
namespace {

using ::testing::ElementsAre;

// Converts with path::string(), the same form the tests compare menu texts and document names
// against.
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

class RecentFiles : public ::testing::Test {
protected:
  void SetUp() override { std::filesystem::create_directories(FDir / "settings"); }

  TfrmFotoquill& Open() {
    // Assigning to the unique_ptr destroys any earlier window first, so a second Open() stands for
    // a restart with the same folder and prompter.
    FWindow = ShowTestWindow(FDir, FPrompter, 1000, 700);
    return *FWindow;
  }

  std::filesystem::path Image(const std::string& name, int width) {
    const std::filesystem::path path = FDir / name;
    WriteBytes(path, EncodeImage(SolidRaster(width, 100, 250, 250, 250), sffPNG, 90));
    return path;
  }

  // The "Open recent" submenu as the user finds it: under the Open File tile's arrow.
  QMenu* RecentMenu() {
    QMenu* open = Named<QMenu>(*FWindow, "pmOpen");
    // Emitting aboutToShow lets the menu refresh its entries as it would for the user; the submenu
    // gets the same signal below.
    emit open->aboutToShow();
    QAction* recent = Named<QAction>(*FWindow, "mnuOpenRecent");
    EXPECT_EQ(recent->text(), "Open recent");
    EXPECT_TRUE(open->actions().contains(recent));
    if (recent->menu() != nullptr)
      emit recent->menu()->aboutToShow();
    // A disabled entry yields nullptr, which Shown() turns into an empty list and Choose()
    // rejects.
    return recent->isEnabled() ? recent->menu() : nullptr;
  }

  // The texts of the visible entries of "Open recent"; empty when it is disabled.
  QStringList Shown() {
    QStringList texts;
    // Hidden actions are skipped, so only entries the user could see count.
    if (QMenu* menu = RecentMenu())
      for (QAction* action : menu->actions())
        if (action->isVisible())
          texts.append(action->text());
    return texts;
  }

  // entry indexes the visible entries, newest first. An ASSERT failing here ends only this helper,
  // not the calling test.
  void Choose(int entry) {
    QMenu* menu = RecentMenu();
    ASSERT_NE(menu, nullptr);
    QList<QAction*> visible;
    for (QAction* action : menu->actions())
      if (action->isVisible())
        visible.append(action);
    ASSERT_LT(entry, visible.size());
    visible[entry]->trigger();
    // Waits for the window's pending work so that Document() reflects the chosen file.
    ASSERT_TRUE(WaitForWindowWork(*FWindow));
  }

  // Members are destroyed in reverse order, so FWindow goes before the prompter and the temporary
  // folder it uses.
  TempDir FDir;
  ScriptedPrompter FPrompter;
  std::unique_ptr<TfrmFotoquill> FWindow;
};

TEST_F(RecentFiles, TheOpenTileHasAnArrowWithOpenAndOpenRecent) {
  TfrmFotoquill& window = Open();
  auto* arrow = Named<QToolButton>(window, "btnOpenOptions");
  EXPECT_TRUE(arrow->isVisibleTo(&window));
  QMenu* open = Named<QMenu>(window, "pmOpen");
  ASSERT_GE(open->actions().size(), 2);
  EXPECT_EQ(open->actions()[0]->text(), "Open File...");
  EXPECT_EQ(open->actions()[1]->objectName(), "mnuOpenRecent");
  // Nothing opened yet: nothing to offer.
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(RecentFiles, OpenedFilesAreListedNewestFirstAndKeptOverARestart) {
  TfrmFotoquill& window = Open();
  const std::filesystem::path a = Image("a.png", 300);
  const std::filesystem::path b = Image("b & c.png", 200);
  ASSERT_TRUE(OpenAndWait(window, Q(a)));
  ASSERT_TRUE(OpenAndWait(window, Q(b)));
  // Opening a again moves it to the front without a second entry, leaving a, then b.
  ASSERT_TRUE(OpenAndWait(window, Q(a)));
  WriteBytes(FDir / "bad.png", {1, 2, 3});
  // Three bytes do not decode, so the failed open adds nothing.
  EXPECT_FALSE(OpenAndWait(window, Q(FDir / "bad.png"))); // not loaded: not listed
  EXPECT_EQ(Shown(), (QStringList{Q(a), Q(FDir / "b && c.png")}));

  // Chosen from the menu: opened, and first again.
  FPrompter.asked.clear();
  // Entry 1 is b, the older of the two, which then becomes first.
  Choose(1);
  EXPECT_EQ(window.Document().SourceName, b.string());
  EXPECT_EQ(window.Document().W, 200);
  // front() is reached only when the expectation fails, that is, when asked is not empty.
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;
  EXPECT_EQ(Shown(), (QStringList{Q(FDir / "b && c.png"), Q(a)}));

  ASSERT_TRUE(window.close());
  // The stored list holds plain paths, without the doubled ampersand of the menu text.
  EXPECT_EQ(LoadSettings(FDir / "settings", "").RecentFiles, (std::vector<std::string>{b.string(), a.string()}));
  Open();
  EXPECT_EQ(Shown(), (QStringList{Q(FDir / "b && c.png"), Q(a)}));
}

TEST_F(RecentFiles, AFileThatIsGoneIsReportedAndTakenOffTheList) {
  TfrmFotoquill& window = Open();
  const std::filesystem::path a = Image("a.png", 300);
  const std::filesystem::path gone = Image("gone.png", 200);
  ASSERT_TRUE(OpenAndWait(window, Q(gone)));
  ASSERT_TRUE(OpenAndWait(window, Q(a)));
  std::filesystem::remove(gone);

  FPrompter.asked.clear();
  // Entry 1 is gone.png, since a.png was opened after it.
  Choose(1);
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(FPrompter.asked[0], (ScriptedPrompter::Question{TPromptKind::Error, TPromptButtons::Ok,
                                                            "Cannot open file.\nCannot open " + gone.string() +
                                                                ": No such file or directory"}));
  EXPECT_EQ(window.Document().SourceName, a.string());
  EXPECT_EQ(Shown(), QStringList{Q(a)});
}

TEST_F(RecentFiles, AFileThatCannotBeDecodedOrAGuardAnsweredNoStaysListed) {
  TfrmFotoquill& window = Open();
  const std::filesystem::path broken = Image("broken.png", 300);
  ASSERT_TRUE(OpenAndWait(window, Q(broken)));
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample2.jpg")));
  // The file still exists but now holds nine bytes that do not decode.
  WriteBytes(broken, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0});

  // The detected splits are unsaved: No keeps the image and the list.
  FPrompter.answers = {TPromptAnswer::No};
  // Entry 1 is broken.png; the unsaved-splits guard is answered No, so nothing is loaded.
  Choose(1);
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("There are unsaved splits, are you sure to proceed?"));
  EXPECT_EQ(Shown().size(), 2);

  FPrompter.asked.clear();
  Choose(1);
  // Two questions come up: the guard first, then the load error at index 1. Both entries remain
  // because the file still exists.
  ASSERT_EQ(FPrompter.asked.size(), 2u);
  EXPECT_EQ(FPrompter.asked[1].text.rfind("Error during load, cannot open file!\n", 0), 0u);
  EXPECT_EQ(Shown().size(), 2);
}

} // namespace
} // namespace fq::test
