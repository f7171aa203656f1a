/*
 * Builds the debug mode's control row and turns a raster into a picture that can be shown. The
 * constructor fills the view list from kDebugViews, lays out the list and four buttons in one row,
 * and forwards two user actions as the panel's signals: picking a view and clicking "Load test".
 * DebugViewImage wraps the raster's rows as they are and converts them into a separate image.
 */
#include "workspace/DebugPanel.h"

#include "analysis/DebugViews.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace fq {

QImage DebugViewImage(const TRaster& picture) {
  if (picture.IsEmpty())
    return {};
  // This image only borrows the raster's memory. The stride is passed so that padded rows are read
  // at their real offsets.
  const QImage view(picture.Row(0), picture.Width(), picture.Height(), static_cast<qsizetype>(picture.Stride()),
                    QImage::Format_BGR888);
  // The conversion writes into a buffer of its own, so the result stays valid after the raster
  // changes or goes away.
  return view.convertToFormat(QImage::Format_RGB888);
}

std::filesystem::path LoadTestPath(const std::filesystem::path& samplesFolder) { return samplesFolder / "sample1.jpg"; }

TDebugPanel::TDebugPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("pnDebug");

  cbDebug = new QComboBox(this);
  cbDebug->setObjectName("cbDebug");
  for (const TDebugView& view : kDebugViews)
    cbDebug->addItem(QString::fromUtf8(view.name.data(), static_cast<qsizetype>(view.name.size())));
  // With index -1 nothing is selected, so the placeholder text is shown until a view is picked.
  cbDebug->setCurrentIndex(-1);
  cbDebug->setPlaceholderText("(analysis view)");
  cbDebug->setSizeAdjustPolicy(QComboBox::AdjustToContents);

  btnLoadTest = new QPushButton("Load test", this);
  btnLoadTest->setObjectName("btnLoadTest");
  btnEntropy = new QPushButton("Entropy", this);
  btnEntropy->setObjectName("btnEntropy");
  btnFgBg = new QPushButton("FG/BG", this);
  btnFgBg->setObjectName("btnFgBg");
  btnEdge = new QPushButton("Edge", this);
  btnEdge->setObjectName("btnEdge");

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);
  row->addWidget(cbDebug);
  row->addWidget(btnLoadTest);
  row->addWidget(btnEntropy);
  row->addWidget(btnFgBg);
  row->addWidget(btnEdge);
  row->addStretch(1);

  // activated fires even when the same item is picked again, which currentIndexChanged would not
  // do.
  connect(cbDebug, &QComboBox::activated, this, &TDebugPanel::DebugViewChosen);
  connect(btnLoadTest, &QPushButton::clicked, this, &TDebugPanel::LoadTestClicked);
}

} // namespace fq
