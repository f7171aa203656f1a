/*
 * Paints a QPushButton itself as a flat coloured face with centred caption, choosing the face
 * colour from the enabled, pressed and hovered states. The hover flag is kept by the enter, leave
 * and hide events, each of which repaints, and an enabled-state change repaints too.
 * RimmedFlatButton wraps a button in a box frame whose one-pixel line takes the disabled-text
 * colour.
 */
#include "widgets/FlatButton.h"

#include <QHBoxLayout>
#include <QFrame>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace fq {
namespace {

constexpr int kHorizontalPadding = 18;
constexpr int kMinimumWidth = 80;
constexpr int kMinimumHeight = 28;

} // namespace

TFlatButton::TFlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

// Disabled wins over pressed and hover, so a disabled button under the mouse keeps the plain face.
QColor TFlatButton::FaceColor() const {
  if (!isEnabled())
    return kFaceColor;
  if (isDown())
    return kPressedColor;
  return FHovered ? kHoverColor : kFaceColor;
}

QColor TFlatButton::TextColor() const { return isEnabled() ? kTextColor : kDisabledTextColor; }

// Caption width plus 18 pixels each side and font height plus 12, never below 80 by 28; a caption
// 30 pixels wide gives 66, raised to 80.
QSize TFlatButton::sizeHint() const {
  const QFontMetrics metrics(font());
  const int width = metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding;
  const int height = metrics.height() + 12;
  return {std::max(width, kMinimumWidth), std::max(height, kMinimumHeight)};
}

// The minimum equals the hint, so a layout never squeezes the caption into its padding.
QSize TFlatButton::minimumSizeHint() const { return sizeHint(); }

void TFlatButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), FaceColor());
  painter.setPen(TextColor());
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
  if (hasFocus()) {
    // Without a bevel the focus needs a mark of its own, or keyboard users lose track.
    QPen pen(TextColor());
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    // The dotted focus mark sits about 3 pixels inside the edge, clear of the face's border.
    painter.drawRect(rect().adjusted(3, 3, -4, -4));
  }
}

void TFlatButton::enterEvent(QEnterEvent* event) {
  FHovered = true;
  update();
  QPushButton::enterEvent(event);
}

void TFlatButton::leaveEvent(QEvent* event) {
  FHovered = false;
  update();
  QPushButton::leaveEvent(event);
}

void TFlatButton::hideEvent(QHideEvent* event) {
  // A dialog closed by a click on this button never sends the leave; the next showing
  // must not start in the hover colour.
  FHovered = false;
  QPushButton::hideEvent(event);
}

void TFlatButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange)
    update();
  QPushButton::changeEvent(event);
}

QFrame* RimmedFlatButton(TFlatButton* button, QWidget* parent) {
  auto* rim = new QFrame(parent);
  rim->setFrameStyle(QFrame::Box | QFrame::Plain);
  rim->setLineWidth(1);
  QPalette colours = rim->palette();
  colours.setColor(QPalette::WindowText, TFlatButton::kDisabledTextColor);
  rim->setPalette(colours);
  auto* layout = new QHBoxLayout(rim);
  // One-pixel margins keep the button off the frame's one-pixel line.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(button);
  return rim;
}

} // namespace fq
