// fotoquill-split: the photos of whole folders of scans saved without a window, through
// the same core as the program. See BatchHelpText for the command line.
#include "BatchOptions.h"
#include "DebugPictures.h"
#include "SaveRefusal.h"
#include "imaging/ScanList.h"
#include "ScanPipeline.h"

#include "detection/DetectSplits.h"
#include "detection/ScanResolution.h"
#include "imaging/AtomicFile.h"
#include "imaging/Cancellation.h"
#include "imaging/ImageFile.h"
#include "imaging/Utf8.h"
#include "imaging/WorkPool.h"
#include "output/SavePlan.h"
#include "output/SaveSplits.h"
#include "output/SplitNaming.h"
#include "output/WriteSplits.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#ifndef FOTOQUILL_VERSION
#define FOTOQUILL_VERSION "unknown"
#endif

namespace fq {
namespace {

constexpr const char* kProgramName = "fotoquill-split";

// The status of a batch stopped by Ctrl+C (SIGINT) or SIGTERM.
constexpr int kStoppedStatus = 130;

// Raised by those signals; the batch looks at it between its steps.
TCancelFlag gStop;

extern "C" void RaiseStop(int /*signal*/) { gStop.Cancel(); }

// A stop signal only raises the flag, so that the batch stops at its next step: the scan
// being worked on is left, files already written stay, and no file is left half-written.
// System calls that a signal interrupts go on (SA_RESTART).
//
// The signals whose default would end the program in the middle of a write, leaving its
// staged file behind, are ignored, so that the write itself fails and the usual error
// path removes the file: SIGXFSZ (the file-size limit: write fails with EFBIG, as for a
// full disc), SIGPIPE (standard output closed: writing it fails with EPIPE, and the
// batch stops with an error, see PrintLine) and SIGHUP (the terminal gone: the batch
// goes on, as under nohup; writing to that terminal fails, and stops it likewise).
void SetUpSignals() {
  struct sigaction action {};
  action.sa_handler = RaiseStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : {SIGXFSZ, SIGPIPE, SIGHUP})
    sigaction(signal, &ignore, nullptr);
}

// Standard output can no longer be written (a closed pipe, a terminal gone, a full
// disc): no one learns what the batch writes, so it stops.
class EOutputLost : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One line on standard output, in one write() where the system allows: runs sharing a
// log file or a pipe (xargs -P) do not mix their lines (on a pipe, lines up to
// PIPE_BUF, 4096 bytes). Throws EOutputLost when it cannot be written.
void PrintLine(const std::string& text) {
  const std::string line = text + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw EOutputLost(std::string("cannot write to standard output: ") + std::strerror(errno) +
                        "; stopped, the photos saved before are kept");
    }
    written += static_cast<std::size_t>(n);
  }
}

// One line of progress on standard error, rewritten in place; only on a terminal, so
// that a log file gets the messages alone.
class TProgressLine {
public:
  TProgressLine() : FEnabled(::isatty(STDERR_FILENO) == 1) {}
  void Show(const std::string& text) {
    if (!FEnabled)
      return;
    std::cerr << "\r\033[K" << text << std::flush;
    FShown = true;
  }
  void Clear() {
    if (FShown)
      std::cerr << "\r\033[K" << std::flush;
    FShown = false;
  }

private:
  bool FEnabled;
  bool FShown = false;
};

void Complain(TProgressLine& progress, const std::string& text) {
  progress.Clear();
  std::cerr << kProgramName << ": " << text << "\n";
}

// JSON text: UTF-8 passes through; bytes that are not UTF-8 (a file name may hold any)
// become U+FFFD, so that the line stays valid JSON.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = bytes[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (const auto cp = Utf8CodePoint(text, i)) {
      out.append(text, i, cp->second);
      i += cp->second;
    } else {
      out += "\\ufffd";
      ++i;
    }
  }
  return out + "\"";
}

