// The image of one scan, put together from the frames SANE sends: one grey or RGB frame,
// or a red, a green and a blue frame one after another (three-pass scanners). Samples of
// 1, 8 or 16 bits become the 24-bit B,G,R pixels of a TRaster, line by line as the bytes
// come.
//
// How samples become pixels:
// - 8 bits: as they are. 16 bits (in the host's byte order, as SANE sends them): the
//   nearest 8-bit value to v * 255 / 65535 (which is never halfway between two).
// - 1 bit in a grey frame is line art: a set bit is black, a clear bit white. In a
//   single-colour frame a set bit is that channel at full intensity.
// - Bits are taken from the most significant one of each byte; bytes of a line past the
//   pixels (padding) are ignored.
#pragma once

#include "imaging/Raster.h"

#include <sane/sane.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fq {

// Decodes width pixels of one line of a frame of this format and depth into dst (3 bytes
// a pixel, B,G,R). A grey or RGB frame writes all three channels; a red, green or blue
// frame writes its own channel only. params must have passed TImageAssembler's checks.
void DecodeSaneLine(const SANE_Parameters& params, const SANE_Byte* src, std::uint8_t* dst, int width);

class TImageAssembler {
public:
  // Checks a frame's description against what can be read and against the frames before
  // it, and makes room for it. Throws EWIAException:
  // - "Unknown image format <n> when reading from memory stream" (not grey, RGB, red,
  //   green or blue);
  // - "The scanner sends <n> bits per sample, which this program cannot read." (not 1,
  //   8 or 16) and "The scanner sends colour at 1 bit per sample, which this program
  //   cannot read." (RGB at 1 bit: backends do not agree on how it is packed);
  // - "The scanner sent no image data." (no pixels per line, or 0 or fewer than -1 lines);
  // - "The scanner describes its lines inconsistently (<b> bytes for <p> pixels)." (too
  //   few bytes a line for its pixels, or more than 256 MiB);
  // - "The scanner sent an image in frames this program cannot put together." (a second
  //   frame after a grey or RGB one, or one that is not a single colour);
  // - "The colour frames of the scanned image differ in size." (another width, or
  //   another height than the first frame's announced or received one);
  // - "The scanned image is too large to hold in memory." (over kMaxRasterPixels).
  // lines -1 means the height is not known before the end; the raster grows as lines come.
  void BeginFrame(const SANE_Parameters& params);

  // The next bytes of the frame, in any pieces. A line is decoded once it is complete;
  // lines beyond the frame's announced height, or beyond the first frame's height in
  // later frames of an image of unknown height, are dropped. Throws EWIAException "The
  // scanned image is too large to hold in memory." when a frame of unknown height
  // outgrows kMaxRasterPixels.
  void Feed(const SANE_Byte* data, std::size_t size);

  // The frame has ended; a partly received last line is dropped.
  void EndFrame();

  // 3 for an image in single-colour frames, else 1; known after the first BeginFrame.
  [[nodiscard]] int ExpectedFrames() const { return FSeparate ? 3 : 1; }

  // The image, as high as the frame with the fewest lines. Throws EWIAException "The
  // scanner did not send all three colours of the image." or "The scanner sent no image
  // data." (no complete line). The assembler is spent afterwards.
  [[nodiscard]] TRaster Finish();

private:
  void EmitLine();
  void Grow();
  [[nodiscard]] TRaster CopyRows(const TRaster& source, int copy, int height) const;

  SANE_Parameters FParams{};
  bool FSeparate = false;
  int FWidth = 0;
  int FRowLimit = -1; // rows kept per frame; -1 while the first frame's height is open
  int FRow = 0;
  int FFrames = 0;
  int FMinRows = INT_MAX;
  unsigned FChannels = 0; // bit 0 blue, 1 green, 2 red
  TRaster FRaster;
  std::vector<SANE_Byte> FLine;
  std::size_t FLineFill = 0;
};

} // namespace fq
