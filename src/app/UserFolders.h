// The per-user folders the program keeps its files in and saves photos to, as the
// desktop names them.
#pragma once

#include <filesystem>
#include <string>

namespace fq {

// The per-user folder of the program's files: the XDG config folder (QStandardPaths'
// GenericConfigLocation, ~/.config when unset) + "Veldmark/Fotoquill/", created with
// every missing level. Ends in "/". Throws EFileError when it cannot be created.
[[nodiscard]] std::filesystem::path SettingsFolder();

// The folder splits go to when the settings name none: the XDG pictures folder, the
// home folder when there is none; ends in "/".
[[nodiscard]] std::string DefaultOutputFolder();

} // namespace fq
