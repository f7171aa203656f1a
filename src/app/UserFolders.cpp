/*
 * Finds the per-user folders through Qt's standard locations. SettingsFolder builds the settings
 * path and creates it, and throws EFileError when there is no config location or it cannot be
 * created. DefaultOutputFolder falls back to the home folder.
 */
#include "app/UserFolders.h"

#include "imaging/ImageErrors.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <system_error>

namespace fq {
namespace {

// The folders Qt names come as QString; on this platform file names are UTF-8 bytes.
std::string FileNameBytes(const QString& name) { return QFile::encodeName(name).toStdString(); }

} // namespace

std::filesystem::path SettingsFolder() {
  QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (config.isEmpty())
    throw EFileError("Cannot find the folder for the program's settings (no home folder?).");
  // Trailing slashes are cut before the fixed tail is added, so "/home/u/.config/" gives
  // "/home/u/.config/Veldmark/Fotoquill/".
  while (config.size() > 1 && config.endsWith(QLatin1Char('/')))
    config.chop(1);
  const std::filesystem::path folder = FileNameBytes(config + QStringLiteral("/Veldmark/Fotoquill/"));
  std::error_code error;
  // An existing folder is not an error here, so every start can call this.
  std::filesystem::create_directories(folder, error);
  if (error)
    throw EFileError("Cannot create the settings folder " + folder.string() + ": " + error.message());
  return folder;
}

std::string DefaultOutputFolder() {
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty())
    pictures = QDir::homePath();
  std::string folder = FileNameBytes(pictures);
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

} // namespace fq
