#include "imaging/TiffCodec.h"

#include "imaging/DecodedRaster.h"
#include "imaging/ImageErrors.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace fq {
namespace {

// The name libtiff puts in front of its messages; ours say which file anyway.
constexpr const char* kClientName = "TIFF";

// What libtiff reported while one file was open. Only the first error is kept: later
// ones are usually consequences of it.
class TTiffMessages {
public:
  void AddError(const char* module, const char* format, va_list args) {
    if (!FFirstError.empty())
      return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (module && *module && std::strcmp(module, kClientName) != 0)
      FFirstError = std::string(module) + ": " + text;
    else
      FFirstError = text;
  }

  // The user-readable text of a failure: our own words (without a full stop), then
  // libtiff's when it said any.
  [[nodiscard]] std::string Text(const std::string& what) const {
    return FFirstError.empty() ? what + "." : what + " (" + FFirstError + ").";
  }

private:
  std::string FFirstError;
};

// A few libtiff paths still report through the process-wide handlers, which print to
// stderr by default. While one of our calls runs on this thread, those messages belong
// to it; everyone else's keep going where they went before.
thread_local TTiffMessages* tActiveMessages = nullptr;
TIFFErrorHandler gFormerErrorHandler = nullptr;
TIFFErrorHandler gFormerWarningHandler = nullptr;

void OnProcessTiffError(const char* module, const char* format, va_list args) {
  if (tActiveMessages)
    tActiveMessages->AddError(module, format, args);
  else if (gFormerErrorHandler)
    gFormerErrorHandler(module, format, args);
}

void OnProcessTiffWarning(const char* module, const char* format, va_list args) {
  if (!tActiveMessages && gFormerWarningHandler)
    gFormerWarningHandler(module, format, args);
}

void InstallProcessHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    gFormerErrorHandler = TIFFSetErrorHandler(OnProcessTiffError);
    gFormerWarningHandler = TIFFSetWarningHandler(OnProcessTiffWarning);
  });
}

int OnTiffError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  static_cast<TTiffMessages*>(userData)->AddError(module, format, args);
  return 1; // handled: keep it off the process-wide handlers
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1; // warnings describe what libtiff already worked around
}

// Routes libtiff's messages to one TTiffMessages for the lifetime of the object.
class TMessageScope {
public:
  explicit TMessageScope(TTiffMessages& messages) : FFormer(tActiveMessages) {
    InstallProcessHandlers();
    tActiveMessages = &messages;
  }
  ~TMessageScope() { tActiveMessages = FFormer; }
  TMessageScope(const TMessageScope&) = delete;
  TMessageScope& operator=(const TMessageScope&) = delete;

private:
  TTiffMessages* FFormer;
};

struct TOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TOptionsPtr = std::unique_ptr<TIFFOpenOptions, TOptionsFree>;

struct TTiffClose {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffClose>;

// Per-open options: messages go to `messages`, and no single allocation may exceed
// `maxAlloc` bytes, so that a forged header cannot make libtiff reserve gigabytes.
TOptionsPtr MakeOptions(TTiffMessages& messages, tmsize_t maxAlloc) {
  TOptionsPtr options(TIFFOpenOptionsAlloc());
  if (!options)
    throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, nullptr);
  if (maxAlloc > 0)
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxAlloc);
  return options;
}

// The new position for a seek, or -1 when it would land before the start or overflow.
std::int64_t SeekTarget(std::int64_t position, std::int64_t size, toff_t offset, int whence) {
  const auto delta = static_cast<std::int64_t>(offset); // SEEK_CUR and SEEK_END move backwards too
  std::int64_t base = 0;
  switch (whence) {
  case SEEK_SET:
    if (offset > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max()))
      return -1;
    return delta;
  case SEEK_CUR:
    base = position;
    break;
  case SEEK_END:
    base = size;
    break;
  default:
    return -1;
  }
  if ((delta > 0 && base > std::numeric_limits<std::int64_t>::max() - delta) || base + delta < 0)
    return -1;
  return base + delta;
}

// ---- Reading from memory --------------------------------------------------------------

struct TTiffSource {
  std::span<const std::uint8_t> bytes;
  std::int64_t position = 0;
};