std::string JsonNumber(long double value) {
  // JSON has no NaN or infinity; a split that had one would break the whole line.
  if (!std::isfinite(value))
    return "null";
  std::ostringstream text;
  text.precision(10);
  text << static_cast<double>(value);
  return text.str();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TScanReport {
  bool ok = true;
  std::string error;
  int width = 0;
  int height = 0;
  int dpi = 0;      // the resolution the scan was measured at
  int fileDpi = 0;  // the file's own, 0 when it records none
  TResolutionSource dpiSource = TResolutionSource::File;
  double loadSeconds = 0;
  double detectSeconds = 0;
  TSplitList splits;
  TScanDoubt doubt; // of the splits, in their order
  std::vector<std::string> written; // the files saved, in index order
};

// A split's confidence and the short words of its doubts; with evidence, the cues the
// confidence was weighed from (in the order of TDoubtCue), for fitting its weights. A
// scan detected without refinement was not judged: its splits have none of them.
std::string DoubtFields(const TSplitDoubt& doubt, bool evidence) {
  std::string fields = ", \"confidence\": " + JsonNumber(doubt.confidence) + ", \"doubts\": [";
  for (std::size_t i = 0; i < doubt.reasons.size(); ++i)
    fields += (i == 0 ? "" : ", ") + JsonString(doubt.reasons[i]);
  fields += "]";
  if (evidence) {
    fields += ", \"evidence\": [";
    for (std::size_t i = 0; i < doubt.evidence.size(); ++i)
      fields += (i == 0 ? "" : ", ") + JsonNumber(doubt.evidence[i]);
    fields += "]";
  }
  return fields;
}

std::string JsonLine(const std::string& scan, const TScanReport& report, bool evidence) {
  std::string line = "{\"scan\": " + JsonString(scan);
  if (!report.error.empty() && report.width == 0)
    return line + ", \"error\": " + JsonString(report.error) + "}";
  line += ", \"width\": " + std::to_string(report.width) + ", \"height\": " + std::to_string(report.height) +
          ", \"dpi\": " + std::to_string(report.dpi) + ", \"dpi_source\": " +
          JsonString(ResolutionSourceName(report.dpiSource)) +
          ", \"file_dpi\": " + (report.fileDpi > 0 ? std::to_string(report.fileDpi) : std::string("null")) +
          ", \"load_seconds\": " + JsonNumber(report.loadSeconds) +
          ", \"detect_seconds\": " + JsonNumber(report.detectSeconds) + ", \"splits\": [";
  for (std::size_t i = 0; i < report.splits.size(); ++i) {
    const TFrame& split = report.splits[i];
    line += std::string(i == 0 ? "" : ", ") + "{\"cx\": " + JsonNumber(split.centerpt.X) +
            ", \"cy\": " + JsonNumber(split.centerpt.Y) + ", \"width\": " + JsonNumber(split.width) +
            ", \"height\": " + JsonNumber(split.height) + ", \"angle\": " + JsonNumber(split.rotangle) +
            ", \"method\": " + std::to_string(split.method) + ", \"file\": " + JsonString(split.filename) +
            (report.doubt.judged ? DoubtFields(report.doubt.splits[i], evidence) : "") + "}";
  }
  line += "], \"doubtful\": " + std::string(report.doubt.Doubtful() ? "true" : "false") + ", \"unexplained\": [";
  for (std::size_t i = 0; i < report.doubt.unexplained.size(); ++i)
    line += (i == 0 ? "" : ", ") + JsonString(report.doubt.unexplained[i]);
  line += "]";
  if (!report.error.empty())
    line += ", \"error\": " + JsonString(report.error);
  return line + "}";
}

class TBatch {
public:
  // Throws ECancelled from Run when stop is raised.
  TBatch(const TBatchOptions& options, const TCancelFlag& stop) : FOptions(options), FStop(stop) {}

  int Run() {
    if (!FOptions.dryRun) {
      std::error_code error;
      std::filesystem::create_directories(FOptions.outputFolder, error);
      if (error || !std::filesystem::is_directory(FOptions.outputFolder)) {
        Complain(FProgress, "cannot use the output folder " + FOptions.outputFolder.string() +
                                (error ? ": " + error.message() : ": not a folder"));
        return 1;
      }
    }
    const TScanList list = ExpandScans(FOptions.scans, FOptions.recursive);
    bool allWell = list.errors.empty();
    for (const std::string& error : list.errors)
      Complain(FProgress, error);
    TScanPipeline pipeline(list.scans);
    FPipeline = &pipeline;
    for (std::size_t i = 0; i < list.scans.size(); ++i) {
      ThrowIfCancelled(&FStop);
      FPosition = "[" + std::to_string(i + 1) + "/" + std::to_string(list.scans.size()) + "] ";
      FScanIndex = i;
      allWell = ProcessScan(list.scans[i]) && allWell;
    }
    FProgress.Clear();
    ReportDoubtful(list.scans.size());
    return allWell ? 0 : 1;
  }

private:
  bool ProcessScan(const std::string& scan) {
    TScanReport report;
    try {
      Detect(scan, report);
      // The detector keeps its memory for the next scan; after the last there is none,
      // and its photos are encoded in that memory instead.
      if (FScanIndex + 1 == FPipeline->Count())
        FDetector = TSplitDetector();
      if (!FOptions.dryRun)
        Save(scan, report);
    } catch (const ECancelled&) {
      FProgress.Clear();
      throw;
    } catch (const std::bad_alloc&) {
      report.ok = false;
      report.error = "not enough memory for this scan";
    } catch (const std::exception& error) {
      report.ok = false;
      report.error = error.what();
    }
    // Let go of this scan before the next is taken: with the one loading meanwhile, no
    // more than two are in memory.
    FRaster = TRaster{};
    FIccProfile.clear();
    if (!report.error.empty())
      Complain(FProgress, scan + ": " + report.error);
    FProgress.Clear();
    if (FOptions.json) {
      PrintLine(JsonLine(scan, report, FOptions.verbose));
    } else if (report.width > 0) {
      // What is on the disc now: the files written, or with --dry-run the photos found.
      std::vector<std::string> names = report.written;
      if (FOptions.dryRun)
        for (const TFrame& split : report.splits)
          names.push_back(split.filename);
      std::string line = scan + ": " + std::to_string(names.size()) + (names.size() == 1 ? " photo" : " photos");
      for (const std::string& name : names)
        line += " " + name;
      PrintLine(line);
    }
    if (report.doubt.Doubtful())
      FDoubtful.push_back(scan);
    return report.ok;
  }

  // The line on standard error that names the scans needing a look, and with
  // --doubtful-list their paths, one a line, written whole or not at all.
  void ReportDoubtful(std::size_t scans) {
    if (scans == 0)
      return;
    std::string line = std::to_string(FDoubtful.size()) + " of " + std::to_string(scans) +
                       (scans == 1 ? " scan needs" : " scans need") + " a look";
    for (std::size_t i = 0; i < FDoubtful.size(); ++i)
      line += (i == 0 ? ": " : ", ") + std::filesystem::path(FDoubtful[i]).filename().string();
    Complain(FProgress, line);
    if (FOptions.doubtfulList.empty())
      return;
    std::string list;
    for (const std::string& scan : FDoubtful)
      list += scan + "\n";
    WriteFileAtomically(FOptions.doubtfulList, list);
  }

  void Detect(const std::string& scan, TScanReport& report) {
    FProgress.Show(FPosition + scan + ": loading");
    TLoadedScan taken = FPipeline->Take(FScanIndex);
    TLoadedImage& loaded = taken.image;
    report.loadSeconds = taken.loadSeconds;
    report.width = loaded.raster.Width();
    report.height = loaded.raster.Height();
    const TScanResolution resolution =
        JudgeScanResolution(loaded.raster.Width(), loaded.raster.Height(), loaded.dpi, loaded.dpiRecorded);
    report.dpi = resolution.dpi;
    report.fileDpi = loaded.dpiRecorded ? loaded.dpi : 0;
    report.dpiSource = resolution.source;
    if (!resolution.note.empty())
      Complain(FProgress, scan + ": " + resolution.note);
    FRaster = std::move(loaded.raster);
    FIccProfile = std::move(loaded.iccProfile);
    if (!loaded.profileNote.empty())
      Complain(FProgress, scan + ": " + loaded.profileNote);

    TDetectOptions detect = FOptions.detect;
    detect.cancel = &FStop;
    TRefineTrace trace;
    detect.trace = FOptions.debugFolder.empty() ? nullptr : &trace;
    const auto start = std::chrono::steady_clock::now();
    const TDetection& detection =
        FDetector.DetectSplits(FRaster, FOptions.calibration, report.dpi, [&](int percent, const std::string& text) {
          FProgress.Show(FPosition + scan + ": " + text + " " + std::to_string(percent) + "%");
        }, detect);
    report.detectSeconds = SecondsSince(start);
    report.splits = detection.splits;
    report.doubt = detection.doubt;
    if (detect.trace != nullptr)
      WriteDebugPictures(FOptions.debugFolder, std::filesystem::path(scan).filename().string(), FRaster, trace,
                         detection.splits);
    TNamingContext naming;
    naming.sourceName = scan;
    naming.outputFormat = FOptions.format;
    naming.outputFolder = FOptions.outputFolder;
    naming.imageDPI = report.dpi;
    NameSplitsByPosition(report.splits, naming);
    if (detection.analysisError)
      Complain(FProgress, scan + ": " + *detection.analysisError);
  }

  void Save(const std::string& scan, TScanReport& report) {
    if (report.splits.empty())
      return;
    // Two scans of one name (a.jpg and a.png) give the same file names; the second must
    // not replace what the first just wrote, --overwrite or not.
    for (const TFrame& split : report.splits)
      if (FWritten.contains(SplitTargetPath(FOptions.outputFolder, split.filename).lexically_normal().string()))
        throw std::runtime_error("its photos would replace " + split.filename +
                                 ", written for an earlier scan of the same name; nothing saved");
    const TSavePlan plan = PlanSaveAll(report.splits, FOptions.outputFolder);
    if (const std::optional<std::string> refusal =
            SaveRefusal(plan, report.splits, FOptions.overwrite, FOptions.outputFolder))
      throw std::runtime_error(*refusal);
    std::vector<std::string> plannedNames;
    for (const TFrame& split : report.splits)
      plannedNames.push_back(split.filename);
    TSaveSettings settings;
    settings.fileFormat = FOptions.format;
    settings.jpegQuality = FOptions.quality;
    settings.outputFolder = FOptions.outputFolder;
    settings.iccProfile = FIccProfile;
    // The line names the files really written: a photo may have taken a free name.
    TSaveAllOptions saveOptions = BatchWriteOptions(plan, FOptions.overwrite, scan);
    saveOptions.workers = TWorkPool::Shared().Concurrency();
    saveOptions.cancel = &FStop;
    const TWriteResult result = WriteSplits(
        FRaster, report.splits, settings, nullptr,
        [&](int position, int maximum, const std::string& text) {
          FProgress.Show(FPosition + scan + ": " + text + " (" + std::to_string(position + 1) + "/" +
                         std::to_string(maximum) + ")");
        },
        saveOptions);
    for (const std::size_t index : result.written)
      report.written.push_back(report.splits[index].filename);
    for (const std::size_t index : result.written)
      FWritten.insert(SplitTargetPath(FOptions.outputFolder, report.splits[index].filename).lexically_normal().string());
    if (FOptions.verbose) {
      for (const std::size_t index : result.written)
        if (report.splits[index].filename != plannedNames[index])
          Complain(FProgress, scan + ": " + plannedNames[index] + " was taken meanwhile; saved as " +
                                  report.splits[index].filename);
      for (const TSaveFailure& failure : result.failed) {
        Complain(FProgress, scan + ": " + WriteErrorText(report.splits[failure.index].filename));
        Complain(FProgress, scan + ":   " + failure.reason);
      }
      if (result.allWritten)
        Complain(FProgress, scan + ": " + std::string(kSaveCompleteLogLine));
    }
    for (const TSaveFailure& failure : result.failed)
      Complain(FProgress, scan + ": could not save " +
                              SplitTargetPath(FOptions.outputFolder, report.splits[failure.index].filename).string() +
                              ": " + failure.reason);
    if (!result.failed.empty()) {
      report.ok = false;
      report.error = std::to_string(result.failed.size()) + " of " + std::to_string(report.splits.size()) +
                     " photos could not be saved";
    }
  }

  const TBatchOptions& FOptions;
  const TCancelFlag& FStop;
  TProgressLine FProgress;
  TSplitDetector FDetector; // keeps its memory from one scan to the next
  TRaster FRaster;
  std::vector<std::uint8_t> FIccProfile; // the loaded scan's colour profile, for its photos
  std::string FPosition;
  std::set<std::string> FWritten;
  std::vector<std::string> FDoubtful; // the scans needing a look, in their order
  TScanPipeline* FPipeline = nullptr; // Run's: the scans, each loaded while the one before is worked on
  std::size_t FScanIndex = 0;
};

} // namespace
} // namespace fq

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  fq::TBatchOptions options;
  try {
    options = fq::ParseBatchOptions(arguments);
  } catch (const fq::EUsageError& error) {
    std::cerr << fq::kProgramName << ": " << error.what() << "\nTry '" << fq::kProgramName << " --help'.\n";
    return 2;
  }
  if (options.help) {
    std::cout << fq::BatchHelpText();
    return 0;
  }
  if (options.version) {
    std::cout << fq::kProgramName << " " << FOTOQUILL_VERSION << "\n";
    return 0;
  }
  if (options.threads > 0)
    fq::TWorkPool::SetSharedThreads(options.threads);
  fq::SetUpSignals();
  try {
    return fq::TBatch(options, fq::gStop).Run();
  } catch (const fq::ECancelled&) {
    std::cerr << fq::kProgramName << ": stopped; the photos saved before are kept\n";
    return fq::kStoppedStatus;
  } catch (const std::exception& error) {
    std::cerr << fq::kProgramName << ": " << error.what() << "\n";
    return 1;
  }
}
