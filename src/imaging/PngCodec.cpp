#include "imaging/PngCodec.h"

#include "imaging/DecodedRaster.h"
#include "imaging/ImageErrors.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fq {
namespace {

// libpng reports errors through a callback that must not return. As with libjpeg we
// jump back to the setjmp of the function that called the library (libpng's own
// png_jmpbuf), after keeping the message; only C frames lie between.
struct TPngErrorState {
  char message[256] = {};
};

void PngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct TMemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<TMemoryReader*>(png_get_io_ptr(png));
  if (length > reader->bytes.size() - reader->position)
    png_error(png, "The file ends too early.");
  std::memcpy(out, reader->bytes.data() + reader->position, length);
  reader->position += length;
}

struct TPngReadHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TPngErrorState errors;
  TPngReadHandles() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, PngError, PngWarning);
    if (png)
      info = png_create_info_struct(png);
    if (!png || !info) {
      png_destroy_read_struct(&png, &info, nullptr);
      throw std::bad_alloc();
    }
  }
  ~TPngReadHandles() { png_destroy_read_struct(&png, &info, nullptr); }
  TPngReadHandles(const TPngReadHandles&) = delete;
  TPngReadHandles& operator=(const TPngReadHandles&) = delete;
};

// Composites one row of blue, green, red, alpha over white into blue, green, red.
void CompositeOverWhite(const png_byte* bgra, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    const unsigned a = bgra[3];
    for (int c = 0; c < 3; ++c)
      bgr[c] = static_cast<std::uint8_t>((bgra[c] * a + 255 * (255 - a) + 127) / 255);
  }
}

// Steps that may jump back on error. Whatever has a destructor is owned by the caller, so
// the jump skips only libpng's own frames. Returns false with the message in the handles on failure.
bool RunDecode(TPngReadHandles& h, TMemoryReader& reader, std::int64_t maxPixels, TRaster& raster,
               std::unique_ptr<png_byte[]>& alphaRows) {
  png_structp png = h.png;
  png_infop info = h.info;
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_read_fn(png, &reader, PngRead);
  // Ancillary chunks with bad checksums are not worth refusing a scan for.
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff); // our own limit is checked below
  // libpng takes and clears a buffer of the size a text, profile or similar chunk
  // declares before reading it, so a damaged length costs seconds and gigabytes. We use
  // none of them: they are skipped unread.
  static constexpr png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, (sizeof kUnusedChunks - 1) / 5);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  try {
    raster = NewDecodedRaster(width, height, maxPixels);
  } catch (const EDecodeError& e) {
    std::snprintf(h.errors.message, sizeof h.errors.message, "%s", e.what());
    return false;
  }

  // Every colour type and depth becomes 8-bit blue, green, red (and alpha, if any).
  png_set_expand(png);             // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);           // 16 to 8 bits with rounding
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
  const int w = static_cast<int>(width), hgt = static_cast<int>(height);
  if (alpha) {
    // Interlaced with alpha: the passes refine the whole picture, so it is kept whole.
    const std::size_t rows = passes == 1 ? 1 : height;
    alphaRows = std::make_unique_for_overwrite<png_byte[]>(static_cast<std::size_t>(w) * 4 * rows);
  }

  if (!alpha) {
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < hgt; ++y)
        png_read_row(png, raster.Row(y), nullptr);
  } else if (passes == 1) {
    png_byte* row = alphaRows.get();
    for (int y = 0; y < hgt; ++y) {
      png_read_row(png, row, nullptr);
      CompositeOverWhite(row, raster.Row(y), w);
    }
  } else {
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    png_byte* all = alphaRows.get();
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < hgt; ++y)
        png_read_row(png, all + rowBytes * static_cast<std::size_t>(y), nullptr);
    for (int y = 0; y < hgt; ++y)
      CompositeOverWhite(all + rowBytes * static_cast<std::size_t>(y), raster.Row(y), w);
  }
  png_read_end(png, nullptr);
  return true;
}

} // namespace

TRaster DecodePng(std::span<const std::uint8_t> bytes, std::int64_t maxPixels) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
    throw EDecodeError("Not a PNG file.");
  // Owned out here: the jump-protected part only fills it.
  std::unique_ptr<png_byte[]> alphaRows;
  TPngReadHandles h;
  TMemoryReader reader{bytes, 0};
  TRaster raster;
  if (!RunDecode(h, reader, maxPixels, raster, alphaRows))
    throw EDecodeError(std::string("The PNG file cannot be decoded: ") + h.errors.message);
  return raster;
}