tmsize_t SourceRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto& source = *static_cast<TTiffSource*>(handle);
  const auto total = static_cast<std::int64_t>(source.bytes.size());
  if (size <= 0 || source.position >= total)
    return 0;
  const std::int64_t count = std::min<std::int64_t>(size, total - source.position);
  std::memcpy(buffer, source.bytes.data() + source.position, static_cast<std::size_t>(count));
  source.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t SourceWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SourceSeek(thandle_t handle, toff_t offset, int whence) {
  auto& source = *static_cast<TTiffSource*>(handle);
  const std::int64_t target =
      SeekTarget(source.position, static_cast<std::int64_t>(source.bytes.size()), offset, whence);
  if (target < 0)
    return static_cast<toff_t>(-1);
  source.position = target;
  return static_cast<toff_t>(target);
}

int SourceClose(thandle_t) { return 0; }

toff_t SourceSize(thandle_t handle) { return static_cast<TTiffSource*>(handle)->bytes.size(); }

// Mapping is declined: libtiff then copies what it reads into buffers of its own and
// never gets a writable pointer into the caller's bytes.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// The RGBA reader's state; End frees the maps Begin built.
class TRgbaImage {
public:
  TRgbaImage() = default;
  TRgbaImage(const TRgbaImage&) = delete;
  TRgbaImage& operator=(const TRgbaImage&) = delete;
  ~TRgbaImage() {
    if (FBegun)
      TIFFRGBAImageEnd(&FImage);
  }

  // False with the reason in message when libtiff cannot convert this image.
  bool Begin(TIFF* tif, char message[1024]) {
    // Stop on the first damaged strip: going on would hand back a picture with holes.
    FBegun = TIFFRGBAImageBegin(&FImage, tif, 1, message) != 0;
    return FBegun;
  }
  TIFFRGBAImage& Get() { return FImage; }

private:
  TIFFRGBAImage FImage{};
  bool FBegun = false;
};

// Where stored pixel (column c, row r) of a w x h image goes in the upright picture.
struct TPlacement {
  bool transpose = false; // stored rows become columns
  bool mirrorX = false;   // after transposing, if any
  bool mirrorY = false;
};

TPlacement PlacementFor(std::uint16_t orientation) {
  switch (orientation) {
  case ORIENTATION_TOPRIGHT:
    return {false, true, false};
  case ORIENTATION_BOTRIGHT:
    return {false, true, true};
  case ORIENTATION_BOTLEFT:
    return {false, false, true};
  case ORIENTATION_LEFTTOP:
    return {true, false, false};
  case ORIENTATION_RIGHTTOP:
    return {true, true, false};
  case ORIENTATION_RIGHTBOT:
    return {true, true, true};
  case ORIENTATION_LEFTBOT:
    return {true, false, true};
  default:
    return {};
  }
}

// The RGBA reader hands out premultiplied colour; adding the uncovered part of white is
// the composite over white.
inline void PutOverWhite(std::uint8_t* target, std::uint32_t abgr) {
  const unsigned uncovered = 255u - TIFFGetA(abgr);
  target[0] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(abgr) + uncovered));
  target[1] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(abgr) + uncovered));
  target[2] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(abgr) + uncovered));
}

// Stores one band of stored rows [firstRow, firstRow + rows) into the upright raster.
void PlaceBand(const std::uint32_t* band, std::uint32_t width, std::uint32_t height, std::uint32_t firstRow,
               std::uint32_t rows, const TPlacement& placement, TRaster& raster) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t* source = band + static_cast<std::size_t>(r) * width;
    const std::uint32_t storedRow = firstRow + r;
    if (!placement.transpose) {
      const std::uint32_t y = placement.mirrorY ? height - 1 - storedRow : storedRow;
      std::uint8_t* target = raster.Row(static_cast<int>(y));
      if (!placement.mirrorX) {
        for (std::uint32_t x = 0; x < width; ++x, target += 3)
          PutOverWhite(target, source[x]);
      } else {
        target += 3 * static_cast<std::size_t>(width - 1);
        for (std::uint32_t x = 0; x < width; ++x, target -= 3)
          PutOverWhite(target, source[x]);
      }
    } else {
      // A stored row is an upright column; rare enough that the scattered writes do not
      // matter.
      const std::uint32_t x = placement.mirrorX ? height - 1 - storedRow : storedRow;
      for (std::uint32_t c = 0; c < width; ++c) {
        const std::uint32_t y = placement.mirrorY ? width - 1 - c : c;
        PutOverWhite(raster.Row(static_cast<int>(y)) + 3 * static_cast<std::size_t>(x), source[c]);
      }
    }
  }
}

