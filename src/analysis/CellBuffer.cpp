/*
 * Owns a map's cells in one TLargeBlock of count times four bytes. Copies duplicate the bytes;
 * assignment reuses the existing block when the sizes agree, and otherwise builds a fresh copy and
 * moves it in.
 */
#include "analysis/CellBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fq {

TCellBuffer::TCellBuffer(std::size_t count) {
  // A count whose byte size would wrap around size_t is refused.
  if (count > SIZE_MAX / sizeof(std::uint32_t))
    throw std::bad_alloc();
  FBlock = TLargeBlock(count * sizeof(std::uint32_t));
}

TCellBuffer::TCellBuffer(const TCellBuffer& other) : TCellBuffer(other.Size()) {
  if (Size() != 0)
    std::memcpy(FBlock.Data(), other.FBlock.Data(), FBlock.Size());
}

TCellBuffer& TCellBuffer::operator=(const TCellBuffer& other) {
  if (this == &other)
    return *this;
  if (Size() != other.Size())
    return *this = TCellBuffer(other);
  if (Size() != 0)
    std::memcpy(FBlock.Data(), other.FBlock.Data(), FBlock.Size());
  return *this;
}

void TCellBuffer::Fill(std::uint32_t value) {
  if (Size() == 0)
    return;
  // memset only for zero, because it sets single bytes rather than whole 32-bit cells.
  if (value == 0)
    std::memset(FBlock.Data(), 0, FBlock.Size());
  else
    std::fill(Data(), Data() + Size(), value);
}

} // namespace fq
