/*
 * ExpandScans turns a list of names into the scans to split, in argument order. A name that is not
 * a folder goes straight into the list. A folder is handed to ImageFilesIn, which keeps regular,
 * non-hidden files that pass HasImageExtension and sorts them. Problems with a folder become text
 * in the errors list; nothing here throws.
 */
#include "imaging/ScanList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fq {
namespace {

namespace fs = std::filesystem;

// The image files of a folder (and below it, with recursive), as paths; sorted by their
// path, so that a folder's files come before those of its subfolders of later names and
// the order does not depend on the file system. Unreadable subfolders are left out.
std::vector<std::string> ImageFilesIn(const fs::path& folder, bool recursive, std::error_code& error) {
  std::vector<fs::path> found;
  const auto take = [&](const fs::directory_entry& entry) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored) && HasImageExtension(entry.path().filename().string()))
      found.push_back(entry.path());
  };
  // A starts-with test: ".cache" and ".DS_Store" count as hidden.
  const auto hidden = [](const fs::path& path) { return path.filename().string().rfind('.', 0) == 0; };
  if (recursive) {
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // increment(error) ends the walk at the first failure; skip_permission_denied passes over
    // unreadable subfolders without setting error.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      // disable_recursion_pending keeps the iterator out of a hidden folder, so none of its
      // contents are listed.
      if (hidden(it->path())) {
        std::error_code ignored;
        if (it->is_directory(ignored))
          it.disable_recursion_pending();
        continue;
      }
      take(*it);
    }
  } else {
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
      if (!hidden(it->path()))
        take(*it);
  }
  // Paths compare element by element, so "s/b.png" sorts before "s/c/a.png" because "b.png" < "c".
  std::sort(found.begin(), found.end());
  std::vector<std::string> files;
  for (const fs::path& path : found)
    files.push_back(path.string());
  return files;
}

} // namespace

bool HasImageExtension(const std::string& fileName) {
  // dot == 0 rejects a name such as ".png", which is only an extension.
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return false;
  std::string ext = fileName.substr(dot + 1);
  // Cast to unsigned char because std::tolower is undefined for negative char values. For example,
  // "Scan.TIF" gives "tif".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* known : {"jpg", "jpeg", "jpe", "png", "tif", "tiff", "gif", "bmp"})
    if (ext == known)
      return true;
  return false;
}

TScanList ExpandScans(const std::vector<std::string>& arguments, bool recursive) {
  TScanList list;
  for (const std::string& argument : arguments) {
    std::error_code error;
    // When is_directory fails or says no, the name is kept as a scan, and loading reports any
    // problem later.
    if (argument.empty() || !fs::is_directory(argument, error)) {
      list.scans.push_back(argument);
      continue;
    }
    const std::vector<std::string> files = ImageFilesIn(argument, recursive, error);
    if (error) {
      list.errors.push_back(argument + ": cannot read the folder: " + error.message());
    } else if (files.empty()) {
      list.errors.push_back(argument + ": no image files in this folder" +
                            (recursive ? std::string() : std::string(" (-r looks into its subfolders)")));
    }
    list.scans.insert(list.scans.end(), files.begin(), files.end());
  }
  return list;
}

} // namespace fq
