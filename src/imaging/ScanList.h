// The scans a list of names stands for (a command line, files chosen or dropped together):
// files as given, folders by their image files.
#pragma once

#include <string>
#include <vector>

namespace fq {

struct TScanList {
  std::vector<std::string> scans; // in the order they are to be split
  std::vector<std::string> errors; // what was named but gives no scan, with the reason
};

// Whether a file name ends in an extension of the image formats the program reads
// (jpg, jpeg, jpe, png, tif, tiff, gif, bmp; case ignored).
[[nodiscard]] bool HasImageExtension(const std::string& fileName);

// Each argument that names a folder stands for its image files (HasImageExtension; names
// beginning with "." are left out) in name order; with `recursive`, those of its
// subfolders as well, each folder's files in the order of their paths below the folder
// given. A folder without image files is an error. Every other argument is a scan as
// given (whether it can be read is found out when it is loaded).
[[nodiscard]] TScanList ExpandScans(const std::vector<std::string>& arguments, bool recursive);

} // namespace fq
