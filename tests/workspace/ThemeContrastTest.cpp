// The window in a light and in a dark desktop palette: every text the user reads stands
// out from what it is drawn on, measured on the pixels the window shows.
#include "imaging/ImageFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "widgets/ThemeColors.h"
#include "workspace/HintsPanel.h"
#include "workspace/MainWindow.h"
#include "workspace/PreviewPanel.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace fq::test {
namespace {

// Puts one set of dark colours into each of the three colour groups, so a widget draws with the
// same colours whether its window counts as active, inactive or disabled. Light text (225 grey)
// sits on dark grounds (35 for input fields, 53 for windows and buttons).
QPalette DarkPalette() {
  QPalette dark;
  const QColor window(53, 53, 53);
  const QColor base(35, 35, 35);
  const QColor text(225, 225, 225);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::WindowText, text);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, window);
    dark.setColor(group, QPalette::Text, text);
    dark.setColor(group, QPalette::Button, window);
    dark.setColor(group, QPalette::ButtonText, text);
    dark.setColor(group, QPalette::ToolTipBase, QColor(60, 60, 60));
    dark.setColor(group, QPalette::ToolTipText, text);
    dark.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 150));
    dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(group, QPalette::HighlightedText, Qt::white);
    dark.setColor(group, QPalette::Light, QColor(80, 80, 80));
    dark.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
    dark.setColor(group, QPalette::Mid, QColor(45, 45, 45));
    dark.setColor(group, QPalette::Dark, QColor(30, 30, 30));
    dark.setColor(group, QPalette::Shadow, Qt::black);
  }
  return dark;
}

// The contrast of a widget's text on its background as the screen shows them: the
// background is the colour most of its pixels have, the text the pixel that differs from
// it most.
double ShownContrast(const QImage& window, const QWidget& top, const QWidget& widget) {
  // The grab is of the top window, so the widget's rectangle is moved into the top window's
  // coordinates. For example, a widget at (10, 20) inside a child placed at (100, 50) covers the
  // area from (110, 70).
  const QRect area(widget.mapTo(&top, QPoint(0, 0)), widget.size());
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      ++counts[window.pixel(x, y) | 0xff000000u];
  QRgb background = 0;
  int most = 0;
  // The map runs in ascending colour order and only a strictly larger count replaces the leader,
  // so on a tie the lower colour value becomes the background. A widget of zero size leaves the
  // map empty and the background at 0.
  for (const auto& [rgb, count] : counts) {
    if (count > most) {
      most = count;
      background = rgb;
    }
  }
  // Starting at 1 means a widget drawn in a single colour, or with no pixels, scores 1 and fails
  // any threshold above it.
  double best = 1;
  // Every distinct colour is weighed once, however few pixels have it, so a handful of text pixels
  // is enough to lift the result.
  for (const auto& [rgb, count] : counts)
    best = std::max(best, ContrastRatio(QColor(rgb), QColor(background)));
  return best;
}

// The parameter picks the palette: true for the dark one, false for the style's standard palette.
class ThemeContrast : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    // The application palette is global, so it is saved here and put back in TearDown, leaving
    // later tests the palette they started with.
    FSaved = QApplication::palette();
    QApplication::setPalette(GetParam() ? DarkPalette() : QApplication::style()->standardPalette());
    // The window is built only after the palette is set, so it is created in the palette under
    // test.
    FWindow = ShowTestWindow(FDir, FPrompter);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
  }

  void TearDown() override {
    FWindow.reset();
    QApplication::setPalette(FSaved);
  }

  // Each named widget's text reads on what it is shown on.
  void ExpectReadable(const std::vector<QWidget*>& widgets) {
    // Pending layout and paint events are handled first, so the grab shows the widgets' current
    // text.
    QCoreApplication::processEvents();
    // One grab serves every widget, so all of them are measured on the same picture.
    const QImage shown = FWindow->grab().toImage();
    for (QWidget* widget : widgets) {
      ASSERT_NE(widget, nullptr);
      // A hidden widget has no pixels of its own in the grab, so its area would measure whatever
      // lies there instead.
      ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
      EXPECT_GE(ShownContrast(shown, *FWindow, *widget), 3.0) << widget->objectName().toStdString();
    }
  }

  // findChild searches all descendants by object name and gives nullptr when none matches, which
  // ExpectReadable stops on.
  QWidget* Named(const char* name) const { return FWindow->findChild<QWidget*>(name); }

  QPalette FSaved;
  TempDir FDir;
  ScriptedPrompter FPrompter;
  std::unique_ptr<TfrmFotoquill> FWindow;
};

