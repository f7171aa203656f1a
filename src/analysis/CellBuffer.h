// The memory of one cell map.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fq {

// A zero-initialised array of 32-bit cells, owned. Copies are deep.
//
// Why not a std::vector: the analysis makes fourteen maps of about 900 KB for every scan
// (and the detection driver copies them), and memory fresh from the system arrives one
// 4 KB page fault at a time, which costs more than the whole analysis. Buffers of
// kLargeCellBufferBytes and more are therefore mapped on their own, aligned to 2 MB and
// offered to the kernel for transparent huge pages: a map then arrives in one fault.
// The price is address space (and, when the kernel grants the huge page, memory)
// rounded up to 2 MB per large map. Where huge pages are unavailable the buffer still
// works, page by page. Throws std::bad_alloc when memory runs out.
class TCellBuffer {
public:
  TCellBuffer() = default;
  // count cells, every one 0.
  explicit TCellBuffer(std::size_t count);
  TCellBuffer(const TCellBuffer& other);
  TCellBuffer(TCellBuffer&& other) noexcept;
  // Reuses this buffer's memory when the sizes agree.
  TCellBuffer& operator=(const TCellBuffer& other);
  TCellBuffer& operator=(TCellBuffer&& other) noexcept;
  ~TCellBuffer();

  [[nodiscard]] std::uint32_t* Data() { return FCells; }
  [[nodiscard]] const std::uint32_t* Data() const { return FCells; }
  [[nodiscard]] std::size_t Size() const { return FCount; }

  // Sets every cell to value.
  void Fill(std::uint32_t value);

private:
  void Release() noexcept;

  std::uint32_t* FCells = nullptr;
  std::size_t FCount = 0;
  std::size_t FMappedBytes = 0; // 0: from the heap
};

// The size from which a buffer is mapped on its own (a 400 x 400 grid map is 640 KB).
inline constexpr std::size_t kLargeCellBufferBytes = 512 * 1024;

} // namespace fq
