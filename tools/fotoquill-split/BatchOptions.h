// The command line of fotoquill-split.
#pragma once

#include "detection/CalibrationParams.h"
#include "detection/DetectSplits.h"
#include "imaging/ImageFile.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fq {

struct TBatchOptions {
  std::vector<std::string> scans;              // files and folders, as given
  bool recursive = false;                      // folders' subfolders too
  std::filesystem::path outputFolder = ".";
  TSaveFileFormat format = sffJPEG;
  int quality = 80;
  TCalibrationParams calibration;
  TDetectOptions detect{.refineEdges = true, .refine = {}}; // refined at full resolution unless --no-refine
  std::filesystem::path debugFolder;          // --debug: refinement pictures go here
  std::filesystem::path doubtfulList; // --doubtful-list: the scans needing a look go here
  bool dryRun = false;
  bool json = false;
  bool overwrite = false;
  bool verbose = false;
  int threads = 0; // -j: threads to work on, 1 doing everything on one thread; 0: one per core
  bool help = false;
  bool version = false;
};

// A command line that cannot be run; the text says what is wrong.
class EUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Throws EUsageError for an unknown option,
// a missing or malformed value, a value out of range, or no scan (unless --help or
// --version is given).
[[nodiscard]] TBatchOptions ParseBatchOptions(const std::vector<std::string>& arguments);

// The text of --help.
[[nodiscard]] std::string BatchHelpText();

} // namespace fq
