/*
 * Reads and writes the ICC colour profile that a JPEG file carries split across APP2 segments.
 * Reading walks the marker segments from the start of image to the first scan and collects every
 * ICC chunk. It then checks the set: one shared count, each number from 1 to count exactly once, a
 * declared size equal to the chunks' total, and a profile IccProfileFault accepts. Only then are
 * the chunks joined in number order; any failure leaves a note instead of a profile. Writing cuts
 * the profile into chunks of at most kMaxChunkBytes and splices them in after a leading APP0
 * segment, using the same chunk header layout and 255-chunk limit.
 */
#include "imaging/JpegIccProfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace fq {
namespace {

constexpr std::uint8_t kMarkerStart = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp2 = 0xE2;

// Opens every ICC chunk's segment data, its trailing zero included; a chunk number byte and a
// chunk count byte follow it.
constexpr std::array<std::uint8_t, 12> kIccSignature{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// Signature, chunk number and chunk count.
constexpr std::size_t kChunkHeader = kIccSignature.size() + 2;
constexpr std::size_t kMaxSegmentData = 65533; // a segment length field counts itself
// 65533 - 14 = 65519 profile bytes per chunk, so a full chunk's length field reads 2 + 14 + 65519
// = 65535.
constexpr std::size_t kMaxChunkBytes = kMaxSegmentData - kChunkHeader;
constexpr std::size_t kMaxChunks = 255;

// data views into the caller's bytes, so a chunk is usable only while those bytes live.
struct TChunk {
  unsigned number = 0;
  unsigned count = 0;
  std::span<const std::uint8_t> data;
};

std::size_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::size_t>(bytes[at]) << 8 | bytes[at + 1];
}

// Markers with no length field (TEM and RST0..RST7); their segment is just the two marker bytes.
bool IsStandalone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// The ICC chunks among the segments before the first scan. A segment that runs past
// the end of the bytes ends the walk, as does anything that is not a marker.
std::vector<TChunk> FindChunks(std::span<const std::uint8_t> bytes) {
  std::vector<TChunk> chunks;
  // Starts past the two-byte start-of-image marker, which the caller has already checked.
  std::size_t at = 2;
  // Collecting one chunk beyond kMaxChunks is enough for the caller to see that there are too
  // many.
  while (at + 2 <= bytes.size() && chunks.size() <= kMaxChunks) {
    if (bytes[at] != kMarkerStart)
      break;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == kMarkerStart) { // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == kStartOfScan || marker == kEndOfImage)
      break;
    if (IsStandalone(marker)) {
      at += 2;
      continue;
    }
    if (at + 4 > bytes.size())
      break;
    const std::size_t length = BigEndian16(bytes, at + 2);
    // The length counts its own two bytes, so the segment ends at at + 2 + length, which must not
    // pass the end; at 2, a length of 16 needs at least 20 bytes.
    if (length < 2 || length > bytes.size() - at - 2)
      break;
    const std::span<const std::uint8_t> data = bytes.subspan(at + 4, length - 2);
    if (marker == kApp2 && data.size() >= kChunkHeader &&
        std::equal(kIccSignature.begin(), kIccSignature.end(), data.begin()))
      chunks.push_back({data[kIccSignature.size()], data[kIccSignature.size() + 1], data.subspan(kChunkHeader)});
    at += 2 + length;
  }
  return chunks;
}

std::string Dropped(const std::string& why) { return "The colour profile of the file was dropped: " + why + "."; }

} // namespace

