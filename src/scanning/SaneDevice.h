// Our hold on libsane. The library is process-wide state: the first user starts it and
// the last one shuts it down, whichever thread they are on. An open device is closed by
// the object that opened it, and keeps the library started while it is open.
#pragma once

#include <sane/sane.h>

#include <stdexcept>
#include <string>

namespace fq {

// A SANE call was refused; the text is SANE's reason (or ours). The scanner component
// wraps it into its own texts, which name the device or the option.
class ESaneError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// SANE's words for a status ("Device busy"), or its number when SANE has none.
[[nodiscard]] std::string SaneStatusText(SANE_Status status);

// One use of libsane. Throws ESaneError "SANE could not be started: <reason>" when the
// first use cannot start it.
class TSaneLibraryUse {
public:
  TSaneLibraryUse();
  ~TSaneLibraryUse();
  TSaneLibraryUse(const TSaneLibraryUse&) = delete;
  TSaneLibraryUse& operator=(const TSaneLibraryUse&) = delete;
};

// An open SANE device.
class TSaneDevice {
public:
  // Opens the device of this SANE name (not the name the component lists). Throws
  // ESaneError with SANE's reason when the device refuses the connection.
  explicit TSaneDevice(const std::string& saneName);
  ~TSaneDevice();
  TSaneDevice(const TSaneDevice&) = delete;
  TSaneDevice& operator=(const TSaneDevice&) = delete;

  // Valid until the device is destroyed.
  [[nodiscard]] SANE_Handle Handle() const noexcept { return FHandle; }

private:
  TSaneLibraryUse FLibrary; // first member: started before the device opens, ended after it closes
  SANE_Handle FHandle = nullptr;
};

} // namespace fq
