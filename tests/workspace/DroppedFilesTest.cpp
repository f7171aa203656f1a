// Files dragged onto the main window: what is taken, what is refused, and what a drop
// opens.
#include "imaging/ImageFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "workspace/DroppedFiles.h"
#include "workspace/MainWindow.h"
#include "support/TestWindow.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fq::test {
namespace {

using ::testing::ElementsAre;

// The path goes through its narrow string form, so it matches the text that the window later
// reports as SourceName.
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The mime data is heap-owned, so it outlives the events, which only hold a pointer to it.
std::unique_ptr<QMimeData> UrlData(const QList<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

class DroppedFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // The "folder" directory serves as a dropped folder, which must be refused like a non-file.
    std::filesystem::create_directories(FDir / "settings");
    std::filesystem::create_directories(FDir / "folder");
    FWindow = ShowTestWindow(FDir, FPrompter, 1000, 700);
  }

  std::filesystem::path Image(const std::string& name, int width) {
    const std::filesystem::path path = FDir / name;
    // Each image is 100 pixels high with a distinct width, so Document().W tells which file the
    // window opened.
    WriteBytes(path, EncodeImage(SolidRaster(width, 100, 250, 250, 250), sffPNG, 90));
    return path;
  }

  // Whether the window takes a drag of `data` over it; the event starts accepted, so
  // that a refusal must be said.
  bool EnterAccepted(const QMimeData& data) {
    QDragEnterEvent event(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(true);
    QCoreApplication::sendEvent(FWindow.get(), &event);
    return event.isAccepted();
  }

  // Drops `data` on the window and lets the queued open run; whether the drop was taken.
  bool Drop(const QMimeData& data) {
    // The drop starts refused, so a true result can only come from the window taking it.
    QDropEvent event(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    // Straight to the window: the application delivers a drop only while a drag of its
    // own drag manager is under way.
    static_cast<QObject*>(FWindow.get())->event(&event);
    // processEvents runs the open that the drop queued, and WaitForWindowWork waits for the work
    // that follows. A timeout is recorded as a failure, but the acceptance is still returned.
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitForWindowWork(*FWindow));
    return event.isAccepted();
  }

  TempDir FDir;
  ScriptedPrompter FPrompter;
  // Members are destroyed in reverse order, so the window goes before the prompter and the folder
  // it was handed.
  std::unique_ptr<TfrmFotoquill> FWindow;
};

TEST_F(DroppedFiles, OnlyLocalFilesAreTakenInTheirOrder) {
  const std::filesystem::path a = Image("a.png", 50);
  const std::filesystem::path b = Image("b b.png", 60);
  struct Case {
    const char* what;
    QList<QUrl> urls;
    QStringList files;
  };
  // Only local files are kept, in URL order. The browser-style URL spells the space as %20 and
  // must still come back as the plain path, and web URLs are skipped even ahead of a file.
  const std::vector<Case> cases{
      {"one file", {QUrl::fromLocalFile(Q(a))}, {Q(a)}},
      {"a file URL typed by a browser", {QUrl("file://" + Q(b).replace(" ", "%20"))}, {Q(b)}},
      {"two files", {QUrl::fromLocalFile(Q(b)), QUrl::fromLocalFile(Q(a))}, {Q(b), Q(a)}},
      {"a web picture before a file", {QUrl("https://example.org/a.png"), QUrl::fromLocalFile(Q(a))}, {Q(a)}},
      {"a web picture", {QUrl("https://example.org/a.png")}, {}},
      {"a folder", {QUrl::fromLocalFile(Q(FDir / "folder"))}, {}},
  };
  for (const Case& c : cases) {
    const auto data = UrlData(c.urls);
    EXPECT_EQ(DroppedLocalFiles(data.get()), c.files) << c.what;
  }
  // Text that happens to hold a path is not a file drop, and a null mime pointer gives an empty
  // list.
  QMimeData text;
  text.setText(Q(a));
  EXPECT_TRUE(DroppedLocalFiles(&text).isEmpty());
  EXPECT_TRUE(DroppedLocalFiles(nullptr).isEmpty());
}

TEST_F(DroppedFiles, TheWindowTakesADragOfFilesAndRefusesAnythingElse) {
  EXPECT_TRUE(FWindow->acceptDrops());
  const std::filesystem::path a = Image("a.png", 50);
  EXPECT_TRUE(EnterAccepted(*UrlData({QUrl::fromLocalFile(Q(a))})));
  EXPECT_FALSE(EnterAccepted(*UrlData({QUrl("https://example.org/a.png")})));
  EXPECT_FALSE(EnterAccepted(*UrlData({QUrl::fromLocalFile(Q(FDir / "folder"))})));
  QMimeData text;
  text.setText("some words");
  EXPECT_FALSE(EnterAccepted(text));
  // The refused text drop must open nothing and ask no question.
  EXPECT_FALSE(Drop(text));
  EXPECT_FALSE(FWindow->Document().HasScan());
  EXPECT_TRUE(FPrompter.asked.empty());
}

TEST_F(DroppedFiles, ADroppedFileOpensThroughTheGuard) {
  // With no scan open there is nothing unsaved, so the drop opens at once without a prompt.
  ASSERT_TRUE(Drop(*UrlData({QUrl::fromLocalFile(Q(Image("first.png", 300)))})));
  EXPECT_EQ(FWindow->Document().W, 300);
  EXPECT_EQ(FWindow->Document().SourceName, (FDir / "first.png").string());
  EXPECT_TRUE(FPrompter.asked.empty());

  // An unsaved split: the guard asks, and No keeps the image.
  ASSERT_TRUE(OpenAndWait(*FWindow, Q(SamplesDir() / "sample2.jpg")));
  ASSERT_FALSE(FWindow->Document().Splits.empty());
  // Answering No to the guard keeps sample2.jpg as the open image.
  FPrompter.answers = {TPromptAnswer::No};
  ASSERT_TRUE(Drop(*UrlData({QUrl::fromLocalFile(Q(Image("second.png", 200)))})));
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("There are unsaved splits, are you sure to proceed?"));
  EXPECT_EQ(FWindow->Document().SourceName, (SamplesDir() / "sample2.jpg").string());
}

