/*
 * Readies a split that detection has just appended and gives the fixed display texts for its turn,
 * its file-name state and how it was made. Each text is a string literal, so the returned pointer
 * stays valid for the whole run and must not be freed.
 */
#include "detection/Frame.h"

namespace fq {

void InitDetectedSplit(TFrame& split, std::int32_t method, std::int32_t scanDpi) {
  split.order = 0;
  split.rotate = rotNone;
  split.fliphorz = false;
  split.flipvert = false;
  // The preview marks it unsaved as soon as it extracts it.
  split.changed = false;
  split.ScanDPI = scanDpi;
  split.method = method;
}

const char* RotationText(TRotations rotation) {
  switch (rotation) {
  case rotRight:
    return "right by 90°";
  case rotLeft:
    return "left by 90°";
  case rot180:
    return "by 180°";
  case rotNone:
    break;
  }
  // A number outside the four turns is extracted without a turn, so it reads as none.
  return "none";
}

const char* FileNameResultText(TFileNameResult state) {
  switch (state) {
  case fnAvailable:
    return "filename available, can save";
  case fnTaken:
    return "filename already taken!";
  case fnInvalid:
    return "filename invalid, change it!";
  case fnSaved:
    return "image saved to disc";
  case fnSavedSeparately:
    return "image saved to disc individually";
  // An unknown state and any number outside the enum both fall through to the same text.
  case fnUnknown:
    break;
  }
  return "unknown";
}

const char* MethodLabel(std::int32_t method) {
  switch (method) {
  case kMethodManual:
    return "added manually";
  case 1:
    return "background (bri gray)";
  case 2:
    return "background2 (col)";
  case 3:
    return "background3 (bri)";
  case 4:
    return "combined";
  case 5:
    return "background5 (bri2)";
  case 6:
    return "super 2 (ranged)";
  case 7:
    return "super 3 (ranged)";
  case 8:
    return "super 4 (ranged)";
  case 9:
    return "saturation";
  case 10:
    return "saturation inverse";
  case 11:
    return "top colors only";
  case kMethodClusterBrightness:
    return "cluster bri";
  case kMethodClusterColor:
    return "cluster col";
  // Codes 12 to 97, negative codes and codes above 99 have no label of their own.
  default:
    return "unknown";
  }
}

} // namespace fq
