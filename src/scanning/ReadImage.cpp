/*
 * Runs one scan from sane_start to the last frame, feeding each block sane_read returns into a
 * TImageAssembler and reporting progress, and returns the finished raster or nothing when the scan
 * is cancelled. A TScanRun guard calls sane_cancel exactly once however the scan ends, whether by
 * return, cancel or exception.
 */
#include "scanning/ReadImage.h"

#include "scanning/ImageAssembler.h"
#include "scanning/SaneDevice.h"
#include "scanning/WIAException.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fq {

namespace {

// Bytes asked for per sane_read: large enough to keep the calls few, small enough that a
// cancel request is noticed soon.
constexpr SANE_Int kReadBlock = 128 * 1024;

// One scan on the device. SANE wants sane_cancel after the last frame as well as to
// stop early, so it is called whichever way the scan ends.
class TScanRun {
public:
  explicit TScanRun(SANE_Handle handle) : FHandle(handle) {}
  ~TScanRun() { Cancel(); }
  TScanRun(const TScanRun&) = delete;
  TScanRun& operator=(const TScanRun&) = delete;
  // FCancelled keeps the explicit cancel on a user request and the destructor's call from reaching
  // sane_cancel twice.
  void Cancel() noexcept {
    if (!FCancelled) {
      FCancelled = true;
      sane_cancel(FHandle);
    }
  }

private:
  SANE_Handle FHandle;
  bool FCancelled = false;
};

int Percent(int frame, int frames, std::int64_t frameRead, std::int64_t frameBytes) {
  const std::int64_t total = frameBytes * frames;
  // Example: three frames of 1000 bytes with the second half read gives done 1500 of total 3000,
  // so 50; capping frameRead keeps a frame that sends more than announced from counting past its
  // share.
  const std::int64_t done = frameBytes * frame + std::min(frameRead, frameBytes);
  return static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
}

} // namespace

std::optional<TRaster> ReadImage(SANE_Handle handle, const std::atomic<bool>& cancel,
                                 const std::function<void(int percent)>& progress) {
  TScanRun run(handle);
  TImageAssembler image;
  std::vector<SANE_Byte> buffer(static_cast<std::size_t>(kReadBlock));
  for (int frame = 0;; ++frame) {
    // Three frames are the most an image has (red, green, blue); a fourth start means the backend
    // never set last_frame.
    if (frame >= 3)
      throw EWIAException("The scanner sent more frames than one image has.");
    if (cancel.load()) {
      run.Cancel();
      return std::nullopt;
    }
    SANE_Status status = sane_start(handle);
    if (status == SANE_STATUS_CANCELLED)
      return std::nullopt;
    if (status != SANE_STATUS_GOOD)
      throw EWIAException("Failed to start scanning: " + SaneStatusText(status));
    SANE_Parameters params{};
    status = sane_get_parameters(handle, &params);
    if (status != SANE_STATUS_GOOD)
      throw EWIAException("Failed to get scan parameters: " + SaneStatusText(status));
    image.BeginFrame(params);

    const int frames = image.ExpectedFrames();
    // A frame of unknown height (lines -1) has no byte total, so progress is reported as -1.
    const std::int64_t frameBytes =
        params.lines > 0 ? static_cast<std::int64_t>(params.lines) * params.bytes_per_line : -1;
    std::int64_t frameRead = 0;
    progress(frameBytes > 0 ? Percent(frame, frames, 0, frameBytes) : -1);
    for (;;) {
      if (cancel.load()) {
        run.Cancel();
        return std::nullopt;
      }
      SANE_Int length = 0;
      status = sane_read(handle, buffer.data(), kReadBlock, &length);
      if (status == SANE_STATUS_EOF)
        break;
      if (status == SANE_STATUS_CANCELLED)
        return std::nullopt;
      if (status != SANE_STATUS_GOOD)
        throw EWIAException("Failed to read from the scanner: " + SaneStatusText(status));
      // Checked before Feed, so a length outside the buffer never makes it read past what
      // sane_read filled.
      if (length < 0 || length > kReadBlock)
        throw EWIAException("Failed to read from the scanner: the device returned a block of " +
                            std::to_string(length) + " bytes.");
      image.Feed(buffer.data(), static_cast<std::size_t>(length));
      frameRead += length;
      progress(frameBytes > 0 ? Percent(frame, frames, frameRead, frameBytes) : -1);
    }
    image.EndFrame();
    if (params.last_frame)
      break;
  }
  return image.Finish();
}

} // namespace fq
