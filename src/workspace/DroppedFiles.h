// Files dragged onto the window: which of the dragged things the window takes.
#pragma once

#include <QStringList>
#include <QString>

#include <string_view>

class QMimeData;

namespace fq {

// The message when several files are dropped at once, followed by the one opened.
inline constexpr std::string_view kOneDroppedFileText = "One file is opened at a time. Opening ";

// The local files among the dragged data's URLs, in their order: file URLs from a file
// manager or a browser, as local paths. Folders and URLs of other schemes (a picture on
// a web page) are left out; null data gives none.
[[nodiscard]] QStringList DroppedLocalFiles(const QMimeData* data);

} // namespace fq
