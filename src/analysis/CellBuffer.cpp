#include "analysis/CellBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#define FQ_MAP_LARGE_BUFFERS 1
#endif

namespace fq {

namespace {

#if FQ_MAP_LARGE_BUFFERS
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// count cells in a region of their own, 2 MB aligned and rounded up to 2 MB, zero as the
// kernel hands it out.
std::uint32_t* MapCells(std::size_t bytes, std::size_t& mappedBytes) {
  mappedBytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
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
  void* cells = reinterpret_cast<void*>(aligned);
  // Only advice: without transparent huge pages the region fills page by page.
  (void)madvise(cells, mappedBytes, MADV_HUGEPAGE);
  return static_cast<std::uint32_t*>(cells);
}
#endif

} // namespace

TCellBuffer::TCellBuffer(std::size_t count) {
  if (count == 0)
    return;
  if (count > SIZE_MAX / sizeof(std::uint32_t))
    throw std::bad_alloc();
  const std::size_t bytes = count * sizeof(std::uint32_t);
#if FQ_MAP_LARGE_BUFFERS
  if (bytes >= kLargeCellBufferBytes) {
    FCells = MapCells(bytes, FMappedBytes);
    FCount = count;
    return;
  }
#endif
  FCells = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
  if (FCells == nullptr)
    throw std::bad_alloc();
  FCount = count;
}

TCellBuffer::TCellBuffer(const TCellBuffer& other) : TCellBuffer(other.FCount) {
  if (FCount != 0)
    std::memcpy(FCells, other.FCells, FCount * sizeof(std::uint32_t));
}

TCellBuffer::TCellBuffer(TCellBuffer&& other) noexcept
    : FCells(std::exchange(other.FCells, nullptr)), FCount(std::exchange(other.FCount, 0)),
      FMappedBytes(std::exchange(other.FMappedBytes, 0)) {}

TCellBuffer& TCellBuffer::operator=(const TCellBuffer& other) {
  if (this == &other)
    return *this;
  if (FCount != other.FCount) {
    TCellBuffer copy(other);
    return *this = std::move(copy);
  }
  if (FCount != 0)
    std::memcpy(FCells, other.FCells, FCount * sizeof(std::uint32_t));
  return *this;
}

TCellBuffer& TCellBuffer::operator=(TCellBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    FCells = std::exchange(other.FCells, nullptr);
    FCount = std::exchange(other.FCount, 0);
    FMappedBytes = std::exchange(other.FMappedBytes, 0);
  }
  return *this;
}

TCellBuffer::~TCellBuffer() { Release(); }

void TCellBuffer::Fill(std::uint32_t value) {
  if (FCount == 0)
    return;
  if (value == 0)
    std::memset(FCells, 0, FCount * sizeof(std::uint32_t));
  else
    std::fill(FCells, FCells + FCount, value);
}

void TCellBuffer::Release() noexcept {
  if (FCells == nullptr)
    return;
#if FQ_MAP_LARGE_BUFFERS
  if (FMappedBytes != 0) {
    munmap(FCells, FMappedBytes);
    FCells = nullptr;
    FCount = 0;
    FMappedBytes = 0;
    return;
  }
#endif
  std::free(FCells);
  FCells = nullptr;
  FCount = 0;
}

} // namespace fq
