// The help panels of the main window: the hints panel, a few short pages of advice laid
// over the workspace, and the troubleshooter bar offered after the very first image.
#pragma once

#include <QFrame>
#include <QString>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRandomGenerator;

namespace fq {

// One page of the hints panel. name is how the program asks for it ("Samples").
struct THintPage {
  QString name;
  QString title;
  QString text;
};

// A white, framed panel over its parent, kept centred on it while the parent resizes,
// hidden until shown and closed with its button. The check box "Show hints on startup"
// (cbShow) edits a flag of the caller's (the setting), which must outlive the panel.
class THintsPanel : public QFrame {
  Q_OBJECT

public:
  // The page start-up shows until an image was ever processed, and the page shown after
  // the very first one.
  static constexpr int kSamplesPage = 6;
  static inline const QString kSamplesPageName = "Samples";
  static inline const QString kImproveScanPageName = "ImproveScan";

  // Every page, in the panel's order (index kSamplesPage is "Samples").
  [[nodiscard]] static const std::vector<THintPage>& Pages();

  // The page to show at start-up: kSamplesPage while processCount is 0, otherwise one
  // drawn from random among all pages.
  [[nodiscard]] static int StartupPage(std::int32_t processCount, QRandomGenerator& random);

  // showOnStartup: the flag cbShow shows and sets. The panel starts hidden on page 0.
  THintsPanel(bool& showOnStartup, QWidget* parent);

  [[nodiscard]] int PageCount() const;
  // The index of the page of that name, -1 for none.
  [[nodiscard]] int PageIndex(const QString& name) const;
  // The name of page index; empty outside 0 .. PageCount() - 1.
  [[nodiscard]] QString PageName(int index) const;
  [[nodiscard]] int CurrentPage() const { return FPage; }

  // Shows page index in the panel (whether or not the panel is visible); an index
  // outside the pages is ignored.
  void SetPage(int index);
  // The page of that name; returns false (and changes nothing) for an unknown name.
  bool SetPage(const QString& name);
  // Next and Previous: one page on or back, from the last to the first and back round.
  void NextPage();
  void PreviousPage();

  // Opens the panel on a page: the page, its size, centred over the parent, on top.
  void ShowCentred(int index);
  bool ShowCentred(const QString& name);
  // Places the panel in the middle of its parent (not above its top-left corner when
  // the parent is smaller).
  void Centre();
  // Hides the panel (the close button).
  void ClosePanel();

  // Sets cbShow from the flag again, after someone else changed it (a menu item).
  void SyncShowOnStartup();

  QLabel* lbTitle = nullptr;
  QLabel* lbText = nullptr;
  QLabel* lbPage = nullptr;
  QCheckBox* cbShow = nullptr;
  QPushButton* btnPrevious = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnClose = nullptr;

signals:
  // The panel is being closed with its button; it is hidden right after.
  void Closed();
  // The user ticked or cleared cbShow; the flag holds on already.
  void ShowOnStartupChanged(bool on);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool& FShowOnStartup;
  int FPage = 0;
};

// The troubleshooter bar: offered after the first image, for a scanner that was not
// found or scans that came out wrong. Its button hides the bar and asks the window to
// open the scanner selection dialog.
class TTroubleshooterBar : public QFrame {
  Q_OBJECT

public:
  static inline const QString kSelectScannerText = "Click here to open scanner selection dialog now.";

  explicit TTroubleshooterBar(QWidget* parent);

  QLabel* lbTrouble = nullptr;
  QPushButton* btnSelScanner = nullptr;
  QPushButton* btnCloseTrouble = nullptr;

signals:
  // btnSelScanner was clicked; the bar is hidden already.
  void SelectScannerClicked();
};

} // namespace fq