// Rows fetched per call: whole strips or tile rows, so that no strip is decoded twice,
// and at least 64 rows so that tiny strips do not cost a call each.
std::uint32_t BandRows(TIFF* tif, std::uint32_t height) {
  std::uint32_t unit = 0;
  if (TIFFIsTiled(tif))
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  else
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  unit = std::clamp<std::uint32_t>(unit, 1, height);
  constexpr std::uint32_t kMinBandRows = 64;
  const std::uint64_t rows = unit >= kMinBandRows ? unit : unit * ((kMinBandRows + unit - 1) / unit);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, height));
}

// ---- Writing to memory ----------------------------------------------------------------

struct TTiffSink {
  std::vector<std::uint8_t> bytes;
  std::int64_t position = 0;
};

tmsize_t SinkRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto& sink = *static_cast<TTiffSink*>(handle);
  const auto total = static_cast<std::int64_t>(sink.bytes.size());
  if (size <= 0 || sink.position >= total)
    return 0;
  const std::int64_t count = std::min<std::int64_t>(size, total - sink.position);
  std::memcpy(buffer, sink.bytes.data() + sink.position, static_cast<std::size_t>(count));
  sink.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t SinkWrite(thandle_t handle, void* buffer, tmsize_t size) {
  auto& sink = *static_cast<TTiffSink*>(handle);
  if (size <= 0)
    return 0;
  try {
    const auto end = static_cast<std::size_t>(sink.position) + static_cast<std::size_t>(size);
    if (end > sink.bytes.size())
      sink.bytes.resize(end); // a seek past the end leaves a gap of zeros
    std::memcpy(sink.bytes.data() + sink.position, buffer, static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return -1; // no exception may cross libtiff's C frames
  }
  sink.position += size;
  return size;
}

toff_t SinkSeek(thandle_t handle, toff_t offset, int whence) {
  auto& sink = *static_cast<TTiffSink*>(handle);
  const std::int64_t target = SeekTarget(sink.position, static_cast<std::int64_t>(sink.bytes.size()), offset, whence);
  if (target < 0)
    return static_cast<toff_t>(-1);
  sink.position = target;
  return static_cast<toff_t>(target);
}

int SinkClose(thandle_t) { return 0; }

toff_t SinkSize(thandle_t handle) { return static_cast<TTiffSink*>(handle)->bytes.size(); }

} // namespace

TRaster DecodeTiff(std::span<const std::uint8_t> bytes, std::int64_t maxPixels) {
  TTiffMessages messages;
  TMessageScope scope(messages);

  // libtiff's own buffers (a strip, a tile, a colour map) stay within what a picture of
  // maxPixels could need at 16 bits and four samples; it rejects anything larger before
  // reserving it.
  const std::int64_t pixelBudget = std::clamp<std::int64_t>(maxPixels, 1, kMaxRasterPixels);
  const std::int64_t maxAlloc = std::max<std::int64_t>(pixelBudget, std::int64_t{1} << 20) * 8;
  const TOptionsPtr options = MakeOptions(messages, static_cast<tmsize_t>(maxAlloc));

  TTiffSource source{bytes};
  // "m": no memory mapping (see NoMap).
  const TTiffPtr tif(TIFFClientOpenExt(kClientName, "rm", &source, SourceRead, SourceWrite, SourceSeek, SourceClose,
                                       SourceSize, NoMap, NoUnmap, options.get()));
  if (!tif)
    throw EDecodeError(messages.Text("The file is not a readable TIFF image"));

  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
    throw EDecodeError("The TIFF image stores its samples as signed, floating-point or complex numbers, "
                       "which are not supported.");

  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tif.get(), reason))
    throw EDecodeError(std::string("The TIFF image has an unsupported layout: ") + reason + ".");

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  const TPlacement placement = PlacementFor(orientation);
  TRaster raster =
      placement.transpose ? NewDecodedRaster(height, width, maxPixels) : NewDecodedRaster(width, height, maxPixels);

  TRgbaImage rgba;
  if (!rgba.Begin(tif.get(), reason))
    throw EDecodeError(messages.Text(std::string("The TIFF image cannot be converted: ") + reason));
  TIFFRGBAImage& image = rgba.Get();
  // Rows come back as stored; PlaceBand turns them upright. Asking libtiff to do it
  // would flip each band within itself and could not rotate at all.
  image.req_orientation = image.orientation;

  const std::uint32_t bandRows = BandRows(tif.get(), height);
  const auto band = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(width) * bandRows);
  for (std::uint32_t row = 0; row < height; row += bandRows) {
    const std::uint32_t rows = std::min(bandRows, height - row);
    image.row_offset = static_cast<int>(row);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, band.get(), width, rows))
      throw EDecodeError(messages.Text("The TIFF image is damaged or truncated"));
    PlaceBand(band.get(), width, height, row, rows, placement, raster);
  }
  return raster;
}

