#include "imaging/GifCodec.h"

#include "imaging/DecodedRaster.h"
#include "imaging/ImageErrors.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace fq {
namespace {

// giflib's sides are 16-bit.
constexpr int kMaxGifSide = 65535;

std::string GifText(int errorCode) {
  const char* text = GifErrorString(errorCode);
  return text ? text : "unknown giflib error " + std::to_string(errorCode);
}

// ---- Reading --------------------------------------------------------------------------

struct TGifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

int SourceRead(GifFileType* gif, GifByteType* buffer, int size) {
  auto& source = *static_cast<TGifSource*>(gif->UserData);
  if (size <= 0)
    return 0;
  // A short count is how giflib learns that the file ends too early.
  const std::size_t count = std::min(static_cast<std::size_t>(size), source.bytes.size() - source.position);
  if (count == 0)
    return 0; // an empty span may have no data pointer at all
  std::memcpy(buffer, source.bytes.data() + source.position, count);
  source.position += count;
  return static_cast<int>(count);
}

struct TDecoderClose {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using TDecoderPtr = std::unique_ptr<GifFileType, TDecoderClose>;

[[noreturn]] void ThrowDecode(const GifFileType* gif, const std::string& what) {
  throw EDecodeError("The GIF file cannot be read: " + what + " (" + GifText(gif->Error) + ").");
}

// Reads records up to the first image descriptor and returns the transparent colour
// index that applies to it (NO_TRANSPARENT_COLOR when none).
int SkipToFirstImage(GifFileType* gif) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR)
      ThrowDecode(gif, "damaged record");
    switch (type) {
    case IMAGE_DESC_RECORD_TYPE:
      return transparent;
    case EXTENSION_RECORD_TYPE: {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        ThrowDecode(gif, "damaged extension");
      if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        // block[0] is the sub-block's length; a malformed control block is ignored
        // rather than rejected, as other readers do.
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
          transparent = control.TransparentColor;
      }
      while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
          ThrowDecode(gif, "damaged extension");
      break;
    }
    case TERMINATE_RECORD_TYPE:
      throw EDecodeError("The GIF file contains no image.");
    default:
      ThrowDecode(gif, "unknown record");
    }
  }
}

// ---- Writing --------------------------------------------------------------------------

int SinkWrite(GifFileType* gif, const GifByteType* data, int size) {
  auto& bytes = *static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  if (size <= 0)
    return 0;
  try {
    bytes.insert(bytes.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return 0; // no exception may cross giflib's C frames; a short write is its error
  }
  return size;
}

struct TEncoderClose {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    EGifCloseFile(gif, &ignored);
  }
};
using TEncoderPtr = std::unique_ptr<GifFileType, TEncoderClose>;

struct TColorMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using TColorMapPtr = std::unique_ptr<ColorMapObject, TColorMapFree>;

struct TLiqAttrFree {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct TLiqImageFree {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct TLiqResultFree {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

struct TPalette {
  std::array<GifColorType, 256> colors{};
  int count = 0;
};

inline std::uint32_t PixelKey(const std::uint8_t* pixel) {
  return static_cast<std::uint32_t>(pixel[0]) | static_cast<std::uint32_t>(pixel[1]) << 8 |
         static_cast<std::uint32_t>(pixel[2]) << 16;
}

// The distinct colours of a picture while there are at most 256 of them: an open
// addressed table four times that size keeps the probes short.
class TExactPalette {
public:
  TExactPalette() { FKeys.fill(kEmpty); }

