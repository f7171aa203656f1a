/*
 * Turns a command line into batch options. ParseBatchOptions walks the arguments once: bare words
 * become scans, each option's name is split from an attached value, and the option is dispatched
 * to its field. WholeNumber, Fraction and FormatNamed check the values, and the first bad argument
 * throws EUsageError. Once the loop ends, the rules that tie options together are checked, unless
 * help or the version was asked for. BatchHelpText holds the usage text.
 */
#include "BatchOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace fq {
namespace {

// More threads than any processor has cores only cost memory.
constexpr int kMostThreads = 256;

// from_chars reads base 10, with no leading whitespace or '+', and the whole text must be
// consumed; both bounds are inclusive. For example, "--quality 7" fails because 7 < 20, and "80x"
// fails because parsing stops at x. Empty text and numbers beyond int also fail, since from_chars
// reports an error for them.
int WholeNumber(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw EUsageError(option + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                      ", not \"" + text + "\"");
  return value;
}

long double Fraction(const std::string& option, const std::string& text, double low, double high) {
  char* end = nullptr;
  // Empty text is rejected before strtod is called, so a NAN placeholder is enough here. strtod
  // accepts leading whitespace and exponents, and its decimal point follows the current C locale.
  const double value = text.empty() ? NAN : std::strtod(text.c_str(), &end);
  // The negated range test is also true for NaN, so "nan" is rejected along with out-of-range
  // numbers. The bounds are printed as whole numbers, for example "-5 to 5".
  if (text.empty() || end != text.c_str() + text.size() || !(value >= low && value <= high))
    throw EUsageError(option + " takes a number from " + std::to_string(static_cast<int>(low)) + " to " +
                      std::to_string(static_cast<int>(high)) + ", not \"" + text + "\"");
  return value;
}

// Names are matched exactly and case-sensitively, so "JPG" is rejected.
TSaveFileFormat FormatNamed(const std::string& text) {
  if (text == "jpeg" || text == "jpg")
    return sffJPEG;
  if (text == "tiff" || text == "tif")
    return sffTIFF;
  if (text == "png")
    return sffPNG;
  if (text == "gif")
    return sffGIF;
  throw EUsageError("--format takes jpeg, tiff, png or gif, not \"" + text + "\"");
}

} // namespace

