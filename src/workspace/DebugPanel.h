// The controls of the window's debug mode: the list of analysis views cbDebug and the
// panel pnDebug with "Load test" and three buttons that do nothing. Only shown when the
// program was started with "debug".
#pragma once

#include "imaging/Raster.h"

#include <QImage>
#include <QWidget>

#include <filesystem>

class QComboBox;
class QPushButton;

namespace fq {

// A debug view picture as an image of its own (a deep copy in QImage::Format_RGB888,
// red, green, blue), so it may outlive the raster. A null image for an empty raster.
[[nodiscard]] QImage DebugViewImage(const TRaster& picture);

// The file "Load test" opens: sample1.jpg in the samples folder.
[[nodiscard]] std::filesystem::path LoadTestPath(const std::filesystem::path& samplesFolder);

class TDebugPanel : public QWidget {
  Q_OBJECT

public:
  explicit TDebugPanel(QWidget* parent = nullptr);

  // The eighteen views in the order of kDebugViews; no view is chosen at first.
  QComboBox* cbDebug = nullptr;
  QPushButton* btnLoadTest = nullptr;
  // "Entropy", "FG/BG" and "Edge": kept for their place in the panel; they do nothing.
  QPushButton* btnEntropy = nullptr;
  QPushButton* btnFgBg = nullptr;
  QPushButton* btnEdge = nullptr;

signals:
  // The user chose view index of cbDebug (also when choosing the view shown already,
  // so that it can be painted again after the scan view was redrawn).
  void DebugViewChosen(int index);
  // "Load test" was clicked: open LoadTestPath, select split 0, redraw.
  void LoadTestClicked();
};

} // namespace fq
