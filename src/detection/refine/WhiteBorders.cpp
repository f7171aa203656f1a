#include "detection/refine/WhiteBorders.h"

#include "detection/refine/EdgeProfile.h"
#include "detection/refine/Limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace fq {

namespace {

// One segment's colours from the side outward or inward, index = depth 0 .. last. Made as
// the walk asks for them: inside a picture the walk stops after a few pixels.
class TSeries {
public:
  // Index i is depth first + i, up to depth last.
  TSeries(const TProfile& profile, int sign, int first, int last)
      : FProfile(&profile), FSign(sign), FFirst(first), FLast(last) {}
  [[nodiscard]] const TColour& operator[](std::size_t s) const {
    return *FProfile->At(FSign * (FFirst + static_cast<int>(s)));
  }
  [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(FLast - FFirst) + 1; }

private:
  const TProfile* FProfile;
  int FSign;
  int FFirst;
  int FLast;
};

// The mean of several segments' series, depth by depth as asked for.
class TMeanSeries {
public:
  TMeanSeries(const std::vector<TSeries>& segments, std::size_t first, std::size_t end)
      : FSegments(&segments), FFirst(first), FEnd(end), FValues(segments[first].size()),
        FDone(segments[first].size(), 0) {}
  [[nodiscard]] const TColour& operator[](std::size_t s) const {
    if (!FDone[s]) {
      TColour mean{0, 0, 0};
      for (std::size_t i = FFirst; i < FEnd; ++i)
        for (std::size_t c = 0; c < 3; ++c)
          mean[c] += (*FSegments)[i][s][c] / static_cast<float>(FEnd - FFirst);
      FValues[s] = mean;
      FDone[s] = 1;
    }
    return FValues[s];
  }
  [[nodiscard]] std::size_t size() const { return FValues.size(); }

private:
  const std::vector<TSeries>* FSegments;
  std::size_t FFirst, FEnd;
  mutable std::vector<TColour> FValues;
  mutable std::vector<std::uint8_t> FDone;
};

// Walks from the side along the series (outward or inward) over a flat band to the
// first change: the band's width, or nothing when the series stays flat or changes at
// once. The flat start is what the line through the samples before j predicts. No change
// is looked for beyond j = lastJ.
std::optional<double> BandWidth(const TMeanSeries& p, int lastJ) {
  const int clear = 3;
  const int fitFrom = 2;
  const int fitTo = 9;
  const int reference = 8;
  const int last = static_cast<int>(p.size()) - 1;
  if (clear + reference >= last)
    return std::nullopt;
  const auto channel = [&](int s, int c) -> double {
    return p[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)];
  };
  const double threshold = std::max(2.5, 6 * NoiseLevel(channel, clear, clear + reference));
  const auto gradient = [&](int i) {
    if (i < 1 || i + 1 > last)
      return 0.0;
    double g = 0;
    for (int c = 0; c < 3; ++c)
      g = std::max(g, std::fabs(channel(i + 1, c) - channel(i - 1, c)) / 2);
    return g;
  };
  for (int j = clear + fitTo; j <= std::min(last, lastJ); ++j) {
    for (int c = 0; c < 3; ++c) {
      const auto along = [&](int at) { return channel(at, c); };
      if (std::fabs(along(j) - LineThrough(along, j - fitTo, j - fitFrom, j)) <= threshold)
        continue;
      return SteepestChange(gradient, j - 1, std::min(last - 1, j + 3));
    }
  }
  return std::nullopt;
}

// Whether [clear, width - clear] of every segment's series is one flat colour: little
// change along the band and little difference between segments.
bool FlatBand(const std::vector<TSeries>& segments, double width) {
  const int from = 3;
  const int to = static_cast<int>(std::floor(width)) - 3;
  if (to <= from || segments.empty())
    return false;
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<double> segmentMeans;
    std::vector<double> along(static_cast<std::size_t>(to - from + 1), 0);
    for (const TSeries& series : segments) {
      double sum = 0;
      for (int s = from; s <= to; ++s) {
        sum += series[static_cast<std::size_t>(s)][c];
        along[static_cast<std::size_t>(s - from)] += series[static_cast<std::size_t>(s)][c] / static_cast<double>(segments.size());
      }
      segmentMeans.push_back(sum / (to - from + 1));
    }
    const auto deviation = [](const std::vector<double>& v) {
      double mean = 0;
      for (const double x : v)
        mean += x / static_cast<double>(v.size());
      double square = 0;
      for (const double x : v)
        square += (x - mean) * (x - mean) / static_cast<double>(v.size());
      return std::sqrt(square);
    };
    if (deviation(along) > 3 || deviation(segmentMeans) > 3)
      return false;
  }
  return true;
}