TBatchOptions ParseBatchOptions(const std::vector<std::string>& arguments) {
  TBatchOptions options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An empty argument, a lone "-", any word not starting with '-', and everything after "--" is
    // taken as a scan, in the order given.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options.scans.push_back(argument);
      continue;
    }
    // The "--" marker itself is not stored.
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value" alike; "-o DIR" and "-oDIR".
    std::string name = argument;
    std::optional<std::string> attached;
    // Long options split at the first '=': "--quality=90" gives name "--quality" with value "90".
    // "--quality=" attaches an empty value, which WholeNumber rejects.
    if (argument.rfind("--", 0) == 0) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      name = argument.substr(0, 2);
      attached = argument.substr(2);
    }
    // Without an attached value, the next argument is consumed by advancing i, so it is never seen
    // as a scan, even when it starts with '-': "-o --json" sets the output folder to "--json".
    // This only runs for options that take a value.
    const auto value = [&]() -> std::string {
      if (attached)
        return *attached;
      if (i + 1 >= arguments.size())
        throw EUsageError(name + " needs a value");
      return arguments[++i];
    };
    // Flags refuse an attached value ("--json=1" throws). The set argument lets --no-refine store
    // false.
    const auto flag = [&](bool& target, bool set = true) {
      if (attached)
        throw EUsageError(name + " takes no value");
      target = set;
    };

    // A repeated option overwrites the earlier value, so the last one wins.
    if (name == "-o" || name == "--output")
      options.outputFolder = value();
    else if (name == "--format")
      options.format = FormatNamed(value());
    else if (name == "--quality")
      options.quality = WholeNumber(name, value(), 20, 100);
    else if (name == "--corner")
      options.calibration.cornerThreshold = WholeNumber(name, value(), 1, 100) / 100.0L;
    else if (name == "--nocorner")
      options.calibration.noCornerThreshold = WholeNumber(name, value(), 1, 100) / 100.0L;
    else if (name == "--angle")
      options.calibration.angleThreshold = WholeNumber(name, value(), 2, 15);
    else if (name == "--expand")
      options.calibration.autoExpand = Fraction(name, value(), -5, 5);
    else if (name == "--clip-edges")
      flag(options.calibration.ignoreEdges);
    else if (name == "--no-refine")
      flag(options.detect.refineEdges, false);
    else if (name == "--trim-borders")
      flag(options.detect.refine.trimBorders);
    else if (name == "--debug")
      options.debugFolder = value();
    else if (name == "--dry-run")
      flag(options.dryRun);
    else if (name == "--json")
      flag(options.json);
    else if (name == "--doubtful-list")
      options.doubtfulList = value();
    else if (name == "--overwrite")
      flag(options.overwrite);
    else if (name == "-r" || name == "--recursive")
      flag(options.recursive);
    else if (name == "-j" || name == "--jobs")
      options.threads = WholeNumber(name, value(), 1, kMostThreads);
    else if (name == "-v" || name == "--verbose")
      flag(options.verbose);
    else if (name == "-h" || name == "--help")
      flag(options.help);
    else if (name == "--version")
      flag(options.version);
    else
      throw EUsageError("unknown option " + name);
  }
  // Help and version return before the checks below, so "-h" alone works without -o or scans.
  if (options.help || options.version)
    return options;
  // The window keeps the two thresholds this far apart; closer, corners are found in
  // the noise of the bed.
  if (std::lround(options.calibration.cornerThreshold * 100) - std::lround(options.calibration.noCornerThreshold * 100) < 20)
    throw EUsageError("--corner must be at least 20 above --nocorner");
  // This fails whenever outputFolder is still empty here, whether -o was left out or given an
  // empty value.
  if (options.outputFolder.empty())
    throw EUsageError("-o needs a folder");
  // Options alone are not enough; at least one scan or folder must be named.
  if (options.scans.empty())
    throw EUsageError("no scan given");
  return options;
}

// A raw string literal, so quotes, braces and backslashes in the text stay as typed. It starts
// right after the opening delimiter, so "Usage:" is the first line with no leading newline.
std::string BatchHelpText() {
  return R"(Usage: fotoquill-split [OPTIONS] SCAN|FOLDER...

Finds every photo on each flatbed scan and saves each one, straightened, into a file
of its own. The files are named after the scan: holiday.jpg gives holiday_1.jpg,
holiday_2.jpg, ... in reading order. JPEG files carry the scan's resolution.
A scan's resolution is its file's when the scan could then be a flatbed's (6 to 18
inches on its longer side); otherwise (a copy shrunk for mail that still says 600
dpi, a file without one) the scan is measured as a whole bed of 8.5 x 11.7 inches,
and standard error says so.
A folder stands for its image files (.jpg, .jpeg, .jpe, .png, .tif, .tiff, .gif,
.bmp) in name order. Each scan's line on standard output names the files written
(with --dry-run, the photos found).

Input:
  -r, --recursive      also split the image files in the subfolders of a folder
                       given (default: off)

Output:
  -o, --output DIR     folder the photos are written into; created when missing
                       (default: the current folder)
      --format FORMAT  jpeg, tiff, png or gif (default: jpeg)
      --quality N      JPEG quality, 20 to 100 (default: 80)
      --overwrite      replace files of the same names in DIR; without it a scan
                       whose photos would replace files is not saved and reported
                       as failed (default: off)
      --dry-run        find the photos only; write nothing (default: off)
      --json           print one JSON object per scan and line on standard output:
                       {"scan", "width", "height", "dpi", "dpi_source" ("file"
                        or "scan size"), "file_dpi" (null: none), "load_seconds",
                        "detect_seconds", "splits": [{"cx", "cy", "width", "height",
                        "angle", "method", "file", "confidence", "doubts"}],
                        "doubtful", "unexplained"}, in raster pixels and degrees;
                       with -v each photo's "evidence" too (with --no-refine
                       no "confidence", "doubts" or "evidence": nothing is
                       judged); a scan that fails gives {"scan", "error"}
                       (default: off)
      --doubtful-list FILE  write the paths of the scans that need a look into
                       FILE, one a line (default: none)

