// The zoom window "Zoom into output image": one split as it will be saved, at full
// output resolution, for a look before saving. Four exclusive display modes choose the
// scale: natural size, fit to width, fit to height, or a percentage; any mode button can
// also be raised again, and then the picture keeps the size it has.
//
// One instance lives as long as the main window; each opening starts in "Fit to height",
// while the percentage and the caption of its button carry over.
#pragma once

#include "imaging/ExtractSplit.h"

#include <QDialog>
#include <QImage>
#include <QSize>

class QPushButton;
class QScrollArea;
class QSpinBox;
class QWidget;

namespace fq {

class TFlatButton;
class TZoomImage;

// The display modes; None when every mode button is up.
enum class TZoomMode { None, Natural, FitWidth, FitHeight, Percent };

// The size a picture of `picture` pixels is shown at in a scroll area whose client (its
// inside without scroll bars) is `client`, in device-independent pixels:
//   Natural    the picture's own size;
//   FitWidth   width = client width - 20, height = Trunc(H * (width / W));
//   FitHeight  height = client height - 20, width = Trunc(W * (height / H));
//   Percent    Trunc(W * percent / 100) x Trunc(H * percent / 100), the products taken in
//              integers.
// The quotients are taken in long double. Sides are never negative (a client narrower
// than the margin gives 0) and are capped at QWIDGETSIZE_MAX. An empty picture gives
// (0, 0). For None the result is `current`: the picture keeps its size.
[[nodiscard]] QSize ZoomedSize(TZoomMode mode, QSize picture, QSize client, int percent, QSize current);

class TfrmZoom : public QDialog {
  Q_OBJECT

public:
  // Room left beside the picture in the fit modes, for the scroll bar of the other side.
  static constexpr int kFitMargin = 20;
  static constexpr int kBarHeight = 40;
  static constexpr int kMinPercent = 10;
  static constexpr int kMaxPercent = 200;
  static constexpr int kPercentStep = 5;
  static constexpr int kDefaultPercent = 50;

  explicit TfrmZoom(QWidget* parent = nullptr);
  ~TfrmZoom() override;

  // Shows split `index`'s picture `bitmap` (a full-size extraction: its raster is the
  // picture as saved, turns and mirrors applied) in "Fit to height", maximised and
  // modally, until "Close" or Escape. The raster is shown without copying it; it must
  // stay unchanged until this returns, after which the window holds nothing of it.
  void ShowSplit(const TFQBitmap& bitmap, int index);

  // The parts of ShowSplit without the modal loop: Load targets the window at the picture
  // and presses "Fit to height"; Unload lets go of it (the window shows white).
  void Load(const TFQBitmap& bitmap, int index);
  void Unload();

  // The split shown (FNr); -1 when none.
  [[nodiscard]] int Index() const { return FIndex; }
  // The mode whose button is down.
  [[nodiscard]] TZoomMode Mode() const;
  // Presses a mode button (None raises them all). Raising leaves the picture as it is.
  void SetMode(TZoomMode mode);
  // Sizes the picture for the mode that is down; with none down it keeps its size. In
  // percent mode a blank percent box is taken as 10 first.
  void ApplyMode();
  // The size the picture is shown at now.
  [[nodiscard]] QSize ShownSize() const;
  // The inside of the scroll area without scroll bars: what the fit modes fit into.
  [[nodiscard]] QSize ClientSize() const;

  // "+" and Ctrl+wheel up, "-" and Ctrl+wheel down: switch to the percentage mode at the
  // next step of 5 above or below the scale shown now, within 10..200.
  void ZoomIn();
  void ZoomOut();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void ModeClicked(QPushButton* button);
  void PercentChanged(int value);
  void ZoomBy(int direction);

  int FIndex = -1;
  int FWheelRest = 0; // Ctrl+wheel turned short of a notch
  TZoomImage* FImage;
  QScrollArea* FScroll;
  QPushButton* FNaturalButton;
  QPushButton* FWidthButton;
  QPushButton* FHeightButton;
  QPushButton* FPercentButton;
  QSpinBox* FPercent;
  TFlatButton* FTopClose;
  TFlatButton* FBottomClose;
};

} // namespace fq
