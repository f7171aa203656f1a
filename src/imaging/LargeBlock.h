// Memory for large pictures and cell maps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fq {

// One owned block of memory, every byte zero when it arrives.
//
// Why not new[] or a std::vector: memory fresh from the system arrives one 4 KB page
// fault at a time, and on a virtual machine those faults cost more than decoding a scan
// (a 600-dpi A4 raster is 26,000 pages). Blocks of kLargeBlockBytes and more are
// therefore mapped on their own, aligned to 2 MB, and their whole 2 MB pages offered to
// the kernel for transparent huge pages, so that they arrive in a few dozen faults; the
// tail under 2 MB comes page by page, so that a block never holds more memory than its
// size rounded up to 4 KB. Where huge pages are unavailable the block still works, page
// by page. Throws std::bad_alloc when memory runs out.
class TLargeBlock {
public:
  TLargeBlock() = default;
  explicit TLargeBlock(std::size_t bytes);
  TLargeBlock(TLargeBlock&& other) noexcept;
  TLargeBlock& operator=(TLargeBlock&& other) noexcept;
  TLargeBlock(const TLargeBlock&) = delete;
  TLargeBlock& operator=(const TLargeBlock&) = delete;
  ~TLargeBlock();

  [[nodiscard]] std::uint8_t* Data() { return FData; }
  [[nodiscard]] const std::uint8_t* Data() const { return FData; }
  [[nodiscard]] std::size_t Size() const { return FSize; }

private:
  void Release() noexcept;

  std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FMappedBytes = 0; // 0: from the heap
};

// The size from which a block is mapped on its own.
inline constexpr std::size_t kLargeBlockBytes = 512 * 1024;

} // namespace fq
