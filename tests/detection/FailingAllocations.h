// Memory running out, on demand: this test program replaces the global operator new so
// that a test can let a number of allocations through and make every later one throw
// std::bad_alloc, on every thread, as a full memory would.
#pragma once

#include <cstdint>

namespace fq::test {

// From now on the next `allowed` allocations succeed and every one after them throws.
void FailAllocationsAfter(std::int64_t allowed);

// Lets every allocation succeed again; returns how many were asked for (those that
// failed included) since FailAllocationsAfter.
std::int64_t StopFailingAllocations();

} // namespace fq::test
