#include "imaging/LargeBlock.h"

#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace fq {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = std::size_t{4} << 10;

// A region of its own, 2 MB aligned and rounded up to whole pages, zero as the kernel
// hands it out. Only its whole huge pages are offered for huge pages: a huge page over
// the tail would cost up to 2 MB of memory for every map of a detection that is a little
// larger than kLargeBlockBytes, and the tail fills page by page in a few faults.
std::uint8_t* MapRegion(std::size_t bytes, std::size_t& mappedBytes) {
  if (bytes > SIZE_MAX - 2 * kHugePage)
    throw std::bad_alloc();
  mappedBytes = (bytes + kPage - 1) / kPage * kPage;
  // Over-ask by one huge page, then give back the unaligned head and the tail.
  const std::size_t asked = mappedBytes + kHugePage;
  void* raw = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
  const std::size_t head = aligned - start;
  const std::size_t tail = asked - head - mappedBytes;
  if (head != 0)
    munmap(raw, head);
  if (tail != 0)
    munmap(reinterpret_cast<void*>(aligned + mappedBytes), tail);
  auto* region = reinterpret_cast<std::uint8_t*>(aligned);
  // Only advice: without transparent huge pages the region fills page by page.
  if (const std::size_t huge = mappedBytes / kHugePage * kHugePage; huge != 0)
    (void)madvise(region, huge, MADV_HUGEPAGE);
  // Every block is written soon after it is made: fault it in with one call instead of
  // one trap per page, which on a virtual machine costs more than clearing the page.
  // Kernels before 5.14 refuse the advice and the block fills page by page.
#ifdef MADV_POPULATE_WRITE
  (void)madvise(region, mappedBytes, MADV_POPULATE_WRITE);
#endif
  return region;
}

} // namespace

TLargeBlock::TLargeBlock(std::size_t bytes) {
  if (bytes == 0)
    return;
  if (bytes >= kLargeBlockBytes) {
    FData = MapRegion(bytes, FMappedBytes);
  } else {
    FData = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (FData == nullptr)
      throw std::bad_alloc();
  }
  FSize = bytes;
}

TLargeBlock::TLargeBlock(TLargeBlock&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FMappedBytes(std::exchange(other.FMappedBytes, 0)) {}

TLargeBlock& TLargeBlock::operator=(TLargeBlock&& other) noexcept {
  if (this != &other) {
    Release();
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
    FMappedBytes = std::exchange(other.FMappedBytes, 0);
  }
  return *this;
}

TLargeBlock::~TLargeBlock() { Release(); }

void TLargeBlock::Release() noexcept {
  if (FMappedBytes != 0)
    munmap(FData, FMappedBytes);
  else
    std::free(FData);
  FData = nullptr;
  FSize = 0;
  FMappedBytes = 0;
}

} // namespace fq
