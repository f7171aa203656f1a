// The flat panel button of the program's dialogs: a blue face that lightens under the
// mouse and turns orange while pressed, with light text. Everything else (focus, Enter
// and Space, default button, clicked) is an ordinary QPushButton's.
#pragma once

#include <QColor>
#include <QPushButton>

class QFrame;

namespace fq {

class TFlatButton : public QPushButton {
  Q_OBJECT
public:
  // The face and text colours (red, green, blue).
  static inline const QColor kFaceColor{43, 87, 154};
  static inline const QColor kHoverColor{62, 109, 181};
  static inline const QColor kPressedColor{221, 84, 42};
  static inline const QColor kTextColor{240, 231, 224};
  static inline const QColor kDisabledTextColor{141, 159, 189};

  explicit TFlatButton(const QString& text, QWidget* parent = nullptr);

  // The colour the face is painted in now: pressed while held down (mouse or Space),
  // hover while the mouse is over the enabled button, otherwise the plain face.
  [[nodiscard]] QColor FaceColor() const;
  // The colour of the caption now: the disabled colour when the button is disabled.
  [[nodiscard]] QColor TextColor() const;
  // True between the mouse entering and leaving the button.
  [[nodiscard]] bool Hovered() const { return FHovered; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  bool FHovered = false;
};

// The button in a thin frame of the disabled-text colour, for a button whose face has the
// colour of what lies behind it (a window's own blue); the frame is the button's parent's child.
[[nodiscard]] QFrame* RimmedFlatButton(TFlatButton* button, QWidget* parent);

} // namespace fq
