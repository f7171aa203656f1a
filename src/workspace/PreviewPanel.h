// The output preview: every split as it will be saved, laid out in rows like a contact
// sheet, each with its output name box and the state of that name. Hovering a preview
// brings up two quarter-turn buttons on it and, when the setting is on, an info popup
// beside it; clicking selects the split, double-clicking asks for the zoom window.
//
// The panel only shows what the main window extracted (document.PreviewImages) and edits
// split names itself; a turn, and everything that needs extraction, the progress window
// or the scan view, is asked of the main window by a signal.
//
// All positions and sizes are screen pixels (device-independent). Content coordinates
// are those of the paint box (pbPreview), which scroll with it.
#pragma once

#include "workspace/Document.h"
#include "output/Settings.h"
#include "detection/Frame.h"
#include "imaging/Rotations.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QToolButton>

#include <array>
#include <vector>

class QLabel;
class QLineEdit;
class QTimer;

namespace fq {

// Geometry of one preview cell, relative to the cell's top-left corner (x, y), and of
// the sheet.
struct TPreviewCellGeometry {
  static constexpr int kMargin = 16;         // first cell at (16, 16); 16 between cells and at the right
  static constexpr int kMinCellWidth = 120;  // a narrower preview still takes this much room
  static constexpr int kImageHeight = 250;   // previews are drawn at most this high
  static constexpr int kRowStep = 309;       // 16 + 250 + 25 + 18 from one row's top to the next
  static constexpr int kIconLeft = -2;       // name-state icon, 18 x 18
  static constexpr int kIconTop = 252;
  static constexpr int kIconSize = 18;
  static constexpr int kNameBoxLeft = 19;    // name box: width = cell width - 18
  static constexpr int kNameBoxTop = 253;
  static constexpr int kNameBoxWidthLess = 18;
  static constexpr int kNameBoxHeight = 16;
  static constexpr int kStateLabelTop = 274; // state label: left x, width = cell width
  static constexpr int kStateLabelHeight = 16;
  static constexpr int kHitBottom = 269;     // hit rectangle: x - 1 .. x + w + 1, y .. y + 269 (right, bottom excluded)
  static constexpr int kSelectionMargin = 8; // selection background: x - 8 .. x + w + 8, y - 8 .. y + 292
  static constexpr int kSelectionBottom = 292;
  static constexpr int kTurnButtonSize = 28; // turn buttons at (x + 8, y + 8) and (x + 40, y + 8)
  static constexpr int kTurnGlyphSize = 24;
  static constexpr int kTurnLeftOffset = 8;
  static constexpr int kTurnRightOffset = 40;
  static constexpr int kTurnTop = 8;
};

// Colours of the panel (red, green, blue).
inline const QColor kPreviewSelectionBackground{224, 231, 240}; // selected cell and its name box
inline const QColor kPreviewSelectionOutline{43, 87, 154};      // the selection colour of the scan view
inline const QColor kPreviewStateLabelColor{51, 51, 102};
inline const QColor kInfoPopupFrameColor{43, 87, 154};
inline constexpr QSize kInfoPopupSize{335, 215};
inline constexpr int kInfoPopupFrameWidth = 4;
// One wheel notch scrolls the sheet by the vertical bar's single step, this many pixels.
inline constexpr int kPreviewWheelStep = 40;
// Milliseconds between the timer's looks at pending turn buttons and the pointer.
inline constexpr int kPreviewTimerInterval = 100;

// The top-left corner of each preview cell, in content coordinates, for previews of the
// given widths (index = split index) in a paint box paintBoxWidth wide. Each cell is
// max(width, 120) wide; cells follow each other 16 apart from (16, 16); a cell that
// would end beyond paintBoxWidth - 16 starts a new row 309 lower, except the first cell
// of a row, which stays where it is however wide it is. When contentHeight is given it
// receives the height the cells need: the top of the last row + 309 (325 for no cells).
[[nodiscard]] std::vector<QPoint> PreviewCellOrigins(const std::vector<int>& previewWidths, int paintBoxWidth,
                                                     int* contentHeight = nullptr);

// The width of the cell of a preview this wide: max(previewWidth, 120).
[[nodiscard]] int PreviewCellWidth(int previewWidth);

// The hit rectangle of a cell with that origin and width: left x - 1, top y, right
// x + w + 1 and bottom y + 269, both excluded (as QRect::contains takes them).
[[nodiscard]] QRect PreviewHitRect(QPoint origin, int cellWidth);


// The text of the state label under a name box: "filename available", "filename taken!",
// "filename invalid!", "image saved", "image saved individually", "status unknown".
[[nodiscard]] const char* NameStateLabelText(TFileNameResult state);

// The text of the info popup's "Flip:" row: "none", "horizontally", "vertically" or
// "both directions".
[[nodiscard]] const char* FlipText(bool fliphorz, bool flipvert);

// The resource path of a name-state icon (":/icons/name-....svg"); empty for fnUnknown
// and any value outside the five named states.
[[nodiscard]] QString NameStateIconPath(TFileNameResult state);

class TPreviewPanel : public QScrollArea {
  Q_OBJECT
public:
  // The panel reads document.Splits, document.PreviewImages and document.SplitBitmaps
  // and edits the splits' names and turns; settings give the output format and folder
  // (name checks) and InfoPopup. debugMode adds the detection method to the info popup.
  // Both objects must outlive the panel.
  TPreviewPanel(TDocument& document, TSettings& settings, bool debugMode, QWidget* parent = nullptr);
  ~TPreviewPanel() override;

