/*
 * Draws a developer's picture of one refinement run and writes two text tables beside it.
 * WriteDebugPictures shrinks the scan into a TCanvas by averaging blocks of pixels, then paints in
 * a fixed order: seams, fitted splits, rule changes, refined splits. Because of that order, later
 * layers cover earlier ones where they cross, and the refined green outlines end on top. Callers
 * give coordinates in raster pixels, and each drawing method divides them by the canvas factor
 * itself. Each table is built in the loop that draws its items, so the numbers in the picture
 * match the table lines.
 */
#include "DebugPictures.h"

#include "detection/SplitOverlap.h"
#include "imaging/AtomicFile.h"
#include "imaging/PngCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>

namespace fq {

namespace {

struct TColourRgb {
  std::uint8_t r, g, b;
};

// A reduced copy of the scan, with factor raster pixels to one picture pixel per side, that
// accepts drawing in raster coordinates.
class TCanvas {
public:
  TCanvas(const TRaster& raster, int factor) : FFactor(factor), FImage(std::max(1, raster.Width() / factor), std::max(1, raster.Height() / factor)) {
    // Each pixel the mean of its factor x factor block, so thin lines of the scan stay seen.
    for (int y = 0; y < FImage.Height(); ++y) {
      std::uint8_t* out = FImage.Row(y);
      for (int x = 0; x < FImage.Width(); ++x) {
        std::array<unsigned, 3> sum{};
        for (int dy = 0; dy < factor; ++dy) {
          // Input pixels are three bytes each. The integer division in the picture size drops the
          // remainder at the right and bottom: a width of 5001 at factor 4 gives 1250 pixels, and
          // the last column is never read.
          const std::uint8_t* in = raster.Row(y * factor + dy) + static_cast<std::size_t>(x) * factor * 3;
          for (int dx = 0; dx < factor; ++dx)
            for (std::size_t c = 0; c < 3; ++c)
              sum[c] += in[dx * 3 + static_cast<int>(c)];
        }
        for (std::size_t c = 0; c < 3; ++c)
          out[x * 3 + static_cast<int>(c)] = static_cast<std::uint8_t>(sum[c] / static_cast<unsigned>(factor * factor));
      }
    }
  }

  // A line between two points in raster pixels, `thick` pixels of the picture wide.
  void Line(double x0, double y0, double x1, double y1, TColourRgb colour, int thick) {
    // Dividing here makes the step count below a count of picture pixels, not raster pixels.
    x0 /= FFactor;
    y0 /= FFactor;
    x1 /= FFactor;
    y1 /= FFactor;
    // Enough samples that each one moves at most one picture pixel. From (0, 0) to (10, 3), steps
    // is 11 and i runs 0 to 11, so the line has no gaps.
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
      const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
      // A square brush around each sample: thick 1 covers offset 0 only, thick 3 covers -1 to 1,
      // and thick 2 covers -1 to 0.
      for (int dy = -(thick / 2); dy <= (thick - 1) / 2; ++dy)
        for (int dx = -(thick / 2); dx <= (thick - 1) / 2; ++dx)
          Dot(x + dx, y + dy, colour);
    }
  }

  void Outline(const TFrame& split, TColourRgb colour, int thick) {
    const std::array<TFPoint, 4> corners = SplitOutline(split);
    for (std::size_t i = 0; i < 4; ++i) {
      const TFPoint& a = corners[i];
      // The index wraps to 0, so the fourth edge closes the outline back to the first corner.
      const TFPoint& b = corners[(i + 1) % 4];
      Line(static_cast<double>(a.X), static_cast<double>(a.Y), static_cast<double>(b.X), static_cast<double>(b.Y),
           colour, thick);
    }
  }

  // A number in a 3 x 5 pixel font, scaled by 2, its top left corner at a point in raster
  // pixels.
  void Number(int value, double x, double y, TColourRgb colour) {
    static constexpr std::array<const char*, 10> kDigits{
        "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
        "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111"};
    const std::string text = std::to_string(value);
    // Only the position is scaled; the digits stay 6 x 10 picture pixels at any factor.
    int left = static_cast<int>(x / FFactor);
    const int top = static_cast<int>(y / FFactor);
    for (const char digit : text) {
      const char* glyph = kDigits[static_cast<std::size_t>(digit - '0')];
      // Each glyph is read row by row, three characters per row, and each '1' becomes a 2 x 2
      // block of dots.
      for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 3; ++column)
          if (glyph[row * 3 + column] == '1')
            for (int d = 0; d < 4; ++d)
              Dot(left + column * 2 + d % 2, top + row * 2 + d / 2, colour);
      // Six pixels of glyph plus a two-pixel gap before the next digit.
      left += 8;
    }
  }