TEST_F(DroppedFiles, SittingOfSeveralDroppedFilesInTheirOrderTheFirstShown) {
  const std::filesystem::path first = Image("first.png", 300);
  const std::filesystem::path second = Image("second.png", 200);
  ASSERT_TRUE(Drop(*UrlData({QUrl::fromLocalFile(Q(first)), QUrl::fromLocalFile(Q(second))})));
  // gtest evaluates the streamed message only on failure. So front() is read only when the list is
  // not empty.
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;
  EXPECT_EQ(FWindow->Document().W, 300);
  EXPECT_EQ(FWindow->Document().SourceName, first.string());
  // Two dropped files become a sitting of two entries in drop order, with the first current and
  // shown.
  const TSitting& sitting = FWindow->Controller().Sitting();
  ASSERT_EQ(sitting.Count(), 2u);
  EXPECT_EQ(sitting.Entry(0).record.source, first.string());
  EXPECT_EQ(sitting.Entry(1).record.source, second.string());
  EXPECT_EQ(sitting.Current(), 0);
}

TEST_F(DroppedFiles, ADroppedFileThatCannotBeReadSaysWhy) {
  // A drop of a missing file is still taken. The failure surfaces as one error prompt that gives
  // the path and the system's reason, and no scan is loaded.
  ASSERT_TRUE(Drop(*UrlData({QUrl::fromLocalFile(Q(FDir / "gone.png"))})));
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(FPrompter.asked[0].kind, TPromptKind::Error);
  EXPECT_EQ(FPrompter.asked[0].text,
            "Cannot open file.\nCannot open " + (FDir / "gone.png").string() + ": No such file or directory");
  EXPECT_FALSE(FWindow->Document().HasScan());
}

} // namespace
} // namespace fq::test