Detection (the program's calibration):
      --corner PCT     corner threshold, 1 to 100 percent (default: 75)
      --nocorner PCT   no-corner threshold, 1 to 100 percent, at least 20 below
                       the corner threshold (default: 35)
      --angle DEG      largest skew of a photo, 2 to 15 degrees (default: 8)
      --expand PCT     enlarge every photo found by this percentage, -5 to 5
                       (default: 0.5)
      --clip-edges     treat a band along the scan's edges as background
                       (default: off)
      --no-refine      keep the photos as found on the reduced grid instead of
                       moving them onto the prints' edges at full resolution
                       (default: refined)
      --trim-borders   cut the white border off prints that have one
                       (default: off)
      --debug DIR      write into DIR, per scan, SCAN.debug.png (the photos as
                       found in red, as refined in green, the seams between prints
                       looked at in yellow and those cut along in blue, each change
                       of a refinement rule in magenta, numbered), SCAN.seams.txt
                       (each seam's score and ends) and SCAN.rules.txt (each rule
                       that moved, cut, joined, added or dropped a photo, with the
                       photo before and after)

Other:
  -j, --jobs N         threads to work on: the next scan is read while the photos
                       of the one before are found, cut out and saved; 1 does
                       everything on one thread, one step after the other. The
                       files and lines written are the same for every N
                       (default: the number of processor cores)
  -v, --verbose        also print the log lines of saving (default: off)
  -h, --help           show this text and exit
      --version        show the version and exit

Running many at once:
  Runs may share one output folder, also when scans in different folders have the
  same name (scan0001.jpg from every scanner). A run saves a scan's photos only when
  their names are free as it plans the save (with --overwrite it replaces the files
  there then, and only those). A name that another run takes after that gives way
  to the next free one (s_1.jpg becomes s_5.jpg when s_1.jpg to s_4.jpg are taken),
  and the line on standard output (or the "file" of --json) names the file really
  written. Which run plans first decides whether a scan of a taken name is refused
  or saved under free names. Without --overwrite in any run, every file a line names
  holds that scan's photo, whole, and the folder holds as many photos as the lines
  name; with it, a run replaces what it finds, other runs' photos among them. Each
  line is written in one piece, so that runs may share a log. Four runs at a time,
  one thread each:
    find scans -name '*.jpg' -print0 |
      xargs -0 -n 20 -P 4 fotoquill-split -j 1 -o album >> album.log

Confidence:
  Every photo found gets a confidence from 0 to 1: the chance that it is its print
  exactly (its outline sharing 95 % or more of the print's), judged from how its
  sides were found (walked to from the bed, placed on a seam where prints touch,
  over a faded part), what lies just outside and inside them, which refinement
  rules changed it, its size against common print sizes and its overlap with the
  others. The weights were fitted on generated scans of every layout against
  their known prints. A photo below 0.8, overlapping another or larger than any
  print is doubtful, and its "doubts" say why ("side on a seam", "side not found",
  "content beside it not covered", "unusual size"). A scan needs a look when a
  photo is doubtful or content no photo covers is left ("unexplained"). On 142
  generated scans kept out of the fit, 90 % of those needing a fix (a photo off
  its print, a print missed, a photo too many) were named, and 19 % of the
  others, most of them prints laid edge to edge.
  After the last scan one line on standard error names the scans that need a look:
    3 of 24 scans need a look: scan016.jpg, scan020.jpg, scan023.jpg

Progress goes to standard error when it is a terminal.
Exit status: 0 when every scan was read and every photo saved, 1 when any scan or
photo failed (the reason goes to standard error; the other scans still run) or
standard output could not be written (the batch stops there), 2 for a command line
that cannot be run, 130 when stopped with Ctrl+C or SIGTERM (the photos of the
scans finished before are kept; a scan under way is saved whole or not at all).
A photo that a full disc or the file-size limit (ulimit -f) stops is reported as not
saved, and no temporary file is left.
)";
}

} // namespace fq
