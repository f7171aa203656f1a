#include "FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace fq::test {
namespace {

std::atomic<bool> gFailing{false};
std::atomic<std::int64_t> gAllowed{0};
std::atomic<std::int64_t> gAsked{0};

} // namespace

void FailAllocationsAfter(std::int64_t allowed) {
  gAsked = 0;
  gAllowed = allowed;
  gFailing = true;
}

std::int64_t StopFailingAllocations() {
  gFailing = false;
  return gAsked.load();
}

} // namespace fq::test

// The array, nothrow and sized forms of the library all come here; the aligned forms
// keep the library's own allocation and are never made to fail.
void* operator new(std::size_t size) {
  if (fq::test::gFailing.load(std::memory_order_relaxed)) {
    fq::test::gAsked.fetch_add(1, std::memory_order_relaxed);
    if (fq::test::gAllowed.fetch_sub(1, std::memory_order_relaxed) <= 0)
      throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size))
    return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