  [[nodiscard]] const TRaster& Image() const { return FImage; }

private:
  void Dot(int x, int y, TColourRgb colour) {
    // Drawing that runs past the picture is clipped dot by dot, so lines and numbers near the edge
    // need no checks.
    if (x < 0 || y < 0 || x >= FImage.Width() || y >= FImage.Height())
      return;
    std::uint8_t* p = FImage.Row(y) + static_cast<std::size_t>(x) * 3;
    // The raster holds blue, green, red.
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
  }

  int FFactor;
  TRaster FImage;
};

// A rule's rectangle as the batch command's JSON gives a split: centre in raster pixels
// (pixel corners), width, height and angle; "none" for no rectangle.
std::string RectangleText(const std::optional<TEdgeRect>& rect) {
  if (!rect)
    return "none";
  char text[160];
  // The centre is shifted by half a pixel to match the pixel-corner convention of the batch JSON,
  // so a cx of 99.5 prints as 100.00.
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f %.3f", rect->cx + 0.5, rect->cy + 0.5, rect->width,
                rect->height, rect->angle);
  return text;
}

} // namespace

void WriteDebugPictures(const std::filesystem::path& folder, const std::string& stem, const TRaster& raster,
                        const TRefineTrace& trace, const TSplitList& refined) {
  // An empty scan writes nothing and creates no folder.
  if (raster.IsEmpty())
    return;
  std::filesystem::create_directories(folder);
  // Rounds up so the longer side ends at most 1600 pixels. 5000 gives factor 4 (1250 pixels); 1600
  // gives 1; 1601 gives 2 (800 pixels).
  const int factor = std::max(1, (std::max(raster.Width(), raster.Height()) + 1599) / 1600);
  TCanvas canvas(raster, factor);
  std::ostringstream text;
  text << "seam score line x0 y0 x1 y1 cut\n";
  for (std::size_t i = 0; i < trace.seams.size(); ++i) {
    const TSeamTrace& seam = trace.seams[i];
    // A score of 0 gives level 80 and a score of 1 gives 255; the clamp keeps scores outside that
    // range within a byte.
    const auto level = static_cast<std::uint8_t>(std::clamp(80 + 175 * seam.score, 0.0, 255.0));
    canvas.Line(seam.x0, seam.y0, seam.x1, seam.y1, seam.cut ? TColourRgb{0, 80, 255} : TColourRgb{level, level, 0},
                seam.cut ? 3 : 1);
    // The number sits three picture pixels right of and below the seam's midpoint, so it does not
    // cover the line.
    canvas.Number(static_cast<int>(i + 1), (seam.x0 + seam.x1) / 2 + 3 * factor, (seam.y0 + seam.y1) / 2 + 3 * factor,
                  seam.cut ? TColourRgb{0, 80, 255} : TColourRgb{200, 160, 0});
    char line[160];
    std::snprintf(line, sizeof line, "%zu %.3f %.3f %.1f %.1f %.1f %.1f %s\n", i + 1, seam.score, seam.lineScore, seam.x0,
                  seam.y0, seam.x1, seam.y1, seam.cut ? "yes" : "no");
    text << line;
  }
  for (const TFrame& split : trace.fitted)
    canvas.Outline(split, {230, 30, 30}, 3);
  // Each rule's change: the split it made in magenta, or the split it dropped in grey,
  // with the event's number at its centre.
  std::ostringstream rules;
  rules << "event\trule\tbefore (cx cy width height angle)\tafter (cx cy width height angle)\n";
  for (std::size_t i = 0; i < trace.events.size(); ++i) {
    const TRuleEvent& event = trace.events[i];
    // A rule that dropped a split has no after rectangle, so the before rectangle is drawn
    // instead.
    const std::optional<TEdgeRect>& shown = event.after ? event.after : event.before;
    if (shown) {
      const TColourRgb colour = event.after ? TColourRgb{220, 0, 220} : TColourRgb{110, 110, 110};
      TFrame frame;
      StoreEdgeRect(*shown, frame);
      canvas.Outline(frame, colour, 1);
      canvas.Number(static_cast<int>(i + 1), shown->cx, shown->cy, colour);
    }
    rules << i + 1 << '\t' << event.rule << '\t' << RectangleText(event.before) << '\t' << RectangleText(event.after)
          << '\n';
  }
  // Drawn last so the final splits stay visible over every earlier layer.
  for (const TFrame& split : refined)
    canvas.Outline(split, {20, 200, 40}, 1);
  WriteFileAtomically(folder / (stem + ".debug.png"), EncodePng(canvas.Image()));
  WriteFileAtomically(folder / (stem + ".seams.txt"), text.str());
  WriteFileAtomically(folder / (stem + ".rules.txt"), rules.str());
}

} // namespace fq