  // The palette index of a colour, adding it when new; -1 once a 257th colour turns up.
  int IndexOf(std::uint32_t key) {
    std::size_t slot = (key * 2654435761u) >> (32 - kBits);
    while (FKeys[slot] != kEmpty) {
      if (FKeys[slot] == key)
        return FIndex[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    if (FPalette.count == 256)
      return -1;
    FKeys[slot] = key;
    FIndex[slot] = static_cast<std::uint8_t>(FPalette.count);
    FPalette.colors[static_cast<std::size_t>(FPalette.count)] = {
        static_cast<GifByteType>(key >> 16), static_cast<GifByteType>(key >> 8), static_cast<GifByteType>(key)};
    return FPalette.count++;
  }

  // Collects every colour of the raster; false when there are more than 256.
  bool Collect(const TRaster& raster) {
    std::uint32_t lastKey = kEmpty;
    for (int y = 0; y < raster.Height(); ++y) {
      const std::uint8_t* pixel = raster.Row(y);
      for (int x = 0; x < raster.Width(); ++x, pixel += 3) {
        const std::uint32_t key = PixelKey(pixel);
        if (key == lastKey)
          continue; // runs of one colour are the common case in scans of photos' borders
        lastKey = key;
        if (IndexOf(key) < 0)
          return false;
      }
    }
    return true;
  }

  [[nodiscard]] const TPalette& Palette() const { return FPalette; }

private:
  static constexpr int kBits = 10;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu; // no 24-bit key has the top byte set
  std::array<std::uint32_t, kSlots> FKeys{};
  std::array<std::uint8_t, kSlots> FIndex{};
  TPalette FPalette;
};

// libimagequant asks for rows as RGBA; converting each row on demand spares a copy of
// the whole picture at four bytes a pixel.
void LiqRowCallback(liq_color rowOut[], int row, int width, void* userInfo) {
  const auto& raster = *static_cast<const TRaster*>(userInfo);
  const std::uint8_t* pixel = raster.Row(row);
  for (int x = 0; x < width; ++x, pixel += 3)
    rowOut[x] = liq_color{pixel[2], pixel[1], pixel[0], 255};
}

// A palette of at most 256 colours for a many-coloured picture, and each pixel's index
// (Width() x Height() bytes, rows top to bottom), dithered.
std::vector<GifPixelType> Quantize(const TRaster& raster, TPalette& palette) {
  const std::unique_ptr<liq_attr, TLiqAttrFree> attr(liq_attr_create());
  if (!attr)
    throw EEncodeError("The colour reduction for GIF cannot start.");
  // The callback only reads the raster; libimagequant wants a non-const pointer.
  const std::unique_ptr<liq_image, TLiqImageFree> image(liq_image_create_custom(
      attr.get(), LiqRowCallback, const_cast<TRaster*>(&raster), raster.Width(), raster.Height(), 0.0));
  if (!image)
    throw EEncodeError("The picture is too large for the colour reduction of GIF.");
  liq_result* rawResult = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &rawResult) != LIQ_OK || !rawResult)
    throw EEncodeError("The colours of the picture cannot be reduced for GIF.");
  const std::unique_ptr<liq_result, TLiqResultFree> result(rawResult);
  liq_set_dithering_level(result.get(), 1.0f);

  std::vector<GifPixelType> indices(static_cast<std::size_t>(raster.Width()) *
                                    static_cast<std::size_t>(raster.Height()));
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
    throw EEncodeError("The colours of the picture cannot be reduced for GIF.");
  // Read after remapping: libimagequant may refine the palette while it remaps.
  const liq_palette* quantized = liq_get_palette(result.get());
  palette.count = static_cast<int>(std::min<unsigned>(quantized->count, 256));
  for (int i = 0; i < palette.count; ++i) {
    const liq_color& c = quantized->entries[i];
    palette.colors[static_cast<std::size_t>(i)] = {c.r, c.g, c.b};
  }
  return indices;
}

} // namespace

TRaster DecodeGif(std::span<const std::uint8_t> bytes, std::int64_t maxPixels) {
  TGifSource source{bytes};
  int openError = 0;
  const TDecoderPtr gif(DGifOpen(&source, SourceRead, &openError));
  if (!gif)
    throw EDecodeError("The file is not a readable GIF image (" + GifText(openError) + ").");

  const int transparent = SkipToFirstImage(gif.get());
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
    ThrowDecode(gif.get(), "damaged image descriptor");

  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0)
    throw EDecodeError("The GIF file cannot be read: the image has an impossible position or size.");
  const std::int64_t canvasWidth = std::max<std::int64_t>(gif->SWidth, std::int64_t{frame.Left} + frame.Width);
  const std::int64_t canvasHeight = std::max<std::int64_t>(gif->SHeight, std::int64_t{frame.Top} + frame.Height);
  TRaster raster = NewDecodedRaster(canvasWidth, canvasHeight, maxPixels);
  raster.Fill(255, 255, 255);

  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || !map->Colors)
    throw EDecodeError("The GIF file cannot be read: the image has no colour table.");
  // Indices past the table are black; the transparent one stays white like the canvas.
  std::array<std::array<std::uint8_t, 3>, 256> colours{};
  const int mapCount = std::clamp(map->ColorCount, 0, 256);
  for (int i = 0; i < mapCount; ++i) {
    const GifColorType& c = map->Colors[i];
    colours[static_cast<std::size_t>(i)] = {c.Blue, c.Green, c.Red};
  }
  if (transparent >= 0 && transparent < 256)
    colours[static_cast<std::size_t>(transparent)] = {255, 255, 255};

