// The flat button every dialog uses: the face it paints in each state, and the keyboard
// and mouse it answers like any push button.
#include "widgets/FlatButton.h"

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace fq {
namespace {

QColor PaintedFace(TFlatButton& button) {
  // The corner pixel: the face colour, away from the caption and the focus mark.
  return button.grab().toImage().pixelColor(1, 1);
}

TEST(FlatButton, PaintsTheFaceOfItsState) {
  TFlatButton button("OK");
  button.resize(100, 30);
  EXPECT_EQ(PaintedFace(button), QColor(43, 87, 154));
  EXPECT_EQ(button.TextColor(), QColor(240, 231, 224));

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.Hovered());
  EXPECT_EQ(PaintedFace(button), QColor(62, 109, 181));

  button.setDown(true);
  EXPECT_EQ(PaintedFace(button), QColor(221, 84, 42));
  button.setDown(false);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_EQ(PaintedFace(button), QColor(43, 87, 154));

  // Under the mouse but disabled: no hover colour, the dimmed caption.
  QApplication::sendEvent(&button, &enter);
  button.setEnabled(false);
  EXPECT_EQ(PaintedFace(button), QColor(43, 87, 154));
  EXPECT_EQ(button.TextColor(), QColor(141, 159, 189));
}

TEST(FlatButton, AnswersTheKeyboardLikeAnyButton) {
  TFlatButton button("OK");
  button.show();
  QSignalSpy clicked(&button, &QPushButton::clicked);
  button.setFocus();
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_EQ(clicked.count(), 1);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 2);
  EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
}

} // namespace
} // namespace fq
