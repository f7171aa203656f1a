// Decoding and encoding a 600-dpi A4 scan (5100 x 7016 pixels) as JPEG, each beside the
// floor: libjpeg-turbo used bare on the same bytes and pixels in the same run. The
// counter "vs_floor" is our time over the floor's (1.00 = no overhead). Also the other
// output formats on a photo-sized picture.
#include "imaging/FileBytes.h"
#include "imaging/GifCodec.h"
#include "imaging/ImageFile.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/TiffCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

// A 600-dpi A4 scan made from the 300-dpi sample by bilinear doubling, so that it has
// the texture of a real scan rather than of a synthetic pattern.
const fq::TRaster& A4Scan() {
  static const fq::TRaster scan = [] {
    const fq::TRaster small = fq::DecodeJpeg(fq::ReadFileBytes(FOTOQUILL_SAMPLES_DIR "/sample2.jpg"));
    fq::TRaster big(5100, 7016);
    for (int y = 0; y < big.Height(); ++y) {
      const double sy = std::min<double>((y + 0.5) * small.Height() / big.Height() - 0.5, small.Height() - 1.001);
      const int y0 = std::max(0, static_cast<int>(sy));
      const double fy = std::max(0.0, sy - y0);
      for (int x = 0; x < big.Width(); ++x) {
        const double sx = std::min<double>((x + 0.5) * small.Width() / big.Width() - 0.5, small.Width() - 1.001);
        const int x0 = std::max(0, static_cast<int>(sx));
        const double fx = std::max(0.0, sx - x0);
        for (int c = 0; c < 3; ++c) {
          const double top = small.Row(y0)[3 * x0 + c] * (1 - fx) + small.Row(y0)[3 * x0 + 3 + c] * fx;
          const double bottom = small.Row(y0 + 1)[3 * x0 + c] * (1 - fx) + small.Row(y0 + 1)[3 * x0 + 3 + c] * fx;
          big.Row(y)[3 * x + c] = static_cast<std::uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
        }
      }
    }
    return big;
  }();
  return scan;
}

const std::vector<std::uint8_t>& A4ScanJpeg() {
  static const std::vector<std::uint8_t> jpeg = fq::EncodeJpeg(A4Scan(), 90);
  return jpeg;
}

// libjpeg-turbo on its own, into a buffer of the same layout: either one the caller
// already has in memory (the library's work alone), or, given nullptr, one freshly taken
// with new[] as a program using the library bare would.
void BareDecode(const std::vector<std::uint8_t>& jpeg, std::uint8_t* warmPixels) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = (cinfo.output_width * 3 + 3) & ~3u;
  std::unique_ptr<std::uint8_t[]> fresh;
  if (!warmPixels)
    fresh.reset(new std::uint8_t[stride * cinfo.output_height]);
  std::uint8_t* pixels = warmPixels ? warmPixels : fresh.get();
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[4];
    const unsigned count = std::min(4u, cinfo.output_height - cinfo.output_scanline);
    for (unsigned i = 0; i < count; ++i)
      rows[i] = pixels + stride * (cinfo.output_scanline + i);
    jpeg_read_scanlines(&cinfo, rows, count);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(pixels);
}