TImageMetadata ReadTiffMetadata(std::span<const std::uint8_t> bytes) {
  TImageMetadata metadata;
  TTiffMessages messages;
  TMessageScope scope(messages);
  // Only the first directory is read here; its largest array is the profile.
  const TOptionsPtr options = MakeOptions(messages, static_cast<tmsize_t>(kMaxIccProfileBytes + (1 << 20)));
  TTiffSource source{bytes};
  const TTiffPtr tif(TIFFClientOpenExt(kClientName, "rm", &source, SourceRead, SourceWrite, SourceSeek, SourceClose,
                                       SourceSize, NoMap, NoUnmap, options.get()));
  if (!tif)
    return metadata;

  std::uint16_t unit = RESUNIT_INCH; // the unit when the file names none
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  float x = 0;
  float y = 0;
  const bool hasX = TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x) != 0;
  const bool hasY = TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y) != 0;
  if ((hasX || hasY) && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
    const double perUnit = std::max(hasX ? static_cast<double>(x) : 0.0, hasY ? static_cast<double>(y) : 0.0);
    metadata.dpi = unit == RESUNIT_INCH ? DotsPerInchFromPerInch(perUnit) : DotsPerInchFromPerMetre(perUnit * 100);
  }

  std::uint32_t length = 0;
  void* profile = nullptr;
  if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &length, &profile) != 0 && profile) {
    const std::span<const std::uint8_t> found(static_cast<const std::uint8_t*>(profile), length);
    if (const auto fault = IccProfileFault(found))
      metadata.profileNote = "The colour profile of the file was dropped: " + *fault + ".";
    else
      metadata.iccProfile.assign(found.begin(), found.end());
  }
  return metadata;
}

std::vector<std::uint8_t> EncodeTiff(const TRaster& raster, const TImageMetadata& metadata) {
  if (raster.IsEmpty())
    throw EEncodeError("There is no picture to save as TIFF.");

  TTiffMessages messages;
  TMessageScope scope(messages);
  const TOptionsPtr options = MakeOptions(messages, 0);

  TTiffSink sink;
  TTiffPtr tif(TIFFClientOpenExt(kClientName, "w", &sink, SinkRead, SinkWrite, SinkSeek, SinkClose, SinkSize, NoMap,
                                 NoUnmap, options.get()));
  if (!tif)
    throw EEncodeError(messages.Text("The TIFF file cannot be created"));

  const auto width = static_cast<std::uint32_t>(raster.Width());
  const auto height = static_cast<std::uint32_t>(raster.Height());
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  // Strips of about 256 KB: small enough for any reader's buffer, large enough for Deflate.
  const auto rowsPerStrip = static_cast<std::uint32_t>(std::max<std::size_t>(1, (256 * 1024) / rowBytes));

  TIFF* t = tif.get();
  const bool fieldsSet = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) &&
                         TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) &&
                         TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                         TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                         TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
                         TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
                         TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
                         TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::min(rowsPerStrip, height));
  if (!fieldsSet)
    throw EEncodeError(messages.Text("The TIFF file cannot be set up"));
  if (metadata.dpi > 0 &&
      !(TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<double>(metadata.dpi)) &&
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<double>(metadata.dpi)) &&
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH)))
    throw EEncodeError(messages.Text("The resolution cannot be written into the TIFF file"));
  if (!metadata.iccProfile.empty() &&
      !TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(metadata.iccProfile.size()),
                    metadata.iccProfile.data()))
    throw EEncodeError(messages.Text("The colour profile cannot be written into the TIFF file"));

  // The codec may change the row it is given (the predictor works in place), so each
  // row is converted afresh.
  std::vector<std::uint8_t> row(rowBytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* source = raster.Row(static_cast<int>(y));
    std::uint8_t* target = row.data();
    for (std::uint32_t x = 0; x < width; ++x, source += 3, target += 3) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
    }
    if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
      throw EEncodeError(messages.Text("The picture cannot be written as TIFF"));
  }
  // TIFFClose would write the directory too, but could not say whether that worked.
  if (!TIFFWriteDirectory(t))
    throw EEncodeError(messages.Text("The TIFF file cannot be completed"));
  tif.reset();
  return std::move(sink.bytes);
}

} // namespace fq
