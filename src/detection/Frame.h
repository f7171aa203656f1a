// The split record: one photo found on the scan, the rectangle it covers and the
// settings with which it is written out, and the list of all splits of an image.
//
// All geometry is in pixels of the working raster (the full-resolution scan), x to the
// right, y downwards. Angles are degrees; a positive angle turns clockwise on screen.
#pragma once

#include "imaging/Rotations.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fq {

// A point with fractional coordinates, in raster pixels.
struct TFPoint {
  long double X = 0;
  long double Y = 0;

  friend bool operator==(const TFPoint&, const TFPoint&) = default;
};

// An integer point.
struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;

  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// An integer rectangle; which bounds are inclusive is said by each user.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  friend bool operator==(const TRect&, const TRect&) = default;
};

// Both coordinates of an integer point, as fractions.
[[nodiscard]] constexpr TFPoint PointToFPoint(TPoint p) {
  return TFPoint{static_cast<long double>(p.X), static_cast<long double>(p.Y)};
}

// The state of a split's output file name.
enum TFileNameResult : std::uint8_t {
  fnUnknown = 0,         // never checked
  fnAvailable = 1,       // valid, and no file of that name in the output folder
  fnTaken = 2,           // valid, but a file of that name exists in the output folder
  fnInvalid = 3,         // empty or holding a forbidden character, or writing it failed
  fnSaved = 4,           // written to the output folder under this name
  fnSavedSeparately = 5, // written on its own through a save dialog
};

// Values of TFrame::method besides the mask codes 1 to 11 of the analysis.
inline constexpr std::int32_t kMethodManual = 0;           // drawn by hand with the mouse
inline constexpr std::int32_t kMethodClusterBrightness = 98; // cluster fallback on mask_background5
inline constexpr std::int32_t kMethodClusterColor = 99;      // cluster fallback on mask_color

// The four sides of a split or any rectangle on the scan, in this order everywhere: the
// left and right sides along the rectangle's own height, the top and bottom along its
// width.
enum TSide : int { sideLeft = 0, sideTop = 1, sideRight = 2, sideBottom = 3 };

// One split. A value-initialised TFrame (all zero, empty names) is what appending to the
// list gives: added by hand, name state unknown, no turn, no mirror.
//
// Whoever changes centerpt, width, height or rotangle calls UpdateSplitCorners before
// the split is drawn, hit-tested, sampled or saved.
struct TFrame {
  // The photo corners as corner detection found them (only splits made by frame fitting
  // fill them). pts[0]/pts[3] and pts[1]/pts[2] are the diagonals; pts[0]-pts[1] and
  // pts[2]-pts[3] the horizontal edges; pts[0]-pts[2] and pts[1]-pts[3] the vertical ones.
  std::array<TFPoint, 4> pts{};
  // The corners made from centre, size and angle by UpdateSplitCorners: top-left,
  // top-right, bottom-left, bottom-right of the unrotated rectangle, each turned about
  // the centre. The outline runs rotpts[0] -> [1] -> [3] -> [2] -> [0].
  std::array<TFPoint, 4> rotpts{};
  // Axis-parallel box of the unrotated rectangle (Round of centre -/+ half the size);
  // valid only right after the reading-order step, which writes it.
  TRect area{};
  std::int32_t order = 0;     // reading-order rank 1..n after ordering; 0 = not ranked
  TFPoint centerpt{};         // centre
  long double height = 0;     // along the split's own vertical axis
  long double width = 0;      // along the split's own horizontal axis
  long double rotangle = 0;   // skew in degrees, clockwise on screen when positive
  TRotations rotate = rotNone; // quarter turn on output
  bool fliphorz = false;      // mirror top-bottom on output (rows in reverse order)
  bool flipvert = false;      // mirror left-right on output (columns in reverse order)
  std::string filename;       // output file name (UTF-8), no folder, with the format's suffix
  std::string directory;      // folder of the source image when last named, no trailing "/"; informational
  bool changed = false;       // the current picture or name has not been saved yet
  TFileNameResult nameinfo = fnUnknown; // state of filename
  std::int32_t ScanDPI = 0;   // resolution of the image the split belongs to
  std::int32_t method = kMethodManual; // how it came to be: 0 by hand, 1..11 mask code, 98/99 cluster
};

// The splits of the current image, addressed by index. The index of a split changes when
// one before it is removed or the list is put into reading order.
using TSplitList = std::vector<TFrame>;

// Readies a split that detection has just appended: not ranked, no turn, no mirror,
// nothing unsaved yet, ScanDPI := scanDpi and method := method. Its file name, folder and
// name state are left alone: detection names nothing, the splits are named once they
// are in reading order.
void InitDetectedSplit(TFrame& split, std::int32_t method, std::int32_t scanDpi);

// The texts the program shows for the record's values.
[[nodiscard]] const char* RotationText(TRotations rotation);        // "none", "right by 90°", ...
[[nodiscard]] const char* FileNameResultText(TFileNameResult state); // "unknown", "filename available, can save", ...
[[nodiscard]] const char* MethodLabel(std::int32_t method);         // "added manually", "combined", ..., "unknown"

} // namespace fq
