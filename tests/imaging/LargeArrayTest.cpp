/*
 * Tests TLargeArray, a fixed-length array that must start out zero-filled, and ReadFileBytes,
 * which loads a whole file into one. The array tests check zero-fill and writability at sizes
 * around kLargeBlockBytes. They also check that a byte count that overflows is refused with
 * std::bad_alloc, and that a move empties the source. The file tests cover empty, small and
 * over-block files, a kernel file that reports size 0, and a missing path, which must raise
 * EFileError.
 */
#include "imaging/FileBytes.h"
#include "imaging/LargeArray.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace fq {
namespace {

// Below the mapped size, exactly at it, and well over it (whole huge pages and a tail).
class LargeArraySizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LargeArraySizes, ArrivesZeroAndWritable) {
  // Every parameter is an element count, so kLargeBlockBytes / 8 elements of 8 bytes fill exactly
  // kLargeBlockBytes bytes.
  TLargeArray<std::uint64_t> values(GetParam());
  ASSERT_EQ(values.size(), GetParam());
  EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](std::uint64_t v) { return v == 0; }));
  // Each index is written with its own value, so the last element proves the whole span is
  // writable.
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = i;
  EXPECT_EQ(values[values.size() - 1], values.size() - 1);
}

// 5 << 20 elements of 8 bytes is 40 MiB, far past one block.
INSTANTIATE_TEST_SUITE_P(Sizes, LargeArraySizes,
                         ::testing::Values(std::size_t{1}, kLargeBlockBytes / 8 - 1, kLargeBlockBytes / 8,
                                           std::size_t{5} << 20));

TEST(LargeArray, RefusesASizeThatOverflowsAndMoveEmptiesTheSource) {
  // SIZE_MAX / 4 elements times 8 bytes is about twice SIZE_MAX, so the byte count cannot be
  // computed without wrapping.
  EXPECT_THROW(TLargeArray<std::uint64_t>(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
  TLargeArray<std::uint8_t> source(3);
  source[2] = 7;
  const TLargeArray<std::uint8_t> moved = std::move(source);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[2], 7);
  EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move): the state after a move is promised
}

TEST(ReadFileBytes, ReadsEveryByteOfSmallLargeAndEmptyFiles) {
  const test::TempDir dir;
  // kLargeBlockBytes + 3 leaves a three-byte tail past a whole block.
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, kLargeBlockBytes + 3}) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      text[i] = static_cast<char>(i * 31 % 251);
    const auto path = dir.Path() / ("file" + std::to_string(size));
    test::WriteText(path, text);
    const TLargeArray<std::uint8_t> bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), text.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  }
}

TEST(ReadFileBytes, ReadsAFileWhoseSizeIsNotKnownAhead) {
  // The kernel reports a size of 0 for its status files, whatever they hold.
  const TLargeArray<std::uint8_t> bytes = ReadFileBytes("/proc/self/status");
  const std::string text(bytes.begin(), bytes.end());
  // Every process's status file starts with a Name: line, so finding it shows that bytes were read
  // past the reported size of 0.
  EXPECT_NE(text.find("Name:"), std::string::npos);
}

TEST(ReadFileBytes, AMissingFileIsAFileError) {
  const test::TempDir dir;
  EXPECT_THROW((void)ReadFileBytes(dir.Path() / "missing.jpg"), EFileError);
}

} // namespace
} // namespace fq
