// What the scan dialog remembers from one attempt to the next: the device and the
// resolution of the last attempt. The caller keeps them (in its settings) and hands them
// to the dialog for each scan; the dialog hands them back once an attempt has chosen.
#pragma once

#include <cstdint>
#include <string>

namespace fq {

struct TScanChoices {
  std::int32_t scanDPI = -1;  // resolution of the last attempt; -1 before the first
  std::string defaultScanner; // device of the last attempt as the device list shows it (UTF-8); empty for none

  friend bool operator==(const TScanChoices&, const TScanChoices&) = default;
};

} // namespace fq
