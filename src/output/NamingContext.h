// What naming a split needs to know about the current image and the output settings.
#pragma once

#include "imaging/ImageFile.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace fq {

struct TNamingContext {
  // The current image's name (UTF-8): the opened file's full path, or for a scan its
  // base file name followed by ".jpg". Paths use "/".
  std::string sourceName;
  // The output format; its suffix ends every generated split name.
  TSaveFileFormat outputFormat = sffJPEG;
  // The folder splits are saved into; name checks look for existing files there.
  std::filesystem::path outputFolder;
  // Resolution of the current image, copied into splits added by hand.
  std::int32_t imageDPI = 96;
};

} // namespace fq
