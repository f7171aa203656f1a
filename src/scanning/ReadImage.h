// The read loop of one scan: starts the device, reads each frame block by block into an
// image assembler, and ends the scan on the device whichever way it ends.
#pragma once

#include "imaging/Raster.h"

#include <sane/sane.h>

#include <atomic>
#include <functional>
#include <optional>

namespace fq {

// Reads one image from an open device with the settings it has now. Returns nothing when
// the scan was cancelled: cancel was found set before a frame or a block (the scan is
// then cancelled on the device), or the device answered SANE_STATUS_CANCELLED. Throws
// EWIAException when SANE fails ("Failed to start scanning: <reason>", "Failed to get
// scan parameters: <reason>", "Failed to read from the scanner: <reason>"), when the
// device sends more than three frames, or with TImageAssembler's reasons; std::bad_alloc
// when memory runs out.
//
// progress gets, on the calling thread, the share of the image read so far in percent
// (whole, 0..100, never falling) once each frame has started and after each block; a
// frame of unknown height reports -1 instead. Reports may repeat a percentage.
[[nodiscard]] std::optional<TRaster> ReadImage(SANE_Handle handle, const std::atomic<bool>& cancel,
                                               const std::function<void(int percent)>& progress);

} // namespace fq
