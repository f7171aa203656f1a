// The scanner component's one way of saying that something failed: an exception with a
// text a user can read, and the kind of failure for a window that answers some kinds
// with a message of its own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fq {

// What failed.
enum TWIAErrorKind : std::uint8_t {
  wekFailure,         // anything not named below: a refused option, a device that will not connect, a misuse
  wekNotCompatible,   // the device has no bed this program can scan on
  wekDPINotSupported, // the device does not scan at the resolution asked for
  wekTransfer,        // the image could not be read from the device
};

// An error of the scanner component.
class EWIAException : public std::runtime_error {
public:
  explicit EWIAException(const std::string& text, TWIAErrorKind kind = wekFailure)
      : std::runtime_error(text), FKind(kind) {}

  [[nodiscard]] TWIAErrorKind Kind() const noexcept { return FKind; }

private:
  TWIAErrorKind FKind;
};

} // namespace fq
