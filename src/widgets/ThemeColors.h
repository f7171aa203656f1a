// Colours taken from the palette the desktop gives (light or dark), so that text always
// reads on what it is drawn over. A widget here either takes both its background and its
// text from the palette, or keeps fixed brand colours for both (the blue tiles, the
// progress window): never a fixed background under the palette's text, or the reverse.
#pragma once

#include <QColor>
#include <QPalette>

class QCheckBox;
class QWidget;

namespace fq {

// The contrast of two colours as the accessibility guidelines define it: (L1 + 0.05) /
// (L2 + 0.05) of their relative luminances, lighter over darker; 1 (none) to 21.
// Alpha is ignored.
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);

// a + (b - a) * t, channel by channel (t in 0..1), rounded to the nearest value.
[[nodiscard]] QColor Mix(const QColor& a, const QColor& b, double t);

// `preferred` when it reaches `minimumRatio` on `background`; otherwise `preferred` mixed
// towards white (on a dark background) or black (on a light one), by the smallest step of
// 5 % that reaches it. On a light background the brand colours stay as they are.
[[nodiscard]] QColor ReadableOn(const QColor& preferred, const QColor& background, double minimumRatio = 4.5);

// The grey footers and the splitter between the two halves: the palette's window colour,
// a step darker (rgb(204, 204, 204) on the usual light grey).
[[nodiscard]] QColor FooterColor(const QPalette& palette);

// Quiet text on the palette's base colour (the information labels): the text colour 43 %
// of the way to the base colour, rgb(110, 110, 110) on white, still readable.
[[nodiscard]] QColor MutedText(const QPalette& palette);

// The background of the selected preview's cell and name box: the base colour tinted
// towards the selection blue (rgb(224, 231, 240) on white).
[[nodiscard]] QColor SelectionTint(const QPalette& palette);

// Makes the widget's background and text those of the palette's base and text (for panels
// that look like a page: the hints, the empty-result advice, the info popup); the widget
// fills its background.
void UseBaseColors(QWidget* widget);

// The same with the tooltip colours (for the yellow notice strips).
void UseToolTipColors(QWidget* widget);

// Makes the rim of the check box's square stand out 3 : 1 from `background`, the colour
// the box is shown on, so that an empty box can be seen in a dark palette too. (The
// style draws the rim from the palette's window colour a step darker, which on a dark
// footer is the footer's grey itself.)
void OutlineCheckBox(QCheckBox* box, const QColor& background);

// Sets the widget's text colour (WindowText and Text) to `colour`.
void SetTextColor(QWidget* widget, const QColor& colour);

} // namespace fq
