// Where the two sample scans of the Tutorials menu are.
#pragma once

#include <filesystem>
#include <optional>

namespace fq {

// The samples of an installed program: <prefix>/share/fotoquill/samples beside the
// program's <prefix>/bin folder, when sample1.jpg is there; nothing otherwise (a program
// run from its build folder takes the samples of its source tree).
[[nodiscard]] std::optional<std::filesystem::path> InstalledSamplesFolder(const std::filesystem::path& programFolder);

} // namespace fq