namespace {

// libpng's complaints about a colour profile it would not take, kept for the note.
void PngProfileWarning(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
  if (state->message[0] == 0 && std::strncmp(message, "iCCP", 4) == 0)
    std::snprintf(state->message, sizeof state->message, "%s", message);
}

// The part that may jump back: up to the first image data, where pHYs and iCCP must be.
bool RunReadMetadata(TPngReadHandles& h, TMemoryReader& reader) {
  png_structp png = h.png;
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_read_fn(png, &reader, PngRead);
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  // libpng refuses a profile whose header declares more than this before taking memory
  // for it.
  png_set_chunk_malloc_max(png, kMaxIccProfileBytes);
  static constexpr png_byte kUnusedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, (sizeof kUnusedChunks - 1) / 5);
  png_read_info(png, h.info);
  return true;
}

} // namespace

TImageMetadata ReadPngMetadata(std::span<const std::uint8_t> bytes) {
  TImageMetadata metadata;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
    return metadata;
  TPngReadHandles h;
  png_set_error_fn(h.png, &h.errors, PngError, PngProfileWarning);
  TMemoryReader reader{bytes, 0};
  if (!RunReadMetadata(h, reader))
    return metadata;
  png_uint_32 xPerUnit = 0;
  png_uint_32 yPerUnit = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(h.png, h.info, &xPerUnit, &yPerUnit, &unit) != 0 && unit == PNG_RESOLUTION_METER)
    metadata.dpi = DotsPerInchFromPerMetre(static_cast<double>(std::max(xPerUnit, yPerUnit)));
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(h.png, h.info, &name, &compression, &profile, &length) != 0 && profile) {
    const std::span<const std::uint8_t> found(profile, length);
    if (const auto fault = IccProfileFault(found))
      metadata.profileNote = "The colour profile of the file was dropped: " + *fault + ".";
    else
      metadata.iccProfile.assign(found.begin(), found.end());
  } else if (h.errors.message[0] != 0) {
    metadata.profileNote = std::string("The colour profile of the file was dropped: ") + h.errors.message + ".";
  }
  return metadata;
}

namespace {

struct TPngWriteHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TPngErrorState errors;
  std::vector<std::uint8_t> bytes;
  TPngWriteHandles() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, PngError, PngWarning);
    if (png)
      info = png_create_info_struct(png);
    if (!png || !info) {
      png_destroy_write_struct(&png, &info);
      throw std::bad_alloc();
    }
  }
  ~TPngWriteHandles() { png_destroy_write_struct(&png, &info); }
  TPngWriteHandles(const TPngWriteHandles&) = delete;
  TPngWriteHandles& operator=(const TPngWriteHandles&) = delete;
};

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

bool RunEncode(TPngWriteHandles& h, const TRaster& raster, const TImageMetadata& metadata) {
  png_structp png = h.png;
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_write_fn(png, &h.bytes, PngWrite, PngFlush);
  png_set_IHDR(png, h.info, static_cast<png_uint_32>(raster.Width()), static_cast<png_uint_32>(raster.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (metadata.dpi > 0) {
    const png_uint_32 perMetre = PixelsPerMetreFromDPI(metadata.dpi);
    png_set_pHYs(png, h.info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  if (!metadata.iccProfile.empty() && metadata.iccProfile.size() <= kMaxIccProfileBytes) {
    // A profile libpng finds fault with is left out rather than costing the photo.
    png_set_benign_errors(png, 1);
    png_set_iCCP(png, h.info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, metadata.iccProfile.data(),
                 static_cast<png_uint_32>(metadata.iccProfile.size()));
  }
  png_write_info(png, h.info);
  png_set_bgr(png);
  for (int y = 0; y < raster.Height(); ++y)
    png_write_row(png, raster.Row(y));
  png_write_end(png, nullptr);
  return true;
}

} // namespace

std::vector<std::uint8_t> EncodePng(const TRaster& raster, const TImageMetadata& metadata) {
  if (raster.IsEmpty())
    throw EEncodeError("There is no picture to write as PNG.");
  TPngWriteHandles h;
  if (!RunEncode(h, raster, metadata))
    throw EEncodeError(std::string("The PNG file cannot be written: ") + h.errors.message);
  return std::move(h.bytes);
}

} // namespace fq
