// Files dragged onto the window: which of the dragged things the window takes.
#pragma once

#include <QStringList>
#include <QString>

class QMimeData;

namespace fq {

// The local files among the dragged data's URLs, in their order: file URLs from a file
// manager or a browser, as local paths. Folders and URLs of other schemes (a picture on
// a web page) are left out; null data gives none.
[[nodiscard]] QStringList DroppedLocalFiles(const QMimeData* data);

} // namespace fq