// A band on one side: both halves of the side agree on its width and it is flat.
std::optional<double> SideBand(const std::vector<TSeries>& segments) {
  if (segments.size() < 2)
    return std::nullopt;
  const std::size_t half = segments.size() / 2;
  // The second half is walked only when the first found a band, and only as far as a
  // width that could still agree with it: a change found at j lies at j - 1.5 or beyond.
  std::array<std::optional<double>, 2> widths;
  widths[0] = BandWidth(TMeanSeries(segments, 0, half), std::numeric_limits<int>::max());
  if (!widths[0])
    return std::nullopt;
  widths[1] = BandWidth(TMeanSeries(segments, half, segments.size()), static_cast<int>(std::floor(*widths[0] + 4 + 1.5)));
  if (!widths[0] || !widths[1] || std::fabs(*widths[0] - *widths[1]) > 4)
    return std::nullopt;
  const double width = (*widths[0] + *widths[1]) / 2;
  if (!FlatBand(segments, width))
    return std::nullopt;
  return width;
}

// The rectangle with each side moved outward by move[side] pixels, angle kept.
TEdgeRect MovedSides(const TEdgeRect& rect, const std::array<double, 4>& move) {
  const double r = rect.angle * 3.14159265358979323846 / 180;
  const double ux = std::cos(r), uy = std::sin(r);
  const double vx = -std::sin(r), vy = std::cos(r);
  TEdgeRect moved = rect;
  moved.width += move[sideLeft] + move[sideRight];
  moved.height += move[sideTop] + move[sideBottom];
  const double alongU = (move[sideRight] - move[sideLeft]) / 2;
  const double alongV = (move[sideBottom] - move[sideTop]) / 2;
  moved.cx += ux * alongU + vx * alongV;
  moved.cy += uy * alongU + vy * alongV;
  return moved;
}

// The mean colour of [3, width - 3] of every segment's series.
TColour BandColour(const std::vector<TSeries>& segments, double width) {
  TColour colour{0, 0, 0};
  double n = 0;
  for (const TSeries& series : segments)
    for (int s = 3; s <= static_cast<int>(std::floor(width)) - 3; ++s) {
      for (std::size_t c = 0; c < 3; ++c)
        colour[c] += series[static_cast<std::size_t>(s)][c];
      n += 1;
    }
  for (float& c : colour)
    c = n > 0 ? static_cast<float>(c / n) : 0.0F;
  return colour;
}

// A border seen from one side, looking inward only: its width (steps from the side) and
// its colour.
struct TInnerBand {
  double width = 0;
  TColour colour{};
};

// The band inside one side, its series starting first - 3 steps inside the side so that
// the walk's clear stretch ends first steps in: both halves agree within 8 steps, the band
// is flat from first to 3 steps short of its end, and it is paper: every channel at least
// 120 and the channels within 70 of each other.
std::optional<TInnerBand> InnerBand(const std::vector<TSeries>& segments, int first) {
  if (segments.size() < 2)
    return std::nullopt;
  const std::size_t half = segments.size() / 2;
  const std::optional<double> a = BandWidth(TMeanSeries(segments, 0, half), std::numeric_limits<int>::max());
  if (!a)
    return std::nullopt;
  const std::optional<double> b =
      BandWidth(TMeanSeries(segments, half, segments.size()), static_cast<int>(std::floor(*a + 8 + 1.5)));
  if (!b || std::fabs(*a - *b) > 8)
    return std::nullopt;
  const double width = (*a + *b) / 2; // in series steps
  if (!FlatBand(segments, width))
    return std::nullopt;
  const TColour colour = BandColour(segments, width);
  if (!PaperColour(colour))
    return std::nullopt;
  return TInnerBand{width + first - 3, colour};
}

