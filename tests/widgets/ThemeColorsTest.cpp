// Colours from the desktop's palette: the contrast measure, and readable text colours
// that keep the program's own tones where they already read.
#include "widgets/ThemeColors.h"

#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace fq {
namespace {

// Black on white is the widest pair the measure allows and a colour against itself the narrowest,
// so the ratio runs from 1 to 21; both argument orders are checked because the ratio must not
// depend on which colour is the text.
TEST(ThemeColors, ContrastRatioRunsFromOneToTwentyOne) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(110, 110, 110), QColor(110, 110, 110)), 1.0, 1e-9);
  // rgb(118, 118, 118) on white is the usual example of just 4.5.
  EXPECT_NEAR(ContrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
}

// The blue already reads on white and comes back unchanged; on dark grey it is lightened only
// until it reaches 4.5, and a light grey on white is darkened instead.
TEST(ThemeColors, ReadableOnKeepsAColourThatReadsAndLiftsOneThatDoesNot) {
  const QColor blue(43, 87, 154);
  EXPECT_EQ(ReadableOn(blue, Qt::white), blue);
  const QColor dark(35, 35, 35);
  const QColor lifted = ReadableOn(blue, dark);
  EXPECT_GE(ContrastRatio(lifted, dark), 4.5);
  EXPECT_GT(lifted.lightness(), blue.lightness());
  EXPECT_LT(lifted.lightness(), 255) << "the smallest step that reads, not white";
  const QColor darkened = ReadableOn(QColor(200, 200, 200), Qt::white);
  EXPECT_GE(ContrastRatio(darkened, Qt::white), 4.5);
  EXPECT_LT(darkened.lightness(), 200);
}

TEST(ThemeColors, DerivedColoursOnTheUsualLightPalette) {
  QPalette light;
  light.setColor(QPalette::Base, Qt::white);
  light.setColor(QPalette::Text, Qt::black);
  light.setColor(QPalette::Window, QColor(239, 239, 239));
  EXPECT_EQ(SelectionTint(light), QColor(224, 231, 240));
  EXPECT_EQ(MutedText(light), QColor(110, 110, 110));
  EXPECT_EQ(FooterColor(light), QColor(204, 204, 204));
  // Halfway between 0 and 255 is 127.5, so expecting 128 pins that Mix rounds the half up rather
  // than cutting it off.
  EXPECT_EQ(Mix(Qt::black, Qt::white, 0.5), QColor(128, 128, 128));
}

// The palette pairs light text with a light tooltip base; the notice must keep that base as its
// window colour but get text reaching 4.5 against it.
TEST(ThemeColors, ANoticeReadsEvenWhereTheThemePairsLightTooltipsWithLightText) {
  QWidget notice;
  QPalette mixed = notice.palette();
  mixed.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
  mixed.setColor(QPalette::ToolTipText, QColor(225, 225, 225));
  notice.setPalette(mixed);
  UseToolTipColors(&notice);
  const QPalette& shown = notice.palette();
  EXPECT_EQ(shown.color(QPalette::Window), QColor(255, 255, 220));
  EXPECT_GE(ContrastRatio(shown.color(QPalette::WindowText), shown.color(QPalette::Window)), 4.5);
  // A plain QWidget paints its Window colour only with autoFillBackground set, so without it the
  // tooltip base would not show.
  EXPECT_TRUE(notice.autoFillBackground());
}

} // namespace
} // namespace fq
