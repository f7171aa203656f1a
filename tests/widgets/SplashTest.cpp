// The progress window: what it shows, and what the user's input does while the work it
// reports on runs (only Escape gets through, as a cancel).
#include "widgets/Splash.h"
#include "support/NamedControl.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace fq {
namespace {

TEST(Splash, InitShowsAnEmptyGaugeCentredOnTheWindow) {
  QWidget window;
  window.setGeometry(100, 120, 800, 600);
  window.show();
  TfrmSplash splash(&window);
  splash.SetProgress(70, "left over");
  splash.SetMaximum(5);

  splash.Init();
  EXPECT_TRUE(splash.isVisible());
  EXPECT_FALSE(splash.isModal());
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(splash.size(), QSize(492, 97));
  EXPECT_EQ(splash.Text(), "");
  EXPECT_EQ(splash.Position(), 0);
  EXPECT_EQ(splash.Maximum(), 100);
  auto* gauge = test::Named<QProgressBar>(splash, "gProgress");
  EXPECT_FALSE(gauge->isTextVisible());
  EXPECT_EQ(test::Named<QLabel>(splash, "lbProgress")->text(), "");
  const QPoint offset = splash.geometry().center() - window.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();

  // Only the work that opened it closes it; Escape asks the work to stop.
  QTest::keyClick(&splash, Qt::Key_Escape);
  EXPECT_TRUE(splash.isVisible());
  EXPECT_TRUE(splash.CancelFlag().Cancelled());
}

TEST(Splash, EmptyTextAndNegativePercentKeepWhatIsShown) {
  TfrmSplash splash;
  splash.Init();
  splash.SetProgress(40, "Loading image");
  EXPECT_EQ(splash.Position(), 40);
  EXPECT_EQ(test::Named<QLabel>(splash, "lbProgress")->text(), "Loading image");

  splash.SetProgress(-1, "Creating object map");
  EXPECT_EQ(splash.Position(), 40);
  EXPECT_EQ(splash.Text(), "Creating object map");

  splash.SetProgress(60, "");
  EXPECT_EQ(splash.Position(), 60);
  EXPECT_EQ(splash.Text(), "Creating object map");
  EXPECT_EQ(test::Named<QProgressBar>(splash, "gProgress")->value(), 60);
}

TEST(Splash, CountsStepsAgainstAMaximum) {
  TfrmSplash splash;
  splash.Init();
  splash.SetMaximum(3);
  splash.SetProgress(2, "Saving x_3.jpg");
  EXPECT_EQ(splash.Position(), 2);
  EXPECT_EQ(splash.Maximum(), 3);
  // Past the end: a full gauge rather than the step before.
  splash.SetProgress(9, "");
  EXPECT_EQ(splash.Position(), 3);
  splash.Init();
  EXPECT_EQ(splash.Maximum(), 100);
  EXPECT_EQ(splash.Position(), 0);
}

TEST(Splash, DoneHidesTheWindow) {
  TfrmSplash splash;
  splash.Init();
  splash.SetProgress(100, "Done");
  splash.Done();
  EXPECT_FALSE(splash.isVisible());
  splash.Done(); // already hidden: returns at once
  EXPECT_FALSE(splash.isVisible());
}

// A main window busy with work: a line edit with the keyboard focus, a button, and
// shortcuts on Ctrl+S and Escape, each counting what reaches it. The shortcuts are the
// application's, so that they apply whichever window the platform made active.
class TBusyWindow {
public:
  TBusyWindow() : FEdit(new QLineEdit(&FWindow)), FButton(new QPushButton("Save all", &FWindow)) {
    auto* layout = new QVBoxLayout(&FWindow);
    layout->addWidget(FEdit);
    layout->addWidget(FButton);
    QObject::connect(FButton, &QPushButton::clicked, [this] { ++clicks; });
    auto* save = new QAction(&FWindow);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(save, &QAction::triggered, [this] { ++saveShortcuts; });
    FWindow.addAction(save);
    auto* escape = new QAction(&FWindow);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(escape, &QAction::triggered, [this] { ++escapeShortcuts; });
    FWindow.addAction(escape);
    FWindow.setGeometry(100, 120, 800, 600);
    FWindow.show();
    Activate();
  }

  // The window active with the focus in the line edit. (The offscreen platform activates
  // every window it shows, the progress window too, and leaves none active when that
  // one hides; a desktop leaves the main window active throughout.)
  void Activate() {
    FWindow.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    FEdit->setFocus();
  }

  // What a user does: types, clicks, saves by shortcut, and (with escape) presses Escape.
  void Act(bool escape) {
    QTest::keyClicks(FEdit, "abc");
    QTest::mouseClick(FButton, Qt::LeftButton);
    QTest::keyClick(FEdit, Qt::Key_S, Qt::ControlModifier);
    if (escape)
      QTest::keyClick(FEdit, Qt::Key_Escape);
  }

  QWidget& Window() { return FWindow; }
  [[nodiscard]] QString Typed() const { return FEdit->text(); }

