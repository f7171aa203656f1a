// The memory of one cell map.
#pragma once

#include "imaging/LargeBlock.h"

#include <cstddef>
#include <cstdint>

namespace fq {

// A zero-initialised array of 32-bit cells, owned. Copies are deep.
//
// The analysis makes fourteen maps of about 900 KB for every scan (and the detection
// driver copies them); the memory comes as a TLargeBlock so that a map arrives in one
// call to the kernel rather than two hundred page faults. Throws std::bad_alloc when memory
// runs out.
class TCellBuffer {
public:
  TCellBuffer() = default;
  // count cells, every one 0.
  explicit TCellBuffer(std::size_t count);
  TCellBuffer(const TCellBuffer& other);
  TCellBuffer(TCellBuffer&& other) noexcept = default;
  // Reuses this buffer's memory when the sizes agree.
  TCellBuffer& operator=(const TCellBuffer& other);
  TCellBuffer& operator=(TCellBuffer&& other) noexcept = default;
  ~TCellBuffer() = default;

  [[nodiscard]] std::uint32_t* Data() { return reinterpret_cast<std::uint32_t*>(FBlock.Data()); }
  [[nodiscard]] const std::uint32_t* Data() const { return reinterpret_cast<const std::uint32_t*>(FBlock.Data()); }
  [[nodiscard]] std::size_t Size() const { return FBlock.Size() / sizeof(std::uint32_t); }

  // Sets every cell to value.
  void Fill(std::uint32_t value);

private:
  TLargeBlock FBlock;
};

} // namespace fq
