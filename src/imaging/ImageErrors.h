// Error types of the imaging layer. Each carries a text a user can read; the window
// turns them into its fixed messages.
#pragma once

#include <stdexcept>

namespace fq {

// The bytes of an image file could not be turned into a picture: damaged, truncated,
// of another format than its name says, unsupported, or too large to hold in memory.
class EDecodeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A picture could not be turned into the bytes of an image file.
class EEncodeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened, read or written.
class EFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace fq
