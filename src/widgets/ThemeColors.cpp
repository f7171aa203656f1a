#include "widgets/ThemeColors.h"

#include <QCheckBox>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace fq {
namespace {

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  return 0.2126 * Linear(colour.red()) + 0.7152 * Linear(colour.green()) + 0.0722 * Linear(colour.blue());
}

constexpr QColor kSelectionBlue{43, 87, 154};

void SetRole(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, role, colour);
  }
}

void UseColors(QWidget* widget, QPalette::ColorRole background, QPalette::ColorRole text) {
  QPalette palette = widget->palette();
  const QColor back = palette.color(background);
  // Some platform themes pair a light tooltip background with a dark theme's light text.
  const QColor fore = ReadableOn(palette.color(text), back);
  SetRole(palette, QPalette::Window, back);
  SetRole(palette, QPalette::Base, back);
  SetRole(palette, QPalette::WindowText, fore);
  SetRole(palette, QPalette::Text, fore);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Mix(const QColor& a, const QColor& b, double t) {
  const auto channel = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
  return {channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue())};
}

QColor ReadableOn(const QColor& preferred, const QColor& background, double minimumRatio) {
  const QColor target = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 0; step <= 20; ++step) {
    const QColor candidate = Mix(preferred, target, step / 20.0);
    if (ContrastRatio(candidate, background) >= minimumRatio) {
      return candidate;
    }
  }
  return target;
}

QColor FooterColor(const QPalette& palette) {
  // 204 of the usual window grey's 239.
  return Mix(palette.color(QPalette::Window), Qt::black, 35.0 / 239.0);
}

QColor MutedText(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  return ReadableOn(Mix(palette.color(QPalette::Text), base, 0.43), base);
}

QColor SelectionTint(const QPalette& palette) { return Mix(palette.color(QPalette::Base), kSelectionBlue, 0.145); }

void OutlineCheckBox(QCheckBox* box, const QColor& background) {
  // The rim is the window colour darker(140), then lighter(110); the window colour that
  // gives the rim wanted is found the other way round. Only the box's own palette
  // changes: its label is drawn in the window text colour, and it fills no background.
  QPalette palette = box->palette();
  const QColor rim = palette.color(QPalette::Window).darker(140).lighter(110);
  const QColor wanted = ReadableOn(rim, background, 3.0);
  SetRole(palette, QPalette::Window, wanted.darker(110).lighter(140));
  box->setPalette(palette);
}

void UseBaseColors(QWidget* widget) { UseColors(widget, QPalette::Base, QPalette::Text); }

void UseToolTipColors(QWidget* widget) { UseColors(widget, QPalette::ToolTipBase, QPalette::ToolTipText); }

void SetTextColor(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  SetRole(palette, QPalette::WindowText, colour);
  SetRole(palette, QPalette::Text, colour);
  widget->setPalette(palette);
}

} // namespace fq
