/*
 * Returns the installed samples folder only when sample1.jpg exists there as a regular file.
 */
#include "app/SamplesFolder.h"

#include <system_error>

namespace fq {

std::optional<std::filesystem::path> InstalledSamplesFolder(const std::filesystem::path& programFolder) {
  // lexically_normal folds the "..": a program folder of /usr/bin gives
  // /usr/share/fotoquill/samples.
  const std::filesystem::path folder =
      (programFolder / ".." / "share" / "fotoquill" / "samples").lexically_normal();
  std::error_code error;
  if (std::filesystem::is_regular_file(folder / "sample1.jpg", error)) {
    return folder;
  }
  return std::nullopt;
}

} // namespace fq
