// The plain-integer loops: the ones of processors without SSE2, and the measure the
// others are held to.
#include "imaging/SampleRow.h"

namespace fq::sampling {

TRowSampler ScalarRowSampler(TFQAntiAlias mode) {
  switch (mode) {
  case aaBilinear:
    return &SampleRow<aaBilinear, TScalarRun<aaBilinear>>;
  case aaResample:
    return &SampleRow<aaResample, TScalarRun<aaResample>>;
  case aaNone:
  default:
    return &SampleRow<aaNone, TScalarRun<aaNone>>;
  }
}

} // namespace fq::sampling