  // Lays the cells out for the current splits and previews (also on every resize of the
  // panel): sizes the paint box to the visible width - 2, places name boxes and state
  // labels (reusing those that exist, removing those of splits that are gone), rebuilds
  // the hit rectangles, keeps the vertical scroll position, and puts the turn buttons on
  // the selected split when the selection is valid.
  void Relayout();
  // Relayout and repaint.
  void DrawPreview();
  // Removes the name boxes, state labels and turn buttons and forgets the hit rectangles
  // (one empty rectangle per split), for use after splits were deleted or replaced. An
  // edit in progress is dropped, not committed: commit it first while the indices still
  // hold. Hides the info popup.
  void ClearPreviewControls();

  // The selected split, -1 for none. Setting it recolours the name boxes and repaints;
  // it does not move the turn buttons (ShowTurnButtons does).
  void SetSelected(int index);
  [[nodiscard]] int Selected() const { return FSelected; }

  // The selected split's name box in the selection background, all others white.
  void RecolorNameBoxes();
  // Name box texts and state labels from the splits; a box being edited keeps its text.
  void RefreshNameBoxes();
  // Commits the name box that has the keyboard focus, if any (see the NameCommitted signal).
  void CommitFileNameEdit();
  // Whether a name box has the keyboard focus (the main window's hotkeys are off then).
  [[nodiscard]] bool NameBoxHasFocus() const;
  // Gives the keyboard focus to that split's name box (nothing for an index without one).
  void FocusNameBox(int index);

  // While busy (the progress window is showing) hovering shows no info popup.
  void SetBusy(bool busy);
  [[nodiscard]] bool Busy() const { return FBusy; }

  // Removes the turn buttons and, for a split with a laid-out cell, puts the pair on
  // its preview; always leaves no turn buttons pending.
  void ShowTurnButtons(int index);
  // The split on which the timer is to put the turn buttons at its next tick; -1 for none.
  void SetPendingTurnButtons(int index) { FPendingTurnButtons = index; }
  [[nodiscard]] int PendingTurnButtons() const { return FPendingTurnButtons; }
  // Makes that split the pending one for the turn buttons; then, when InfoPopup is on
  // and the panel is not busy, fills the info popup for the split, places it left of its
  // cell (in the top-level window) and shows it.
  void ShowInfoPopup(int index);

