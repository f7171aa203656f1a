// The truth files of scans whose photos' true places are known (the samples and the
// shared synthetic scans): a fixed, flat JSON layout, read with a few lines of our own.
#pragma once

#include "detection/Frame.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fq::test {

struct TTruePhoto {
  long double cx = 0;
  long double cy = 0;
  long double width = 0;
  long double height = 0;
  long double angle = 0;
  bool border = false;
  std::string source;
};

struct TScanTruth {
  std::string scan;
  std::string bed;
  int dpi = 0;
  int width = 0;
  int height = 0;
  std::vector<TTruePhoto> photos;
};

// The text after "key": in object, up to the next comma or closing brace (a string
// without its quotes); "" when the key is missing.
[[nodiscard]] std::string JsonValue(const std::string& object, const std::string& key);

// The number after "key": in object; a missing key fails the test and gives 0.
[[nodiscard]] long double JsonNumber(const std::string& object, const std::string& key);

[[nodiscard]] TScanTruth ReadTruth(const std::filesystem::path& path);

// The split that covers a true photo exactly, corners made.
[[nodiscard]] TFrame SplitOf(const TTruePhoto& photo);

// The shared scans beside the repository: <repository>/../shared/scans (they may be absent).
[[nodiscard]] std::filesystem::path SharedScansDir();

// An overlap at which a split counts as finding a photo.
inline constexpr long double kGoodOverlap = 0.9L;

// Photos of the shared scans, "scanNNN.jpg source", that detection does not find to
// kGoodOverlap, with the reason.
[[nodiscard]] const std::map<std::string, std::string>& KnownMisses();

} // namespace fq::test
