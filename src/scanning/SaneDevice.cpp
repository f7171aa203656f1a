/*
 * Counts users of libsane under one mutex: the count rising from 0 calls sane_init, and falling
 * back to 0 calls sane_exit. TSaneDevice holds a handle from sane_open and closes it when
 * destroyed.
 */
#include "scanning/SaneDevice.h"

#include <mutex>

namespace fq {

namespace {

std::mutex& SaneMutex() {
  static std::mutex mutex;
  return mutex;
}
int gSaneUsers = 0; // guarded by SaneMutex()

} // namespace

std::string SaneStatusText(SANE_Status status) {
  const char* text = sane_strstatus(status);
  return text ? std::string(text) : "SANE status " + std::to_string(static_cast<int>(status));
}

TSaneLibraryUse::TSaneLibraryUse() {
  const std::lock_guard<std::mutex> lock(SaneMutex());
  if (gSaneUsers == 0) {
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    // On failure the count stays 0 and no destructor runs for this use, so the next use tries
    // sane_init again.
    if (status != SANE_STATUS_GOOD)
      throw ESaneError("SANE could not be started: " + SaneStatusText(status));
  }
  ++gSaneUsers;
}

TSaneLibraryUse::~TSaneLibraryUse() {
  const std::lock_guard<std::mutex> lock(SaneMutex());
  if (--gSaneUsers == 0)
    sane_exit();
}

TSaneDevice::TSaneDevice(const std::string& saneName) {
  const SANE_Status status = sane_open(saneName.c_str(), &FHandle);
  if (status != SANE_STATUS_GOOD) {
    // FLibrary is still destroyed as this throws, so this use of the library ends too.
    FHandle = nullptr;
    throw ESaneError(SaneStatusText(status));
  }
}

TSaneDevice::~TSaneDevice() {
  if (FHandle)
    sane_close(FHandle);
}

} // namespace fq