  // For the main window and tests.
  [[nodiscard]] QWidget* PaintBox() const { return FPaintBox; }
  [[nodiscard]] QFrame* InfoPopup() const { return FPopup.data(); }
  // The split the info popup was last filled for; -1 before the first time.
  [[nodiscard]] int InfoPopupSplit() const { return FPopupSplit; }
  [[nodiscard]] QLineEdit* NameBox(int index) const;
  [[nodiscard]] QLabel* StateLabel(int index) const;
  // The turn buttons (left, right), null when none are shown; and the split they act on.
  [[nodiscard]] QToolButton* TurnLeftButton() const { return FTurnLeft.data(); }
  [[nodiscard]] QToolButton* TurnRightButton() const { return FTurnRight.data(); }
  [[nodiscard]] int TurnButtonsSplit() const { return FTurnButtonsSplit; }
  // The hit rectangle of each split from the last layout (content coordinates).
  [[nodiscard]] const std::vector<QRect>& PreviewRects() const { return FPreviewRects; }
  // The first cell whose hit rectangle holds the point (content coordinates); -1 for none.
  [[nodiscard]] int CellAt(QPoint contentPoint) const;

signals:
  // A cell was clicked (mouse released on it, any button), or its name box took the
  // focus. The panel has selected the split and recoloured (after a click it has also
  // taken the focus from any name box, committing it); the main window redraws the rest.
  void SplitClicked(int index);
  // A right click on a cell, after SplitClicked: the split menu belongs at globalPos.
  void ContextMenuRequested(int index, QPoint globalPos);
  // A cell was double-clicked: the zoom window is wanted for that split.
  void ZoomRequested(int index);
  // A turn button was pressed: split `index` is to be turned a quarter to the left or
  // the right. The panel changes no split; the controller turns it, cuts its preview out
  // again, stores the layout and makes the undo step. The panel's timer is stopped while
  // the signal is handled; the buttons return at the next tick.
  void TurnRequested(int index, bool left);
  // A name box was committed; altered when the split's name changed (then the split is
  // marked changed and its name checked again).
  void NameCommitted(int index, bool altered);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TPreviewPaintBox;

  void LayoutOnce();
  void PaintPreview(QPaintEvent* event);
  void PaintBoxMouseMove(QPoint contentPoint);
  void PaintBoxMouseRelease(QPoint contentPoint, Qt::MouseButton button, QPoint globalPos);
  void PaintBoxDoubleClick(QPoint contentPoint);
  void CommitNameBox(int index);
  void RefreshNameBox(int index, bool keepEditedText);
  void FillInfoPopup(int index);
  void EnsureInfoPopup();
  void RemoveTurnButtons();
  void TurnClicked(int index, bool left);
  void TimerTick();
  [[nodiscard]] bool ValidSplit(int index) const;
  [[nodiscard]] std::vector<int> PreviewWidths() const;

  TDocument& FDocument;
  TSettings& FSettings;
  bool FDebugMode;
  bool FBusy = false;
  int FSelected = -1;
  int FPendingTurnButtons = -1;
  int FEditingIndex = -1; // the name box that has the focus (-1 for none)
  int FWheelRemainder = 0; // wheel angle not yet worth a whole notch
  bool FInLayout = false;
  bool FLayoutAgain = false;

  QWidget* FPaintBox = nullptr; // pbPreview
  std::vector<QLineEdit*> FNameBoxes;
  std::vector<QLabel*> FStateLabels;
  std::vector<QRect> FPreviewRects;
  QPointer<QToolButton> FTurnLeft;
  QPointer<QToolButton> FTurnRight;
  int FTurnButtonsSplit = -1;
  QPointer<QFrame> FPopup; // pnFloat, a child of the top-level window
  int FPopupSplit = -1;    // pnFloat's Tag
  QTimer* FTimer = nullptr; // the preview's part of tCursor
  std::array<QIcon, 5> FStateIcons; // fnAvailable .. fnSavedSeparately
  QIcon FTurnLeftIcon;
  QIcon FTurnRightIcon;
};

} // namespace fq
