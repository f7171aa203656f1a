// Arrays of plain values in large-block memory.
#pragma once

#include "imaging/LargeBlock.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace fq {

// count values of T, every byte zero when made, in a TLargeBlock: a large array arrives
// in a few huge pages instead of one page fault per 4 KB, as a std::vector's would. T
// must be trivially copyable and valid as all-zero bytes. Move-only. Throws
// std::bad_alloc when memory runs out or the size does not fit.
template <typename T> class TLargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  TLargeArray() = default;
  explicit TLargeArray(std::size_t count) : FBlock(Bytes(count)), FCount(count) {}
  TLargeArray(TLargeArray&& other) noexcept
      : FBlock(std::move(other.FBlock)), FCount(std::exchange(other.FCount, 0)) {}
  TLargeArray& operator=(TLargeArray&& other) noexcept {
    FBlock = std::move(other.FBlock);
    FCount = std::exchange(other.FCount, 0);
    return *this;
  }

  [[nodiscard]] T* data() { return reinterpret_cast<T*>(FBlock.Data()); }
  [[nodiscard]] const T* data() const { return reinterpret_cast<const T*>(FBlock.Data()); }
  [[nodiscard]] std::size_t size() const { return FCount; }
  [[nodiscard]] bool empty() const { return FCount == 0; }
  [[nodiscard]] T* begin() { return data(); }
  [[nodiscard]] T* end() { return data() + FCount; }
  [[nodiscard]] const T* begin() const { return data(); }
  [[nodiscard]] const T* end() const { return data() + FCount; }
  [[nodiscard]] T& operator[](std::size_t i) { return data()[i]; }
  [[nodiscard]] const T& operator[](std::size_t i) const { return data()[i]; }

private:
  static std::size_t Bytes(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T))
      throw std::bad_alloc();
    return count * sizeof(T);
  }

  TLargeBlock FBlock;
  std::size_t FCount = 0;
};

} // namespace fq