TEST_P(ThemeContrast, TheEmptyWindowReads) {
  // The hints panel is shown so that its title and text are visible and can be measured.
  FWindow->HintsPanel()->ShowCentred(0);
  ExpectReadable({Named("lbInfo1"), Named("lbInfo2"), Named("lbDims"), Named("lbTarget"), Named("edTargetFolder"),
                  Named("lbHintText"), Named("lbHintTitle"), Named("lbProgramName")});
}

TEST_P(ThemeContrast, TheWindowWithSplitsReads) {
  const std::filesystem::path path = FDir / "scan.png";
  // A near-white solid image with nothing to find, so the advice panel appears.
  WriteBytes(path, EncodeImage(SolidRaster(3000, 2000, 250, 250, 250), sffPNG, 90));
  ASSERT_TRUE(OpenAndWait(*FWindow, QString::fromStdString(path.string())));
  FWindow->HintsPanel()->hide();
  // Nothing is found on plain bed: the advice shows.
  ExpectReadable({Named("pnZero")});
  TDocument& document = FWindow->Document();
  // Two splits whose centres are at 600 and 1800 (600 + 1200 × i), named scan_1.jpg and
  // scan_2.jpg.
  for (int i = 0; i < 2; ++i)
    document.Splits.push_back(
        SplitAt(600.0L + 1200 * i, 800, 800, 550, 0, {.name = "scan_" + std::to_string(i + 1) + ".jpg"}));
  // The previews are extracted before the selection, so the name boxes and state labels exist to
  // be measured.
  FWindow->Controller().ExtractPreviews();
  FWindow->SetSelected(1);
  FWindow->Settings().calibration.autoSplit = false; // the notice strip shows
  FWindow->ValidateControls();
  QWidget* warning = Named("pnWarning");
  ASSERT_NE(warning, nullptr);
  // The warning strip's text is its first QLabel child.
  ExpectReadable({Named("edFileName"), Named("lbBaseName"), Named("lbCountSplits"), Named("lbDims"),
                  warning->findChild<QLabel*>(), Named("lbTrouble"),
                  FWindow->Preview()->NameBox(0), FWindow->Preview()->NameBox(1), FWindow->Preview()->StateLabel(0)});
}

TEST_P(ThemeContrast, TheEmptyCheckBoxStandsOutFromTheFooter) {
  auto* box = FWindow->findChild<QCheckBox*>("cbLock");
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(box->isChecked());
  QCoreApplication::processEvents();
  // The square of the box, as the style places it, against the footer's grey.
  QStyleOptionButton option;
  // The option takes the check box's state, rectangle and palette, so the style places the
  // indicator as it would when painting the box.
  option.initFrom(box);
  const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  ASSERT_FALSE(square.isEmpty());
  const QImage shown = FWindow->grab().toImage();
  // The square is given in the box's coordinates; it is moved into the window's coordinates to
  // match the grab.
  const QRect inWindow(box->mapTo(FWindow.get(), square.topLeft()), square.size());
  const QColor footer = FooterColor(FWindow->palette());
  double best = 1;
  // Unlike ShownContrast, every pixel of the square is compared with the footer colour, and the
  // one that differs most decides.
  for (int y = inWindow.top(); y <= inWindow.bottom(); ++y)
    for (int x = inWindow.left(); x <= inWindow.right(); ++x)
      best = std::max(best, ContrastRatio(QColor(shown.pixel(x, y)), footer));
  EXPECT_GE(best, 3.0);
}

// The name generator adds Light or Dark to each test's name instead of the parameter's index.
INSTANTIATE_TEST_SUITE_P(LightAndDark, ThemeContrast, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& tested) { return tested.param ? "Dark" : "Light"; });

} // namespace
} // namespace fq::test
