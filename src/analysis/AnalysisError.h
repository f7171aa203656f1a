// The error type of the image analysis.
#pragma once

#include <stdexcept>

namespace fq {

// A picture cannot be analysed at all (empty, or so elongated that its analysis grid
// would not fit in memory). Carries a text a user can read.
class EAnalysisError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace fq