TImageMetadata ReadJpegIccProfile(std::span<const std::uint8_t> bytes) {
  TImageMetadata result;
  if (bytes.size() < 2 || bytes[0] != kMarkerStart || bytes[1] != kStartOfImage)
    return result;
  const std::vector<TChunk> chunks = FindChunks(bytes);
  if (chunks.empty())
    return result;
  // Taken from the first chunk found; every other chunk is compared with it below.
  const unsigned count = chunks.front().count;
  if (count == 0 || chunks.size() > kMaxChunks) {
    result.profileNote = Dropped("its chunks are not numbered");
    return result;
  }
  // Slot i holds chunk number i + 1; each must be there exactly once.
  std::vector<const TChunk*> ordered(count, nullptr);
  for (const TChunk& chunk : chunks) {
    if (chunk.count != count) {
      result.profileNote = Dropped("its chunks disagree on how many there are");
      return result;
    }
    if (chunk.number == 0 || chunk.number > count) {
      result.profileNote = Dropped("it has a chunk numbered " + std::to_string(chunk.number) + " of " +
                                   std::to_string(count));
      return result;
    }
    if (ordered[chunk.number - 1]) {
      result.profileNote = Dropped("its chunk " + std::to_string(chunk.number) + " appears twice");
      return result;
    }
    ordered[chunk.number - 1] = &chunk;
  }
  std::size_t total = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (!ordered[i]) {
      result.profileNote = Dropped("its chunk " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                   " is missing");
      return result;
    }
    total += ordered[i]->data.size();
  }
  // The declared size is checked against what is really there before anything is
  // allocated for it, so a forged header costs nothing.
  std::array<std::uint8_t, 4> head{};
  // The four-byte size field may straddle chunks, so it is gathered across them in number order.
  std::size_t filled = 0;
  for (const TChunk* chunk : ordered)
    for (std::size_t k = 0; k < chunk->data.size() && filled < head.size(); ++k)
      head[filled++] = chunk->data[k];
  // Chunks holding fewer than four bytes in all are refused here too.
  if (filled < head.size() || *DeclaredIccProfileSize(head) != total) {
    result.profileNote = Dropped("its chunks hold " + std::to_string(total) + " bytes, not the size its header declares");
    return result;
  }
  std::vector<std::uint8_t> profile;
  profile.reserve(total);
  for (const TChunk* chunk : ordered)
    profile.insert(profile.end(), chunk->data.begin(), chunk->data.end());
  if (const auto fault = IccProfileFault(profile)) {
    result.profileNote = Dropped(*fault);
    return result;
  }
  result.iccProfile = std::move(profile);
  return result;
}

bool AddJpegIccProfile(std::vector<std::uint8_t>& jpeg, std::span<const std::uint8_t> profile) {
  if (profile.empty() || jpeg.size() < 2 || jpeg[0] != kMarkerStart || jpeg[1] != kStartOfImage)
    return false;
  // Ceiling division: a 100000-byte profile gives (100000 + 65518) / 65519 = 2 chunks, of 65519
  // and 34481 bytes.
  const std::size_t chunkCount = (profile.size() + kMaxChunkBytes - 1) / kMaxChunkBytes;
  if (chunkCount > kMaxChunks)
    return false;
  std::size_t insertAt = 2;
  // The APP0 segment starts at offset 2 and ends at 4 + length. The bound keeps insertAt inside
  // the file; a bad length falls back to right after the start of image.
  if (jpeg.size() >= 6 && jpeg[2] == kMarkerStart && jpeg[3] == kApp0) {
    const std::size_t length = BigEndian16(jpeg, 4);
    if (length >= 2 && length <= jpeg.size() - 4)
      insertAt = 4 + length;
  }
  std::vector<std::uint8_t> segments;
  // Each chunk adds 4 bytes of marker and length plus its 14-byte header.
  segments.reserve(profile.size() + chunkCount * (4 + kChunkHeader));
  for (std::size_t i = 0; i < chunkCount; ++i) {
    const std::span<const std::uint8_t> data =
        profile.subspan(i * kMaxChunkBytes, std::min(kMaxChunkBytes, profile.size() - i * kMaxChunkBytes));
    const std::size_t length = 2 + kChunkHeader + data.size();
    const std::uint8_t head[] = {kMarkerStart, kApp2, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length & 0xFF)};
    segments.insert(segments.end(), std::begin(head), std::end(head));
    segments.insert(segments.end(), kIccSignature.begin(), kIccSignature.end());
    // Chunk numbers start at 1; i + 1 and chunkCount both fit a byte because chunkCount is at most
    // 255.
    segments.push_back(static_cast<std::uint8_t>(i + 1));
    segments.push_back(static_cast<std::uint8_t>(chunkCount));
    segments.insert(segments.end(), data.begin(), data.end());
  }
  // A single insert shifts the rest of the file only once, however many chunks there are.
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(insertAt), segments.begin(), segments.end());
  return true;
}

} // namespace fq