// One profile per segment of the side, from depth sMin to sMax in steps of k pixels
// (negative depths inward). Samples lie 3 k px apart along each segment: a band is judged
// on the mean of half a side, which many samples make steady however they lie.
std::vector<TProfile> SideProfiles(const TRaster& raster, const TSideFrame& f, double k, int sMin, int sMax) {
  const TSideSegments segments(f, k);
  std::vector<TProfile> profiles;
  profiles.reserve(static_cast<std::size_t>(segments.count));
  for (int i = 0; i < segments.count; ++i) {
    const double t = segments.Middle(i);
    profiles.emplace_back(raster, f.ox + f.ax * t, f.oy + f.ay * t, f.nx * k, f.ny * k, f.ax, f.ay, segments.length / 2,
                          sMin, sMax, 3 * k);
  }
  return profiles;
}

} // namespace

std::optional<TEdgeRect> TrimWhiteBorder(const TRaster& raster, const TEdgeRect& rect, double k) {
  // Profiles in steps of k pixels, from the side 98 steps inward.
  const int depth = 98;
  std::array<std::optional<TInnerBand>, 4> bands;
  for (int side = 0; side < 4; ++side) {
    const TSideFrame f = SideOf(rect, side);
    const std::vector<TProfile> profiles = SideProfiles(raster, f, k, -depth, 0);
    // A scalloped or chipped edge is not flat right at the side: look again from further in.
    for (const int first : {3, 8, 15}) {
      std::vector<TSeries> in;
      for (const TProfile& profile : profiles)
        if (profile.Inside(0) && profile.Inside(-depth))
          in.emplace_back(profile, -1, first - 3, depth);
      bands[static_cast<std::size_t>(side)] = InnerBand(in, first);
      if (bands[static_cast<std::size_t>(side)])
        break;
    }
  }

  std::vector<double> candidates;
  for (const auto& band : bands)
    if (band && band->width >= 10 && band->width <= 84)
      candidates.push_back(band->width);
  std::sort(candidates.rbegin(), candidates.rend());
  for (const double w : candidates) {
    int confirming = 0;
    bool contradicted = false;
    TColour low{255, 255, 255}, high{0, 0, 0};
    for (const auto& band : bands) {
      if (!band)
        continue;
      if (std::fabs(band->width - w) > 8) {
        contradicted = true; // a band of another width on this side
        continue;
      }
      ++confirming;
      for (std::size_t c = 0; c < 3; ++c) {
        low[c] = std::min(low[c], band->colour[c]);
        high[c] = std::max(high[c], band->colour[c]);
      }
    }
    bool sameColour = true;
    for (std::size_t c = 0; c < 3; ++c)
      sameColour = sameColour && high[c] - low[c] <= 25;
    if (confirming < 3 || contradicted || !sameColour)
      continue;
    std::array<double, 4> move{};
    for (std::size_t side = 0; side < 4; ++side)
      if (bands[side])
        move[side] = -bands[side]->width * k;
    for (std::size_t side = 0; side < 4; ++side)
      if (!bands[side] && bands[(side + 2) % 4])
        move[side] = move[(side + 2) % 4];
    const TEdgeRect trimmed = MovedSides(rect, move);
    if (trimmed.width < 0.5 * rect.width || trimmed.height < 0.5 * rect.height)
      return std::nullopt;
    return trimmed;
  }
  return std::nullopt;
}