// libjpeg-turbo on its own: encode the same rows into its memory destination.
void BareEncode(const fq::TRaster& raster, int quality) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(raster.Width());
  cinfo.image_height = static_cast<JDIMENSION>(raster.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[4];
    const unsigned count = std::min(4u, cinfo.image_height - cinfo.next_scanline);
    for (unsigned i = 0; i < count; ++i)
      rows[i] = const_cast<JSAMPROW>(raster.Row(static_cast<int>(cinfo.next_scanline + i)));
    jpeg_write_scanlines(&cinfo, rows, count);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  benchmark::DoNotOptimize(buffer);
  std::free(buffer);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void ReportPaired(benchmark::State& state, double ours, double floor) {
  const double megapixels = 5100.0 * 7016.0 / 1e6;
  state.counters["MPix/s"] = megapixels * static_cast<double>(state.iterations()) / ours;
  state.counters["floor_MPix/s"] = megapixels * static_cast<double>(state.iterations()) / floor;
  state.counters["vs_floor"] = ours / floor;
}

// Two floors: "vs_floor" against the bare library decoding into memory it takes fresh,
// "vs_warm_floor" against the bare library writing into memory already in use (the
// difference to that one is the cost of taking 107 MB from the system).
void BM_DecodeJpegA4(benchmark::State& state) {
  const auto& jpeg = A4ScanJpeg();
  fq::TRaster warm = A4Scan().Clone(); // touched once, before timing
  double ours = 0, floor = 0, warmFloor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    fq::TRaster raster = fq::DecodeJpeg(jpeg);
    benchmark::DoNotOptimize(raster.Row(0));
    auto t1 = Clock::now();
    BareDecode(jpeg, nullptr);
    auto t2 = Clock::now();
    BareDecode(jpeg, warm.Row(0));
    auto t3 = Clock::now();
    ours += Seconds(t1 - t0);
    floor += Seconds(t2 - t1);
    warmFloor += Seconds(t3 - t2);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  ReportPaired(state, ours, floor);
  state.counters["vs_warm_floor"] = ours / warmFloor;
}
BENCHMARK(BM_DecodeJpegA4)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_EncodeJpegA4(benchmark::State& state) {
  const fq::TRaster& scan = A4Scan();
  const int quality = static_cast<int>(state.range(0));
  double ours = 0, floor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::vector<std::uint8_t> jpeg = fq::EncodeJpeg(scan, quality);
    benchmark::DoNotOptimize(jpeg.data());
    auto t1 = Clock::now();
    BareEncode(scan, quality);
    auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    floor += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  ReportPaired(state, ours, floor);
}
BENCHMARK(BM_EncodeJpegA4)->Arg(80)->Arg(95)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// A photo-sized piece of the scan (a 6 x 4.5 inch print at 300 dpi), in every output format.
const fq::TRaster& Photo() {
  static const fq::TRaster photo = [] {
    const fq::TRaster& scan = A4Scan();
    fq::TRaster piece(1800, 1350);
    for (int y = 0; y < piece.Height(); ++y)
      std::copy_n(scan.Row(y + 800) + 3 * 600, 3 * piece.Width(), piece.Row(y));
    return piece;
  }();
  return photo;
}

void BM_EncodePhoto(benchmark::State& state) {
  const auto format = static_cast<fq::TSaveFileFormat>(state.range(0));
  state.SetLabel(fq::SaveFileFormatExtension(format));
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = fq::EncodeImage(Photo(), format, 80);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["MPix/s"] =
      benchmark::Counter(1800.0 * 1350 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EncodePhoto)->DenseRange(fq::sffJPEG, fq::sffGIF)->Unit(benchmark::kMillisecond);

void BM_DecodePhoto(benchmark::State& state) {
  const auto format = static_cast<fq::TSaveFileFormat>(state.range(0));
  state.SetLabel(fq::SaveFileFormatExtension(format));
  const std::vector<std::uint8_t> bytes = fq::EncodeImage(Photo(), format, 80);
  const fq::TImageFileType type = format == fq::sffTIFF  ? fq::TImageFileType::TIF
                                  : format == fq::sffPNG ? fq::TImageFileType::PNG
                                  : format == fq::sffGIF ? fq::TImageFileType::GIF
                                                         : fq::TImageFileType::JPEG;
  for (auto _ : state) {
    fq::TRaster raster = fq::DecodeImage(bytes, type);
    benchmark::DoNotOptimize(raster.Row(0));
  }
  state.counters["MPix/s"] =
      benchmark::Counter(1800.0 * 1350 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodePhoto)->DenseRange(fq::sffJPEG, fq::sffGIF)->Unit(benchmark::kMillisecond);

} // namespace
