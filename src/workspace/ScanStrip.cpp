#include "workspace/ScanStrip.h"

#include "workspace/Controller.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <filesystem>

namespace fq {

namespace {

constexpr int kStripWidth = 150;
constexpr int kIconWidth = 120;

// The colour of a state's mark: grey before the scan was looked at, the program's blue
// once detected, orange once edited, green once saved, red when the file is gone.
QColor StateColor(TScanState state, bool missing) {
  if (missing)
    return {204, 51, 51};
  switch (state) {
  case TScanState::NotLookedAt:
    return {150, 150, 150};
  case TScanState::Detected:
    return {43, 87, 154};
  case TScanState::Edited:
    return {221, 130, 42};
  case TScanState::Saved:
    return {46, 150, 70};
  }
  return {150, 150, 150};
}

// The scan's small picture centred on a fixed-size icon with a bar of its state's
// colour along the bottom; a grey page until the scan was read.
QPixmap StripIcon(const TRaster& thumbnail, QColor mark, QColor base) {
  QPixmap icon(kIconWidth, kScanThumbnailHeight + 6);
  icon.fill(base);
  QPainter painter(&icon);
  if (thumbnail.IsEmpty()) {
    painter.fillRect(QRect(kIconWidth / 2 - 34, 4, 68, kScanThumbnailHeight - 8), QColor(200, 200, 200));
  } else {
    const QImage image(thumbnail.Row(0), thumbnail.Width(), thumbnail.Height(),
                       static_cast<qsizetype>(thumbnail.Stride()), QImage::Format_BGR888);
    const QImage shown = image.scaled(kIconWidth, kScanThumbnailHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage((kIconWidth - shown.width()) / 2, (kScanThumbnailHeight - shown.height()) / 2, shown);
  }
  painter.fillRect(QRect(0, kScanThumbnailHeight + 1, kIconWidth, 5), mark);
  return icon;
}

} // namespace

const char* ScanStateText(TScanState state, bool missing) {
  if (missing)
    return "missing";
  switch (state) {
  case TScanState::NotLookedAt:
    return "not looked at";
  case TScanState::Detected:
    return "detected";
  case TScanState::Edited:
    return "edited";
  case TScanState::Saved:
    return "saved";
  }
  return "";
}

TScanStrip::TScanStrip(QWidget* parent) : QListWidget(parent) {
  setObjectName("lbScans");
  // Pictures above their names, one under the other.
  setViewMode(QListView::IconMode);
  setFlow(QListView::TopToBottom);
  setWrapping(false);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setSpacing(2);
  setIconSize(QSize(kIconWidth, kScanThumbnailHeight + 6));
  setFixedWidth(kStripWidth);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setWordWrap(true);
  setTextElideMode(Qt::ElideMiddle);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  hide();
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!FFilling && row >= 0)
      emit ScanChosen(row);
  });
}

void TScanStrip::ShowSitting(const TController& controller) {
  const TSitting& sitting = controller.Sitting();
  const int count = static_cast<int>(sitting.Count());
  setVisible(count > 1);
  FFilling = true;
  while (this->count() > count)
    delete takeItem(this->count() - 1);
  const QColor base = palette().color(QPalette::Base);
  for (int i = 0; i < count; ++i) {
    const TSittingEntry& entry = sitting.Entry(static_cast<std::size_t>(i));
    const TScanState state = controller.ScanState(static_cast<std::size_t>(i));
    const QString name = QString::fromStdString(std::filesystem::path(entry.record.name).filename().string());
    // A scan whose splits are as detection left them says instead when detection doubts
    // one: the user goes there first.
    const bool needsALook = !entry.missing && (state == TScanState::NotLookedAt || state == TScanState::Detected) &&
                            controller.ScanDoubtful(static_cast<std::size_t>(i));
    const QString text = QString::number(i + 1) + ". " + name + "\n" +
                         (needsALook ? "needs a look" : ScanStateText(state, entry.missing));
    QListWidgetItem* item = this->item(i);
    if (item == nullptr) {
      item = new QListWidgetItem(this);
      item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
      item->setSizeHint(QSize(kStripWidth - 20, kScanThumbnailHeight + 46));
    }
    item->setText(text);
    item->setToolTip(QString::fromStdString(entry.record.source));
    item->setIcon(QIcon(StripIcon(entry.thumbnail, StateColor(state, entry.missing), base)));
  }
  setCurrentRow(sitting.Current());
  if (sitting.Current() >= 0)
    scrollToItem(item(sitting.Current()));
  FFilling = false;
}

QString TScanStrip::ScanText(int index) const {
  const QListWidgetItem* shown = item(index);
  return shown == nullptr ? QString() : shown->text();
}

} // namespace fq