  int clicks = 0;
  int saveShortcuts = 0;
  int escapeShortcuts = 0;

private:
  QWidget FWindow;
  QLineEdit* FEdit;
  QPushButton* FButton;
};

// While the work reports progress, what the user does reaches no window, and an Escape
// press raises the cancel flag. Once the work is done, the same input works again.
TEST(Splash, InputDuringTheWorkIsSwallowedAndEscapeRaisesTheCancelFlag) {
  struct Case {
    const char* what;
    bool escape;
    std::function<void(TfrmSplash&)> report; // the work's report during which the user acts
  };
  const std::vector<Case> cases{
      {"typing, a click and a shortcut", false, [](TfrmSplash& s) { s.SetProgress(10, "Finding splits"); }},
      {"the same and Escape", true, [](TfrmSplash& s) { s.SetProgress(-1, ""); }},
      {"Escape while the maximum is set", true, [](TfrmSplash& s) { s.SetMaximum(4); }},
  };
  for (const Case& c : cases) {
    TBusyWindow busy;
    TfrmSplash splash(&busy.Window());
    splash.Init();
    ASSERT_FALSE(splash.CancelFlag().Cancelled()) << c.what;
    // The input waits in the queue while the work runs; the report processes it.
    QTimer::singleShot(0, &busy.Window(), [&] { busy.Act(c.escape); });
    c.report(splash);
    EXPECT_EQ(busy.Typed(), "") << c.what;
    EXPECT_EQ(busy.clicks, 0) << c.what;
    EXPECT_EQ(busy.saveShortcuts, 0) << c.what;
    EXPECT_EQ(busy.escapeShortcuts, 0) << c.what;
    EXPECT_EQ(splash.CancelFlag().Cancelled(), c.escape) << c.what;
    EXPECT_TRUE(splash.isVisible()) << c.what;

    splash.Done();
    busy.Activate();
    busy.Act(true);
    EXPECT_EQ(busy.Typed(), "abc") << c.what;
    EXPECT_EQ(busy.clicks, 1) << c.what;
    EXPECT_EQ(busy.saveShortcuts, 1) << c.what;
    EXPECT_EQ(busy.escapeShortcuts, 1) << c.what;
    // Escape with no work running is the window's own again and cancels nothing.
    EXPECT_EQ(splash.CancelFlag().Cancelled(), c.escape) << c.what;
  }
}

// Work on this thread takes input only in its reports: what comes between them, such as
// the answer to a question the work asks while the window is up, reaches its window.
TEST(Splash, InputBetweenTheReportsOfWorkOnThisThreadReachesItsWindow) {
  TBusyWindow busy;
  TfrmSplash splash(&busy.Window());
  splash.Init();
  splash.SetProgress(20, "Creating object map");
  busy.Act(false);
  EXPECT_EQ(busy.Typed(), "abc");
  EXPECT_EQ(busy.clicks, 1);
  EXPECT_TRUE(splash.isVisible());
  splash.Done();
}

// Work on the pool: the reports change the window without taking any event; input that
// the event loop takes while the window is up reaches no window, Escape raising the flag;
// Done leaves the window up for its delay and hides it from the event loop, unless a new
// Init comes first; then the input works again.
TEST(Splash, WorkOnThePoolLeavesTheEventsToTheEventLoop) {
  TBusyWindow busy;
  TfrmSplash splash(&busy.Window());
  splash.InitForPoolWork();
  bool taken = false;
  QTimer::singleShot(0, &busy.Window(), [&] { taken = true; });
  splash.SetProgress(10, "Finding splits");
  splash.SetMaximum(40);
  EXPECT_FALSE(taken);
  EXPECT_EQ(splash.Text(), "Finding splits");
  EXPECT_EQ(splash.Position(), 10);
  EXPECT_EQ(splash.Maximum(), 40);

  busy.Act(true);
  EXPECT_EQ(busy.Typed(), "");
  EXPECT_EQ(busy.clicks, 0);
  EXPECT_EQ(busy.saveShortcuts, 0);
  EXPECT_EQ(busy.escapeShortcuts, 0);
  EXPECT_TRUE(splash.CancelFlag().Cancelled());

  splash.Done();
  EXPECT_TRUE(splash.isVisible());
  splash.InitForPoolWork(); // the next work: the window stays
  EXPECT_FALSE(splash.CancelFlag().Cancelled());
  QTest::qWait(2 * TfrmSplash::kDoneDelayMs);
  EXPECT_TRUE(splash.isVisible());
  EXPECT_TRUE(taken);

  splash.Done();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 10 * TfrmSplash::kDoneDelayMs));
  busy.Activate();
  busy.Act(true);
  EXPECT_EQ(busy.Typed(), "abc");
  EXPECT_EQ(busy.clicks, 1);
  EXPECT_EQ(busy.saveShortcuts, 1);
  EXPECT_EQ(busy.escapeShortcuts, 1);
  EXPECT_FALSE(splash.CancelFlag().Cancelled());
}

TEST(Splash, InitLowersTheCancelFlag) {
  TfrmSplash splash;
  splash.Init();
  QTimer::singleShot(0, &splash, [&] { QTest::keyClick(&splash, Qt::Key_Escape); });
  splash.SetProgress(50, "Saving x_1.jpg");
  ASSERT_TRUE(splash.CancelFlag().Cancelled());
  splash.Done();
  splash.Init();
  EXPECT_FALSE(splash.CancelFlag().Cancelled());
}

} // namespace
} // namespace fq
