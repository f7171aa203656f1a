// A fresh folder under the system's temporary folder for a benchmark's files.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

// Made under the given name prefix and removed with everything in it at the end; Path()
// is empty when the folder could not be made.
class TTempFolder {
public:
  explicit TTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr)
      FPath = pattern;
  }
  ~TTempFolder() {
    std::error_code error;
    if (!FPath.empty())
      std::filesystem::remove_all(FPath, error);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};
