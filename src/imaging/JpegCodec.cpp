#include "imaging/JpegCodec.h"

#include "imaging/DecodedRaster.h"
#include "imaging/ImageErrors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <utility>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

namespace fq {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return. We jump back to
// the setjmp in the function that called into the library: only C frames lie between, so
// no C++ destructor is skipped. The message is formatted before the jump.
struct TJpegErrorManager {
  jpeg_error_mgr pub{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings about damaged data are mostly survivable (the library fills what it cannot
// decode), but a file that ends before its picture is complete is an error for us: the
// user would otherwise split a half-grey scan without noticing.
void JpegEmitMessage(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
    cinfo->err->error_exit(cinfo);
}

void JpegOutputMessage(j_common_ptr) {}

// Progressive files can declare thousands of scans, each a full pass over the picture;
// a real file has at most a few dozen.
constexpr int kMaxProgressiveScans = 1000;

void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxProgressiveScans) {
      auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
      std::snprintf(err->message, sizeof err->message, "Too many progressive scans (more than %d).",
                    kMaxProgressiveScans);
      std::longjmp(err->jump, 1);
    }
  }
}

void InstallErrorManager(TJpegErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.emit_message = JpegEmitMessage;
  err.pub.output_message = JpegOutputMessage;
}

struct TDecompressor {
  jpeg_decompress_struct cinfo{};
  TJpegErrorManager err;
  jpeg_progress_mgr progress{};
  TDecompressor() {
    InstallErrorManager(err);
    cinfo.err = &err.pub;
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
  }
  ~TDecompressor() { jpeg_destroy_decompress(&cinfo); }
  TDecompressor(const TDecompressor&) = delete;
  TDecompressor& operator=(const TDecompressor&) = delete;
};

// The encoder writes into a vector we own, so that nothing leaks or dangles when the
// library gives up half-way.
struct TVectorDestination {
  jpeg_destination_mgr pub{};
  std::vector<std::uint8_t> bytes;
  std::size_t written = 0;
};

void GrowDestination(TVectorDestination& dest) {
  dest.bytes.resize(std::max<std::size_t>(dest.bytes.size() * 2, 1 << 16));
  dest.pub.next_output_byte = dest.bytes.data() + dest.written;
  dest.pub.free_in_buffer = dest.bytes.size() - dest.written;
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TVectorDestination*>(cinfo->dest);
  dest->written = 0;
  // A photo at the usual qualities takes well under a byte per pixel; starting near that
  // size spares most of the copies of doubling from small.
  const std::size_t pixels = std::size_t{cinfo->image_width} * cinfo->image_height;
  dest->bytes.resize(std::max<std::size_t>(pixels / 4, 1 << 16));
  dest->pub.next_output_byte = dest->bytes.data();
  dest->pub.free_in_buffer = dest->bytes.size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // Called when the whole buffer is full (free_in_buffer is 0).
  auto* dest = reinterpret_cast<TVectorDestination*>(cinfo->dest);
  dest->written = dest->bytes.size();
  GrowDestination(*dest);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<TVectorDestination*>(cinfo->dest);
  dest->bytes.resize(dest->bytes.size() - dest->pub.free_in_buffer);
}

struct TCompressor {
  jpeg_compress_struct cinfo{};
  TJpegErrorManager err;
  TVectorDestination dest;
  TCompressor() {
    InstallErrorManager(err);
    cinfo.err = &err.pub;
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    cinfo.dest = &dest.pub;
  }
  ~TCompressor() { jpeg_destroy_compress(&cinfo); }
  TCompressor(const TCompressor&) = delete;
  TCompressor& operator=(const TCompressor&) = delete;
};

// Adobe CMYK files store the inks inverted; the conversion below takes them as stored
// (inverted: 255 means no ink), the usual reading of such files.
void CmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgr[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
    bgr[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    bgr[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
  }
}

// The decoding steps that may jump back on error. Kept apart from anything with a
// destructor; returns false with the message in dec.err.message on failure.
bool RunDecode(TDecompressor& dec, std::span<const std::uint8_t> bytes, std::int64_t maxPixels, TRaster& raster) {
  jpeg_decompress_struct& cinfo = dec.cinfo;
  if (setjmp(dec.err.jump))
    return false;
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&cinfo);
  try {
    raster = NewDecodedRaster(cinfo.output_width, cinfo.output_height, maxPixels);
  } catch (const EDecodeError& e) {
    std::snprintf(dec.err.message, sizeof dec.err.message, "%s", e.what());
    return false;
  }
  JSAMPLE* cmykRow = nullptr;
  if (cmyk)
    cmykRow = static_cast<JSAMPLE*>((*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                               cinfo.output_width * 4, 1)[0]);
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    if (cmyk) {
      JSAMPROW row = cmykRow;
      jpeg_read_scanlines(&cinfo, &row, 1);
      CmykRowToBgr(cmykRow, raster.Row(y), raster.Width(), cinfo.saw_Adobe_marker);
    } else {
      // Several rows per call lets the library's merged upsampling work in pairs.
      JSAMPROW rows[4];
      const int count = std::min<int>(4, static_cast<int>(cinfo.output_height) - y);
      for (int i = 0; i < count; ++i)
        rows[i] = raster.Row(y + i);
      jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

} // namespace

TRaster DecodeJpeg(std::span<const std::uint8_t> bytes, std::int64_t maxPixels) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
    throw EDecodeError("Not a JPEG file.");
  TDecompressor dec;
  TRaster raster;
  if (!RunDecode(dec, bytes, maxPixels, raster))
    throw EDecodeError(std::string("The JPEG file cannot be decoded: ") + dec.err.message);
  return raster;
}

namespace {

bool RunEncode(TCompressor& enc, const TRaster& raster, int quality) {
  jpeg_compress_struct& cinfo = enc.cinfo;
  if (setjmp(enc.err.jump))
    return false;
  cinfo.image_width = static_cast<JDIMENSION>(raster.Width());
  cinfo.image_height = static_cast<JDIMENSION>(raster.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo); // writes a JFIF APP0 segment: unit 0, density 1 x 1
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[4];
    const int y = static_cast<int>(cinfo.next_scanline);
    const int count = std::min(4, raster.Height() - y);
    for (int i = 0; i < count; ++i)
      rows[i] = const_cast<JSAMPROW>(raster.Row(y + i)); // libjpeg only reads them
    jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

} // namespace

std::vector<std::uint8_t> EncodeJpeg(const TRaster& raster, int quality) {
  if (raster.IsEmpty())
    throw EEncodeError("There is no picture to write as JPEG.");
  if (raster.Width() > JPEG_MAX_DIMENSION || raster.Height() > JPEG_MAX_DIMENSION)
    throw EEncodeError("A JPEG file cannot hold a picture over " + std::to_string(JPEG_MAX_DIMENSION) +
                       " pixels on a side.");
  TCompressor enc;
  if (!RunEncode(enc, raster, std::clamp(quality, 1, 100)))
    throw EEncodeError(std::string("The JPEG file cannot be written: ") + enc.err.message);
  return std::move(enc.dest.bytes);
}

} // namespace fq