  if (frame.Width == 0 || frame.Height == 0)
    return raster;
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  auto decodeRow = [&](int y) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
      ThrowDecode(gif.get(), "damaged or truncated image data");
    std::uint8_t* target = raster.Row(frame.Top + y) + 3 * static_cast<std::size_t>(frame.Left);
    for (int x = 0; x < frame.Width; ++x, target += 3)
      std::memcpy(target, colours[line[static_cast<std::size_t>(x)]].data(), 3);
  };
  if (frame.Interlace) {
    // The four passes of an interlaced GIF: every 8th row from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < frame.Height; y += kStep[pass])
        decodeRow(y);
  } else {
    for (int y = 0; y < frame.Height; ++y)
      decodeRow(y);
  }
  return raster;
}

std::vector<std::uint8_t> EncodeGif(const TRaster& raster) {
  if (raster.IsEmpty())
    throw EEncodeError("There is no picture to save as GIF.");
  if (raster.Width() > kMaxGifSide || raster.Height() > kMaxGifSide)
    throw EEncodeError("The picture is too large for a GIF file: " + std::to_string(raster.Width()) + " x " +
                       std::to_string(raster.Height()) + " pixels, at most " + std::to_string(kMaxGifSide) +
                       " on a side.");

  auto exact = std::make_unique<TExactPalette>();
  const bool isExact = exact->Collect(raster);
  TPalette palette;
  std::vector<GifPixelType> indices; // only for the reduced palette
  if (isExact)
    palette = exact->Palette();
  else
    indices = Quantize(raster, palette);

  // GIF tables hold a power of two entries; the unused tail stays black.
  const int bits = GifBitSize(std::max(palette.count, 2));
  const TColorMapPtr map(GifMakeMapObject(1 << bits, palette.colors.data()));
  if (!map)
    throw std::bad_alloc();

  std::vector<std::uint8_t> bytes;
  int error = 0;
  TEncoderPtr gif(EGifOpen(&bytes, SinkWrite, &error));
  if (!gif)
    throw EEncodeError("The GIF file cannot be created (" + GifText(error) + ").");
  EGifSetGifVersion(gif.get(), true);
  const int width = raster.Width();
  const int height = raster.Height();
  auto fail = [&](const char* what) {
    throw EEncodeError(std::string("The picture cannot be written as GIF: ") + what + " (" + GifText(gif->Error) +
                       ").");
  };
  if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_ERROR)
    fail("screen descriptor");
  if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR)
    fail("image descriptor");

  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    GifPixelType* row = line.data();
    if (isExact) {
      const std::uint8_t* pixel = raster.Row(y);
      std::uint32_t lastKey = 0xFFFFFFFFu;
      GifPixelType lastIndex = 0;
      for (int x = 0; x < width; ++x, pixel += 3) {
        const std::uint32_t key = PixelKey(pixel);
        if (key != lastKey) {
          lastKey = key;
          lastIndex = static_cast<GifPixelType>(exact->IndexOf(key)); // every colour is already known
        }
        row[x] = lastIndex;
      }
    } else {
      // EGifPutLine masks the row in place; the indices are below the table size, so
      // that changes nothing.
      row = indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    if (EGifPutLine(gif.get(), row, width) == GIF_ERROR)
      fail("image data");
  }

  // EGifCloseFile writes the trailer and frees the handle whether or not it succeeds.
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR)
    throw EEncodeError("The GIF file cannot be completed (" + GifText(error) + ").");
  return bytes;
}

} // namespace fq
