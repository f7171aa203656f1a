/*
 * Keeps only the local, non-folder paths from a drop's URL list, in their order.
 */
#include "workspace/DroppedFiles.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace fq {

QStringList DroppedLocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls())
    return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile())
      continue;
    const QString path = url.toLocalFile();
    // An empty path or a folder is skipped, not reported.
    if (!path.isEmpty() && !QFileInfo(path).isDir())
      files.append(path);
  }
  return files;
}

} // namespace fq