std::optional<TEdgeRect> GrowToWhiteBorder(const TRaster& raster, const TBedMap& bed, const TEdgeRect& rect, double k) {
  // Profiles in steps of k pixels, as for snapping: the walks see the same profile at
  // every resolution, and a finer scan costs no more steps.
  const int depth = 96;
  // Beyond a band's end: clear of the paper's edge by beyondClear steps, looked at over
  // beyondLength more.
  const int beyondClear = 4;
  const int beyondLength = 12;
  // The bed beyond is within this many levels of the bed map's colour there: a
  // neighbour's white border, a few levels off the lid's white, is no bed.
  const float bedLevels = 5;
  std::array<std::optional<double>, 4> outside;
  std::array<std::optional<double>, 4> inside;
  // Sides whose band runs off the scan: a print pushed against the scan's edge shows its
  // border, cut short or whole, as one flat band from the side to the scan's edge. The
  // band's width in pixels.
  std::array<std::optional<double>, 4> toScanEdge;
  // Each side's profiles; outward from the side (from 5 steps out) the series of those
  // wholly on the scan, and inward the series of those whose inner half is.
  std::array<std::vector<TProfile>, 4> sideProfiles;
  std::array<std::vector<TSeries>, 4> outward;
  std::array<std::vector<TSeries>, 4> inward;
  for (int side = 0; side < 4; ++side) {
    const TSideFrame f = SideOf(rect, side);
    sideProfiles[static_cast<std::size_t>(side)] = SideProfiles(raster, f, k, -depth, depth + beyondClear + beyondLength);
    const std::vector<TProfile>& profiles = sideProfiles[static_cast<std::size_t>(side)];
    // Steps from the side to the scan's edge along its outward normal, at its middle.
    const double toEdge = -BeyondScanEdge(f, raster.Width(), raster.Height()) / k;
    if (toEdge > 10 && toEdge < depth) {
      const int last = static_cast<int>(std::floor(toEdge)) - 2;
      std::vector<TSeries> band;
      for (const TProfile& profile : profiles)
        if (profile.Inside(last))
          band.emplace_back(profile, 1, 0, last);
      if (band.size() >= profiles.size() / 2 && FlatBand(band, last) && PaperColour(BandColour(band, last)))
        toScanEdge[static_cast<std::size_t>(side)] = toEdge * k;
    }
    // Outward, a side whose profiles run off the scan is looked at as far as they all
    // stay on it: a band that ends a little way off the scan's edge (a sliver of bed
    // there) shows as well as any.
    const auto whole = std::count_if(profiles.begin(), profiles.end(),
                                     [&](const TProfile& profile) { return profile.Inside(depth); });
    int reach = depth;
    if (2 * whole < static_cast<std::ptrdiff_t>(profiles.size()))
      for (const TProfile& profile : profiles)
        while (reach > 0 && !profile.Inside(reach))
          --reach;
    std::vector<TSeries> out, in;
    for (const TProfile& profile : profiles) {
      // A segment whose profile runs off the scan says nothing about a band, unless most
      // do and the side is looked at only as far as they all stay on it.
      if (!profile.Inside(-depth) || (reach == depth && !profile.Inside(depth)))
        continue;
      if (reach >= 24)
        out.emplace_back(profile, 1, 0, reach);
      if (profile.Inside(depth))
        outward[static_cast<std::size_t>(side)].emplace_back(profile, 1, 5, depth);
      in.emplace_back(profile, -1, 0, depth);
    }
    // Widths in steps, into pixels.
    const auto pixels = [&](std::optional<double> steps) -> std::optional<double> {
      if (steps)
        return *steps * k;
      return std::nullopt;
    };
    inward[static_cast<std::size_t>(side)] = in;
    // A white border is light paper; a band of another colour outside a side is bed
    // between prints.
    const std::optional<double> band = SideBand(out);
    if (band && PaperColour(BandColour(out, *band)))
      outside[static_cast<std::size_t>(side)] = pixels(band);
    inside[static_cast<std::size_t>(side)] = pixels(SideBand(in));
  }

  const double lowest = 10 * k;
  const double highest = 84 * k;
  const double agree = 4 * k;
  std::vector<double> candidates;
  for (const auto& w : outside)
    if (w && *w >= lowest && *w <= highest)
      candidates.push_back(*w);
  for (const auto& w : toScanEdge)
    if (w && *w >= lowest && *w <= highest)
      candidates.push_back(*w);
  // A band running off the scan may be cut short: the border's whole width shows inside
  // the sides already on its outer edge.
  if (std::any_of(toScanEdge.begin(), toScanEdge.end(), [](const std::optional<double>& w) { return w.has_value(); }))
    for (const auto& w : inside)
      if (w && *w >= lowest && *w <= highest)
        candidates.push_back(*w);
  std::sort(candidates.rbegin(), candidates.rend());
  constexpr std::array<std::size_t, 4> sides{0, 1, 2, 3};
  for (const double w : candidates) {
    // Sides showing a band of this width, and sides whose band runs off the scan: a print
    // lying a little way off the scan's edge looks the same there, so two sides at least
    // must show the band.
    int showing = 0;
    int atScanEdge = 0;
    bool contradicted = false;
    for (std::size_t side = 0; side < 4; ++side) {
      const bool byOut = outside[side] && std::fabs(*outside[side] - w) <= agree;
      const bool byIn = inside[side] && std::fabs(*inside[side] - w) <= agree;
      if (byOut || byIn)
        ++showing;
      else if (toScanEdge[side] && *toScanEdge[side] <= w + agree)
        ++atScanEdge;
      else if (outside[side])
        contradicted = true; // a band of another width outside this side
    }
    if (showing + atScanEdge < 3 || showing < 2 || contradicted)
      continue;
    const auto bandOutside = [&](std::size_t side) {
      return outside[side] && std::fabs(*outside[side] - w) <= agree;
    };
    const auto bandInside = [&](std::size_t side) { return inside[side] && std::fabs(*inside[side] - w) <= agree; };
    const auto hasBand = [&](std::size_t side) { return bandOutside(side) || bandInside(side); };
    // A border ends in the paper's edge with the bed beyond it on some side. Prints laid
    // close together in rows show a band of bed of one width all round that ends in the
    // neighbours' pictures instead.
    const auto bedBeyond = [&](std::size_t side) {
      if (!hasBand(side))
        return false;
      const int from = static_cast<int>(std::ceil(w / k)) + beyondClear;
      std::vector<TSeries> beyond;
      std::size_t offScan = 0;
      for (const TProfile& profile : sideProfiles[side])
        if (profile.Inside(from + beyondLength))
          beyond.emplace_back(profile, 1, from, from + beyondLength);
        else
          ++offScan;
      // The band ends at the scan's edge or a sliver of bed short of it: a print pushed
      // against the edge.
      if (2 * offScan > sideProfiles[side].size())
        return true;
      if (2 * beyond.size() < sideProfiles[side].size() || !FlatBand(beyond, beyondLength))
        return false;
      const TSideFrame f = SideOf(rect, static_cast<int>(side));
      const double out = (from + beyondLength / 2.0) * k;
      return WithinLevels(BandColour(beyond, beyondLength), bed.At(f.ox + f.nx * out, f.oy + f.ny * out), bedLevels);
    };
    const bool endsInBed = std::any_of(sides.begin(), sides.end(), bedBeyond);
    if (!endsInBed)
      continue;
    // A side with the band inside it lies on the paper's edge already: what lies between
    // it and the scan's edge is bed.
    std::array<double, 4> move{};
    for (std::size_t side = 0; side < 4; ++side) {
      if (bandOutside(side))
        move[side] = w;
      else if (!hasBand(side) && toScanEdge[side] && *toScanEdge[side] <= w + agree)
        move[side] = *toScanEdge[side];
    }
    // A side showing nothing, across from one whose band was seen outside it, lies on the
    // picture's edge as that one did.
    for (std::size_t side = 0; side < 4; ++side) {
      if (!hasBand(side) && move[side] == 0 && bandOutside((side + 2) % 4))
        move[side] = w;
    }
    // A side showing nothing where the other three show the band may lie on the picture's
    // edge with its band running into a neighbour close beyond (no end of the band to
    // see): it moves out when a flat band of the border's colour lies beyond it.
    const auto banded = std::count_if(sides.begin(), sides.end(), hasBand);
    if (banded == 3)
      for (std::size_t side = 0; side < 4; ++side) {
        if (hasBand(side) || move[side] != 0 || outward[side].size() < 2)
          continue;
        // Clear of the side by 8 steps both ways: the side lies on the picture's edge
        // within a few pixels.
        const double steps = w / k - 10;
        if (!FlatBand(outward[side], steps))
          continue;
        // The border's colour, from a side across or beside it.
        const std::size_t other = hasBand((side + 2) % 4) ? (side + 2) % 4 : (side + 1) % 4;
        const TColour border = BandColour(bandOutside(other) ? outward[other] : inward[other], steps);
        const TColour colour = BandColour(outward[side], steps);
        if (PaperColour(colour) && WithinLevels(colour, border, 8))
          move[side] = w;
      }
    const TEdgeRect grown = MovedSides(rect, move);
    return grown;
  }
  return std::nullopt;
}

} // namespace fq
