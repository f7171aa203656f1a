// fotoquill-split run as a program: its command line, its exit status, the files it
// writes and the JSON it prints, on the sample scans and on the shared set of scans.
#include "SaveRefusal.h"

#include "detection/SplitOverlap.h"
#include "output/SavePlan.h"
#include "output/WriteSplits.h"
#include "imaging/ImageFile.h"
#include "imaging/JpegResolution.h"
#include "support/SaveFixtures.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "support/TruthFile.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <csignal>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace fq {
namespace {

namespace fs = std::filesystem;

struct TRun {
  int status = -1;
  int signal = 0; // the signal that ended the command, if one did
  std::string out;
  std::string err;
};

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Where the command's standard output goes.
enum class TOutputTo {
  File,       // a file of its own, read by Finish
  ClosedPipe, // a pipe whose reading end is closed, as when the reader of a pipeline quit
};

// The command started in folder (the current one when empty), its output going to
// files of its own. Killed and waited for when it goes unfinished (a test that failed
// half-way leaves no program running).
class TStartedSplit {
public:
  TStartedSplit(const std::vector<std::string>& arguments, const fs::path& folder,
                TOutputTo output = TOutputTo::File) {
    const std::string outPath = (FTemp / "stdout").string();
    const std::string errPath = (FTemp / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    if (output == TOutputTo::ClosedPipe && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!folder.empty())
      posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> argv{FOTOQUILL_SPLIT_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv)
      args.push_back(a.data());
    args.push_back(nullptr);
    const int spawned = posix_spawn(&FPid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // No one reads what the command writes into the pipe.
    for (const int end : pipeEnds)
      if (end >= 0)
        ::close(end);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
      FPid = -1;
    }
  }
  ~TStartedSplit() {
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      Wait();
    }
  }
  TStartedSplit(const TStartedSplit&) = delete;
  TStartedSplit& operator=(const TStartedSplit&) = delete;

  [[nodiscard]] pid_t Pid() const { return FPid; }

  // Waits for the end and keeps the exit status, which the witnesses' runner does not
  // give back; -1 when a signal ended the command.
  TRun Finish() {
    TRun run;
    if (FPid <= 0)
      return run;
    const int status = Wait();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = FileText(FTemp / "stdout");
    run.err = FileText(FTemp / "stderr");
    return run;
  }

private:
  int Wait() {
    int status = 0;
    while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
    return status;
  }

  test::TempDir FTemp;
  pid_t FPid = -1;
};

// Runs the command in folder (the current one when empty).
TRun RunSplit(const std::vector<std::string>& arguments, const fs::path& folder = {}) {
  return TStartedSplit(arguments, folder).Finish();
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path Sample(const char* name) { return test::SamplesDir() / name; }

// A split as the JSON line gives it, read by Python's json module, an independent
// parser: one tab-separated line per scan ("scan", path, width, height, dpi, count)
// and one per split ("split", cx, cy, width, height, angle, method, file).
struct TJsonSplit {
  TFrame frame;
  int method = 0;
  std::string file;
};
struct TJsonScan {
  std::string scan;
  int width = 0;
  int height = 0;
  int dpi = 0;
  std::string dpiSource;
  std::string fileDpi; // "None" when the file records none
  std::vector<TJsonSplit> splits;
};

std::vector<TJsonScan> ParseJsonLines(const std::string& output) {
  test::TempDir temp;
  std::ofstream(temp / "out.json", std::ios::binary) << output;
  const std::string script = R"(import json, sys
for line in open(sys.argv[1], encoding='utf-8'):
    o = json.loads(line)
    print('scan', o['scan'], o['width'], o['height'], o['dpi'], o['load_seconds'] >= 0 and o['detect_seconds'] >= 0,
          len(o['splits']), o['dpi_source'], o['file_dpi'], sep='\t')
    for s in o['splits']:
        print('split', s['cx'], s['cy'], s['width'], s['height'], s['angle'], s['method'], s['file'], sep='\t')
)";
  std::istringstream table(test::RunProgram({"python3", "-c", script, (temp / "out.json").string()}));
  std::vector<TJsonScan> scans;
  std::string line;
  while (std::getline(table, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');)
      fields.push_back(cell);
    if (fields[0] == "scan") {
      EXPECT_EQ(fields[5], "True") << line;
      scans.push_back({fields[1], std::stoi(fields[2]), std::stoi(fields[3]), std::stoi(fields[4]), fields[7],
                       fields[8], {}});
    } else {
      TJsonSplit split;
      split.frame = test::SplitAt(std::stold(fields[1]), std::stold(fields[2]), std::stold(fields[3]),
                                  std::stold(fields[4]), std::stold(fields[5]));
      split.method = std::stoi(fields[6]);
      split.file = fields[7];
      scans.back().splits.push_back(split);
    }
  }
  return scans;
}

TEST(FotoquillSplit, CommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* errorText; // part of standard error
  };
  const std::string scan = Sample("sample1.jpg").string();
  const std::vector<Case> cases{
      {{}, 2, "no scan given"},
      {{"--bogus", scan}, 2, "unknown option --bogus"},
      {{"--quality", "10", scan}, 2, "--quality takes a whole number from 20 to 100"},
      {{"--quality=abc", scan}, 2, "--quality"},
      {{"--format", "bmp", scan}, 2, "--format takes jpeg, tiff, png or gif"},
      {{"--angle", "30", scan}, 2, "--angle"},
      {{"--expand", "7.5", scan}, 2, "--expand"},
      {{"--corner", "50", "--nocorner", "40", scan}, 2, "at least 20 above"},
      {{scan, "-o"}, 2, "-o needs a value"},
      {{"--dry-run=yes", scan}, 2, "takes no value"},
      {{"-j", "0", scan}, 2, "-j takes a whole number from 1 to 256"},
      {{"--jobs=many", scan}, 2, "--jobs takes a whole number"},
      {{scan, "-j"}, 2, "-j needs a value"},
      {{scan, "--debug"}, 2, "--debug needs a value"},
  };
  for (const Case& c : cases) {
    const TRun run = RunSplit(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }

  const TRun help = RunSplit({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--recursive", "--output", "--format", "--quality", "--overwrite", "--dry-run", "--json",
                             "--doubtful-list", "--corner", "--nocorner", "--angle", "--expand", "--clip-edges",
                             "--jobs", "--debug",
                             "--verbose", "--help", "--version"}) {
    const std::size_t at = help.out.find(option);
    ASSERT_NE(at, std::string::npos) << option;
    // Every option but those that only show something tells its default.
    if (std::string(option) != "--help" && std::string(option) != "--version" && std::string(option) != "--debug") {
      EXPECT_NE(help.out.find("(default:", at), std::string::npos) << option;
    }
  }
  // Many runs into one folder: what holds, and how to start them.
  const std::size_t many = help.out.find("Running many at once:");
  ASSERT_NE(many, std::string::npos) << help.out;
  EXPECT_NE(help.out.find("xargs", many), std::string::npos);
  EXPECT_NE(help.out.find(" -P ", many), std::string::npos);
  const TRun version = RunSplit({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("fotoquill-split ", 0), 0u) << version.out;
}

// The two samples into the current folder: every print found and written, JPEG files
// with the scan's resolution, of the size the JSON gives.
TEST(FotoquillSplit, SamplesIntoTheCurrentFolder) {
  test::TempDir folder;
  const TRun run = RunSplit({"--json", Sample("sample1.jpg").string(), Sample("sample2.jpg").string()}, folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  // Standard error holds the one line that names the scans needing a look.
  EXPECT_EQ(run.err.rfind("fotoquill-split: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" of 2 scans need a look"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  const std::vector<TJsonScan> scans = ParseJsonLines(run.out);
  ASSERT_EQ(scans.size(), 2u);
  std::vector<std::string> expectedFiles;
  for (std::size_t s = 0; s < scans.size(); ++s) {
    const test::TScanTruth truth = test::ReadTruth(Sample(s == 0 ? "sample1.json" : "sample2.json"));
    EXPECT_EQ(scans[s].width, truth.width);
    EXPECT_EQ(scans[s].height, truth.height);
    EXPECT_EQ(scans[s].dpi, truth.dpi);
    EXPECT_EQ(scans[s].dpiSource, "file");
    EXPECT_EQ(scans[s].fileDpi, std::to_string(truth.dpi));
    EXPECT_EQ(scans[s].splits.size(), truth.photos.size());
    for (const test::TTruePhoto& photo : truth.photos) {
      long double best = 0;
      for (const TJsonSplit& split : scans[s].splits)
        best = std::max(best, SplitIntersectionOverUnion(test::SplitOf(photo), split.frame));
      EXPECT_GE(best, test::kGoodOverlap) << scans[s].scan << " " << photo.source;
    }
    const std::string base = s == 0 ? "sample1_" : "sample2_";
    for (std::size_t i = 0; i < scans[s].splits.size(); ++i) {
      const TJsonSplit& split = scans[s].splits[i];
      EXPECT_EQ(split.file, base + std::to_string(i + 1) + ".jpg");
      expectedFiles.push_back(split.file);
      const fs::path written = folder / split.file;
      ASSERT_TRUE(fs::exists(written)) << written;
      const TLoadedImage image = LoadImageFile(written);
      EXPECT_EQ(image.raster.Width(), std::lround(static_cast<double>(split.frame.width))) << written;
      EXPECT_EQ(image.raster.Height(), std::lround(static_cast<double>(split.frame.height))) << written;
      EXPECT_EQ(image.dpi, truth.dpi) << written;
    }
  }
  std::sort(expectedFiles.begin(), expectedFiles.end());
  EXPECT_EQ(FilesIn(folder.Path()), expectedFiles);
}

// Every split's confidence and doubts and every scan's verdict, as the JSON gives them
// (read by Python's json module), agree with each other, with the line on standard error
// and with --doubtful-list, which names the doubtful scans one a line, in their order.
// A picture over the whole bed gives splits up to the scan's edges, each doubtful. The
// status stays 0: a doubt is no failure.
TEST(FotoquillSplit, DoubtsInTheJsonTheSummaryAndTheList) {
  test::TempDir folder;
  const fs::path wholeBed = folder / "wholebed.png";
  TRaster picture(2550, 3300);
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x) {
      row[3 * x] = static_cast<std::uint8_t>(128 + 90 * std::sin(x / 97.0) * std::cos(y / 131.0));
      row[3 * x + 1] = static_cast<std::uint8_t>(110 + 80 * std::sin((x + y) / 173.0));
      row[3 * x + 2] = static_cast<std::uint8_t>(90 + 60 * std::cos(x / 59.0 - y / 83.0));
    }
  }
  TImageMetadata metadata;
  metadata.dpi = 300;
  test::WriteBytes(wholeBed, EncodeImage(picture, sffPNG, 0, metadata));
  const std::vector<std::string> scans{Sample("sample1.jpg").string(), wholeBed.string(),
                                       Sample("sample2.jpg").string()};
  const fs::path list = folder / "look.txt";
  std::vector<std::string> arguments{"--dry-run", "--json", "--doubtful-list", list.string()};
  arguments.insert(arguments.end(), scans.begin(), scans.end());
  const TRun run = RunSplit(arguments);
  ASSERT_EQ(run.status, 0) << run.err;

  std::ofstream(folder / "out.json", std::ios::binary) << run.out;
  // Per scan: its path, doubtful, its unexplained content; per split: confidence, doubts.
  const std::string script = R"(import json, sys
for line in open(sys.argv[1], encoding='utf-8'):
    o = json.loads(line)
    print('scan', o['scan'], o['doubtful'], '|'.join(o['unexplained']), sep='\t')
    for s in o['splits']:
        print('split', s['confidence'], '|'.join(s['doubts']), sep='\t')
)";
  std::istringstream table(test::RunProgram({"python3", "-c", script, (folder / "out.json").string()}));
  struct TScanDoubts {
    std::string scan;
    bool doubtful = false;
    std::string unexplained;
    std::vector<std::string> doubts;
  };
  std::vector<TScanDoubts> got;
  for (std::string line; std::getline(table, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');)
      fields.push_back(cell);
    fields.resize(4);
    if (fields[0] == "scan") {
      got.push_back({fields[1], fields[2] == "True", fields[3], {}});
    } else {
      ASSERT_FALSE(got.empty()) << line;
      const double confidence = std::stod(fields[1]);
      EXPECT_GE(confidence, 0) << line;
      EXPECT_LE(confidence, 1) << line;
      got.back().doubts.push_back(fields[2]);
    }
  }
  ASSERT_EQ(got.size(), scans.size()) << run.out;
  std::string expectedList;
  std::string named;
  std::size_t doubtful = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].scan, scans[i]);
    const bool anyDoubt = std::any_of(got[i].doubts.begin(), got[i].doubts.end(),
                                      [](const std::string& doubts) { return !doubts.empty(); });
    EXPECT_EQ(got[i].doubtful, anyDoubt || !got[i].unexplained.empty()) << got[i].scan;
    if (got[i].doubtful) {
      expectedList += scans[i] + "\n";
      named += (doubtful == 0 ? ": " : ", ") + fs::path(scans[i]).filename().string();
      ++doubtful;
    }
  }
  ASSERT_FALSE(got[1].doubts.empty()) << run.out;
  for (const std::string& doubts : got[1].doubts)
    EXPECT_FALSE(doubts.empty()) << run.out;
  EXPECT_TRUE(got[1].doubtful);
  EXPECT_EQ(test::FileText(list), expectedList);
  EXPECT_EQ(run.err, "fotoquill-split: " + std::to_string(doubtful) + " of 3 scans need a look" + named + "\n");
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"look.txt", "out.json", "wholebed.png"}));

  // Without refinement nothing is judged: no confidence, no doubt, no scan to look at.
  const TRun unrefined = RunSplit({"--dry-run", "--json", "--no-refine", "--doubtful-list", list.string(), scans[1]});
  ASSERT_EQ(unrefined.status, 0) << unrefined.err;
  EXPECT_EQ(unrefined.out.find("\"confidence\""), std::string::npos) << unrefined.out;
  EXPECT_NE(unrefined.out.find("\"doubtful\": false"), std::string::npos) << unrefined.out;
  EXPECT_EQ(unrefined.err, "fotoquill-split: 0 of 1 scan needs a look\n");
  EXPECT_EQ(test::FileText(list), "");
}

// Outcomes that are not all well: the status says so, the reason goes to standard error,
// and what could be done is done.
TEST(FotoquillSplit, FailuresAndWhatSurvivesThem) {
  test::TempDir folder;
  const fs::path out = folder / "out";
  const std::string sample = Sample("sample2.jpg").string();
  test::WriteBytes(folder / "broken.jpg", {0xFF, 0xD8, 0xFF, 0x00});

  // An unreadable scan is reported; the next one is still split (into a folder made for it).
  TRun run = RunSplit({"-o", out.string(), (folder / "broken.jpg").string(), (folder / "none.jpg").string(), sample});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("broken.jpg: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("none.jpg: "), std::string::npos) << run.err;
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"sample2_1.jpg", "sample2_2.jpg", "sample2_3.jpg"}));

  // Files of these names exist: without --overwrite nothing of that scan is written.
  test::WriteBytes(out / "sample2_2.jpg", {'o', 'l', 'd'});
  run = RunSplit({"-o", out.string(), sample});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("--overwrite"), std::string::npos) << run.err;
  EXPECT_EQ(FileText(out / "sample2_2.jpg"), "old");
  run = RunSplit({"-o", out.string(), "--overwrite", sample});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(FileText(out / "sample2_2.jpg"), "old");

  // Two scans of one name: the second would replace the first one's photos.
  fs::create_directory(folder / "a");
  fs::create_directory(folder / "b");
  fs::copy_file(sample, folder / "a" / "s.jpg");
  fs::copy_file(Sample("sample1.jpg"), folder / "b" / "s.jpg");
  const fs::path twice = folder / "twice";
  run = RunSplit({"--overwrite", "-o", twice.string(), (folder / "a" / "s.jpg").string(), (folder / "b" / "s.jpg").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("earlier scan"), std::string::npos) << run.err;
  EXPECT_EQ(FilesIn(twice), (std::vector<std::string>{"s_1.jpg", "s_2.jpg", "s_3.jpg"}));

  // A folder nothing can be written into, for anyone.
  run = RunSplit({"-o", "/proc/fotoquill", sample});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("/proc/fotoquill"), std::string::npos) << run.err;
}

// No one is there to ask: the plan of the save and the command line decide. Two photos
// of one name (letter case aside) are an error whatever the options, since one file
// would replace the other; files already in the folder are replaced only with
// --overwrite; names that cannot be used are an error.
TEST(FotoquillSplit, SaveRefusalFollowsThePlanAndTheOptions) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, TFileNameResult>> names;
    bool overwrite;
    std::optional<std::string> refusal;
  };
  const std::string duplicate = "two photos would share the file name s_1.jpg (letter case aside); nothing saved";
  const std::string invalid = "the scan's name cannot name photo files; nothing saved (rename the scan)";
  const std::string existing = "files of these names exist in /out; nothing saved (--overwrite replaces them)";
  const std::vector<Case> cases{
      {"nothing in the way", {{"s_1.jpg", fnAvailable}, {"s_2.jpg", fnAvailable}}, false, std::nullopt},
      {"nothing in the way, --overwrite", {{"s_1.jpg", fnAvailable}, {"s_2.jpg", fnAvailable}}, true, std::nullopt},
      {"one name twice", {{"s_1.jpg", fnAvailable}, {"S_1.JPG", fnAvailable}}, false, duplicate},
      {"one name twice, --overwrite", {{"s_1.jpg", fnAvailable}, {"S_1.JPG", fnAvailable}}, true, duplicate},
      {"one name twice and taken, --overwrite", {{"s_1.jpg", fnTaken}, {"s_1.jpg", fnTaken}}, true, duplicate},
      {"a name that cannot be used", {{"s?_1.jpg", fnInvalid}, {"s?_2.jpg", fnInvalid}}, false, invalid},
      {"a name that cannot be used, --overwrite", {{"s?_1.jpg", fnInvalid}, {"s_2.jpg", fnTaken}}, true, invalid},
      {"a file exists", {{"s_1.jpg", fnAvailable}, {"s_2.jpg", fnTaken}}, false, existing},
      {"a file exists, --overwrite", {{"s_1.jpg", fnAvailable}, {"s_2.jpg", fnTaken}}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    TSplitList splits;
    for (const auto& [name, state] : c.names) {
      splits.emplace_back();
      splits.back().filename = name;
      splits.back().nameinfo = state;
    }
    EXPECT_EQ(SaveRefusal(PlanSaveAll(splits), splits, c.overwrite, "/out"), c.refusal) << c.what;
  }
}

TEST(FotoquillSplit, DryRunWritesNothingAndPngCarriesTheResolution) {
  test::TempDir folder;
  const std::string sample = Sample("sample2.jpg").string();
  TRun run = RunSplit({"--dry-run", "-o", (folder / "out").string(), sample});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("sample2_1.jpg"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(folder / "out"));

  run = RunSplit({"--format", "png", "-o", (folder / "png").string(), sample});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FilesIn(folder / "png"), (std::vector<std::string>{"sample2_1.png", "sample2_2.png", "sample2_3.png"}));
  const int dpi = test::ReadTruth(Sample("sample2.json")).dpi;
  EXPECT_EQ(test::ExifTool({"-s", "-s", "-s", "-PixelsPerUnitX", "-PixelUnits", (folder / "png" / "sample2_1.png").string()}),
            std::to_string(std::lround(dpi / 0.0254)) + "\nmeters\n");
}

// --debug writes, beside what the run writes anyway, a reduced picture of the scan with
// the splits and the seams looked at, the list of those seams, and the list of the
// changes the refinement's rules made.
TEST(FotoquillSplit, DebugWritesThePictureAndTheSeams) {
  test::TempDir folder;
  const std::string sample = Sample("sample2.jpg").string();
  const TRun run = RunSplit({"--dry-run", "--debug", (folder / "debug").string(), sample});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FilesIn(folder / "debug"), (std::vector<std::string>{"sample2.jpg.debug.png", "sample2.jpg.rules.txt",
                                                                 "sample2.jpg.seams.txt"}));
  const TLoadedImage picture = LoadImageFile(folder / "debug" / "sample2.jpg.debug.png");
  const TLoadedImage scan = LoadImageFile(sample);
  EXPECT_LE(std::max(picture.raster.Width(), picture.raster.Height()), 1600);
  // Reduced by a whole factor: the picture's size is the scan's over it.
  const int factor = scan.raster.Width() / picture.raster.Width();
  ASSERT_GE(factor, 1);
  EXPECT_EQ(picture.raster.Height(), scan.raster.Height() / factor);
  const std::string seams = test::FileText(folder / "debug" / "sample2.jpg.seams.txt");
  EXPECT_EQ(seams.rfind("seam score line x0 y0 x1 y1 cut\n", 0), 0u) << seams;
  // One line per event under the header: its number, the rule, and two rectangles of five
  // numbers each (or "none"), tab-separated; every split of this sample is snapped.
  std::istringstream rules(test::FileText(folder / "debug" / "sample2.jpg.rules.txt"));
  std::string line;
  ASSERT_TRUE(std::getline(rules, line));
  EXPECT_EQ(line, "event\trule\tbefore (cx cy width height angle)\tafter (cx cy width height angle)");
  int events = 0, snaps = 0;
  while (std::getline(rules, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');)
      fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u) << line;
    EXPECT_EQ(fields[0], std::to_string(++events)) << line;
    snaps += fields[1] == "snap" ? 1 : 0;
    for (const std::size_t at : {std::size_t{2}, std::size_t{3}}) {
      if (fields[at] == "none")
        continue;
      std::istringstream numbers(fields[at]);
      double value = 0;
      int count = 0;
      while (numbers >> value)
        ++count;
      EXPECT_EQ(count, 5) << line;
    }
  }
  EXPECT_GE(snaps, 3) << "sample2 holds three prints";
}

// An archive scan: a TIFF master at 400 dpi with an Adobe RGB profile. Every photo in
// every format that holds them keeps both, and --json reports the scan's resolution.
TEST(FotoquillSplit, PhotosKeepTheScansResolutionAndProfile) {
  const fs::path profile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
  ASSERT_TRUE(fs::exists(profile)) << "scripts/install-deps installs colord-data";
  test::TempDir folder;
  const fs::path scan = folder / "master.tif";
  test::Magick({Sample("sample2.jpg").string(), "-units", "PixelsPerInch", "-density", "400", "-profile",
                profile.string(), scan.string()});
  const std::vector<std::uint8_t> expected = test::ReadBytes(profile);
  for (const char* format : {"jpg", "tif", "png"}) {
    SCOPED_TRACE(format);
    const fs::path out = folder / format;
    const TRun run = RunSplit({"--json", "--format", format, "-o", out.string(), scan.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<TJsonScan> scans = ParseJsonLines(run.out);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].dpi, 400);
    ASSERT_FALSE(scans[0].splits.empty());
    for (const TJsonSplit& split : scans[0].splits) {
      const fs::path photo = out / split.file;
      const std::string bytes = test::ExifTool({"-b", "-ICC_Profile", photo.string()});
      EXPECT_TRUE(std::vector<std::uint8_t>(bytes.begin(), bytes.end()) == expected) << photo;
      const TLoadedImage image = LoadImageFile(photo);
      EXPECT_EQ(image.dpi, 400) << photo;
      EXPECT_TRUE(image.iccProfile == expected) << photo;
    }
  }
}

// A copy shrunk to a quarter of its pixels for mail, its file still saying 600 dpi, would
// be a bed of 1.1 x 1.4 inch. It is measured as the whole bed it is instead: --json gives
// the resolution used, where it came from and the file's own, standard error says so, the
// photos are found as on the scan and are written with the resolution used.
TEST(FotoquillSplit, AResolutionThatCannotBeTrueIsReplacedSaidAndWritten) {
  test::TempDir folder;
  const fs::path copy = folder / "mailed.jpg";
  test::Magick({Sample("sample1.jpg").string(), "-resize", "25%", "-units", "PixelsPerInch", "-density", "600",
                copy.string()});
  const TRun run = RunSplit({"--json", "--format", "png", "-o", (folder / "out").string(), copy.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<TJsonScan> scans = ParseJsonLines(run.out);
  ASSERT_EQ(scans.size(), 1u);
  // 638 x 825 pixels: the width gives 75 dots per inch of an 8.5-inch bed.
  EXPECT_EQ(scans[0].width, 638);
  EXPECT_EQ(scans[0].dpi, 75);
  EXPECT_EQ(scans[0].dpiSource, "scan size");
  EXPECT_EQ(scans[0].fileDpi, "600");
  EXPECT_NE(run.err.find(copy.string() + ": The file says 600 DPI, which would make the scan 1.1 x 1.4 inches, "
                                          "smaller than a scanner's bed; it is measured at 75 DPI, as a whole bed."),
            std::string::npos)
      << run.err;
  const test::TScanTruth truth = test::ReadTruth(Sample("sample1.json"));
  ASSERT_EQ(scans[0].splits.size(), truth.photos.size());
  const long double scale = 638.0L / truth.width;
  for (const test::TTruePhoto& photo : truth.photos) {
    TFrame quarter = test::SplitOf(photo);
    quarter.centerpt.X = (quarter.centerpt.X + 0.5L) * scale - 0.5L;
    quarter.centerpt.Y = (quarter.centerpt.Y + 0.5L) * scale - 0.5L;
    quarter.width *= scale;
    quarter.height *= scale;
    long double best = 0;
    for (const TJsonSplit& split : scans[0].splits)
      best = std::max(best, SplitIntersectionOverUnion(quarter, split.frame));
    EXPECT_GE(best, 0.9L) << photo.cx << ", " << photo.cy;
  }
  for (const TJsonSplit& split : scans[0].splits)
    EXPECT_EQ(LoadImageFile(folder / "out" / split.file).dpi, 75) << split.file;
}

// A folder stands for its image files in name order, its subfolders only with -r; a
// PNG named .jpg is split like any other scan; standard output names what was written.
TEST(FotoquillSplit, FoldersGiveTheirImageFilesInNameOrder) {
  test::TempDir folder;
  const fs::path scans = folder / "scans";
  fs::create_directories(scans / "more");
  fs::copy_file(Sample("sample2.jpg"), scans / "b.jpg");
  // Another format behind the extension: the content decides.
  test::WriteBytes(scans / "a.jpg", EncodeImage(LoadImageFile(Sample("sample2.jpg")).raster, sffPNG, 0));
  fs::copy_file(Sample("sample2.jpg"), scans / "more" / "c.jpg");
  test::WriteBytes(scans / "notes.txt", {'h', 'i'});

  const fs::path out = folder / "out";
  TRun run = RunSplit({"-o", out.string(), scans.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string a = (scans / "a.jpg").string();
  const std::string b = (scans / "b.jpg").string();
  EXPECT_EQ(run.out, a + ": 3 photos a_1.jpg a_2.jpg a_3.jpg\n" + b + ": 3 photos b_1.jpg b_2.jpg b_3.jpg\n");
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"a_1.jpg", "a_2.jpg", "a_3.jpg", "b_1.jpg", "b_2.jpg", "b_3.jpg"}));

  const fs::path deep = folder / "deep";
  run = RunSplit({"-r", "-o", deep.string(), scans.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find((scans / "more" / "c.jpg").string() + ": 3 photos c_1.jpg c_2.jpg c_3.jpg\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(FilesIn(deep).size(), 9u);

  // A folder with no image files: reported, and the status says so.
  fs::create_directory(folder / "empty");
  test::WriteBytes(folder / "empty" / "notes.txt", {'h', 'i'});
  run = RunSplit({"-o", out.string(), (folder / "empty").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("no image files"), std::string::npos) << run.err;
}

TEST(FotoquillSplit, StandardOutputNamesOnlyTheFilesWritten) {
  test::TempDir folder;
  const std::string sample = Sample("sample2.jpg").string();
  const fs::path out = folder / "out";
  TRun run = RunSplit({"-o", out.string(), sample});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, sample + ": 3 photos sample2_1.jpg sample2_2.jpg sample2_3.jpg\n");

  // The files exist: without --overwrite nothing is written, and the line says so.
  run = RunSplit({"-o", out.string(), sample});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, sample + ": 0 photos\n");

  // Nothing is written on a dry run: the line names the photos found.
  run = RunSplit({"--dry-run", "-o", (folder / "dry").string(), sample});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, sample + ": 3 photos sample2_1.jpg sample2_2.jpg sample2_3.jpg\n");
}

// Refinement is on unless --no-refine: the refined splits sit on the prints' outer edges
// (sample2's prints all have white borders), the unrefined ones are the grid's fit; and
// --trim-borders cuts those borders off, leaving each split smaller on both axes.
TEST(FotoquillSplit, RefinesByDefaultAndTrimsBordersWhenAsked) {
  const std::string sample = Sample("sample2.jpg").string();
  const test::TScanTruth truth = test::ReadTruth(Sample("sample2.json"));
  const auto bestOverlaps = [&](const TJsonScan& scan) {
    std::vector<long double> best;
    for (const test::TTruePhoto& photo : truth.photos) {
      long double overlap = 0;
      for (const TJsonSplit& split : scan.splits)
        overlap = std::max(overlap, SplitIntersectionOverUnion(test::SplitOf(photo), split.frame));
      best.push_back(overlap);
    }
    return best;
  };
  struct Case {
    std::vector<std::string> options;
    long double leastOverlap; // with the print's outer edge
    long double mostOverlap;
  };
  const std::vector<Case> cases{
      {{}, 0.98L, 1.0L},                 // on the paper's edge
      {{"--no-refine"}, 0.9L, 0.985L},    // the grid's fit: close, never that close on all three
      {{"--trim-borders"}, 0.5L, 0.95L}, // the picture inside the border only
  };
  std::vector<std::vector<TJsonSplit>> results;
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--dry-run", "--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(sample);
    const TRun run = RunSplit(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<TJsonScan> scans = ParseJsonLines(run.out);
    ASSERT_EQ(scans.size(), 1u);
    ASSERT_EQ(scans[0].splits.size(), truth.photos.size());
    const std::vector<long double> best = bestOverlaps(scans[0]);
    for (std::size_t i = 0; i < best.size(); ++i)
      EXPECT_GE(best[i], c.leastOverlap) << truth.photos[i].source << " with " << ::testing::PrintToString(c.options);
    EXPECT_LT(*std::min_element(best.begin(), best.end()), c.mostOverlap) << ::testing::PrintToString(c.options);
    results.push_back(scans[0].splits);
  }
  for (std::size_t i = 0; i < results[0].size(); ++i) {
    const TFrame& refined = results[0][i].frame;
    const TFrame& trimmed = results[2][i].frame;
    EXPECT_LT(trimmed.width, refined.width - 20) << results[0][i].file;
    EXPECT_LT(trimmed.height, refined.height - 20) << results[0][i].file;
  }
}

// The shared scans, all in one run: one JSON line each, every photo found as the
// detection tests expect, and every split written.
TEST(FotoquillSplit, SharedScansEndToEnd) {
  const fs::path scansFolder = test::SharedScansDir();
  if (!fs::is_directory(scansFolder))
    GTEST_SKIP() << "the shared scans are not at " << scansFolder << " (they lie beside the repository's clone)";
  std::vector<fs::path> truths;
  for (const auto& entry : fs::directory_iterator(scansFolder))
    if (entry.path().extension() == ".json")
      truths.push_back(entry.path());
  std::sort(truths.begin(), truths.end());
  ASSERT_FALSE(truths.empty());
  std::vector<std::string> arguments{"--json", "-o"};
  test::TempDir out;
  arguments.push_back(out.Path().string());
  std::map<std::string, test::TScanTruth> truthOf;
  for (const fs::path& json : truths) {
    const test::TScanTruth truth = test::ReadTruth(json);
    arguments.push_back((scansFolder / truth.scan).string());
    truthOf[arguments.back()] = truth;
  }

  const TRun run = RunSplit(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<TJsonScan> scans = ParseJsonLines(run.out);
  ASSERT_EQ(scans.size(), truths.size());
  std::size_t written = 0;
  for (const TJsonScan& scan : scans) {
    const test::TScanTruth& truth = truthOf.at(scan.scan);
    EXPECT_EQ(scan.width, truth.width) << scan.scan;
    EXPECT_EQ(scan.dpi, truth.dpi) << scan.scan;
    for (const test::TTruePhoto& photo : truth.photos) {
      long double best = 0;
      for (const TJsonSplit& split : scan.splits)
        best = std::max(best, SplitIntersectionOverUnion(test::SplitOf(photo), split.frame));
      const std::string key = truth.scan + " " + photo.source;
      if (!test::KnownMisses().contains(key)) {
        EXPECT_GE(best, test::kGoodOverlap) << key;
      }
    }
    for (const TJsonSplit& split : scan.splits) {
      ++written;
      EXPECT_EQ(ReadImageDPI(out / split.file), truth.dpi) << split.file;
    }
  }
  EXPECT_EQ(FilesIn(out.Path()).size(), written);
}


// Waits until a photo lies in the folder (a hidden staged file does not count), two
// minutes at the most; whether one does.
bool WaitForAPhoto(const fs::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  const auto photoWritten = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().filename().string().front() != '.')
        return true;
    return false;
  };
  while (!photoWritten() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return photoWritten();
}

// Ctrl+C or SIGTERM while the batch works: it stops at its next step with status 130 and
// a line on standard error. What it leaves are whole files, byte for byte what a run to
// the end writes, and no temporary file.
TEST(FotoquillSplit, SignalStopsTheBatchBetweenSteps) {
  test::TempDir folder;
  fs::copy_file(Sample("sample1.jpg"), folder / "whole.jpg");
  const TRun whole = RunSplit({"-o", (folder / "whole").string(), (folder / "whole.jpg").string()});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::size_t photosPerScan = FilesIn(folder / "whole").size();
  ASSERT_GE(photosPerScan, 2u);
  // Copies of one scan under other names: each gives the same photos.
  constexpr int kScans = 10;
  std::vector<std::string> scans;
  for (int k = 1; k <= kScans; ++k) {
    scans.push_back((folder / ("scan" + std::to_string(k) + ".jpg")).string());
    fs::copy_file(Sample("sample1.jpg"), scans.back());
  }

  for (const int signal : {SIGINT, SIGTERM}) {
    const fs::path out = folder / ("out" + std::to_string(signal));
    // More threads than scans in memory: the next scan loads while photos are written.
    std::vector<std::string> arguments{"-j", "3", "-o", out.string()};
    arguments.insert(arguments.end(), scans.begin(), scans.end());
    TStartedSplit batch(arguments, {});
    ASSERT_GT(batch.Pid(), 0);
    // As soon as the first photo is written.
    ASSERT_TRUE(WaitForAPhoto(out)) << "no photo written";
    ASSERT_EQ(::kill(batch.Pid(), signal), 0);
    const TRun run = batch.Finish();

    EXPECT_EQ(run.status, 130) << signal << ": " << run.err;
    EXPECT_NE(run.err.find("fotoquill-split: stopped"), std::string::npos) << run.err;
    const std::vector<std::string> files = FilesIn(out);
    EXPECT_FALSE(files.empty()) << signal;
    EXPECT_LT(files.size(), kScans * photosPerScan) << signal << ": the batch ran to its end";
    for (const std::string& name : files) {
      ASSERT_NE(name.front(), '.') << signal << ": a temporary file is left: " << name;
      // scan7_3.jpg holds what whole_3.jpg holds.
      const std::string photo = name.substr(name.find('_'));
      EXPECT_EQ(test::ReadBytes(out / name), test::ReadBytes(folder / "whole" / ("whole" + photo))) << name;
      const TRaster decoded = test::MagickRead(out / name);
      EXPECT_EQ(decoded.Width(), LoadImageFile(out / name).raster.Width()) << name;
      EXPECT_GT(decoded.Height(), 0) << name;
    }
  }
}

// The names a scan's line on standard output gives ("SCAN: N photos NAME..."), checked
// against the number it gives; none when the scan has no line.
std::vector<std::string> NamesOnTheLine(const std::string& out, const std::string& scan) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(scan + ": ", 0) != 0)
      continue;
    std::istringstream words(line.substr(scan.size() + 2));
    std::size_t count = 0;
    std::string unit;
    words >> count >> unit;
    std::vector<std::string> names;
    for (std::string name; words >> name;)
      names.push_back(name);
    EXPECT_EQ(names.size(), count) << line;
    return names;
  }
  return {};
}

// Runs started together into one folder, over scans in different folders that share a
// name, again and again. However they interleave, every file a run names is there and
// holds one of that scan's photos (each at most once), the folder holds exactly the
// photos named, and no temporary file is left. A run that plans after another has
// written finds its names taken and saves nothing; one whose names are taken while it
// writes takes free names instead of replacing the other run's photos.
TEST(FotoquillSplit, RunsSharingAFolderLoseNoPhoto) {
  test::TempDir folder;
  // Three scans named s.jpg: four prints, three prints, and those three mirrored.
  const std::vector<fs::path> scans{folder / "a" / "s.jpg", folder / "b" / "s.jpg", folder / "c" / "s.jpg"};
  for (const fs::path& scan : scans)
    fs::create_directory(scan.parent_path());
  fs::copy_file(Sample("sample1.jpg"), scans[0]);
  fs::copy_file(Sample("sample2.jpg"), scans[1]);
  test::Magick({Sample("sample2.jpg").string(), "-flop", scans[2].string()});
  // Each scan split alone: the bytes of its photos.
  std::vector<std::vector<std::vector<std::uint8_t>>> photos;
  for (std::size_t k = 0; k < scans.size(); ++k) {
    const fs::path out = folder / ("alone" + std::to_string(k));
    const TRun run = RunSplit({"-j", "1", "-o", out.string(), scans[k].string()});
    ASSERT_EQ(run.status, 0) << run.err;
    photos.emplace_back();
    for (const std::string& name : FilesIn(out))
      photos.back().push_back(test::ReadBytes(out / name));
    ASSERT_GE(photos.back().size(), 3u) << scans[k];
  }
  ASSERT_EQ(photos[0].size(), 4u);
  ASSERT_NE(photos[1], photos[2]);

  constexpr int kRounds = 12;
  int renamed = 0; // photos written under a name other than their own: runs that met
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path out = folder / ("together" + std::to_string(round));
    fs::create_directory(out);
    std::vector<std::unique_ptr<TStartedSplit>> started;
    for (const fs::path& scan : scans)
      started.push_back(std::make_unique<TStartedSplit>(
          std::vector<std::string>{"-j", "1", "-o", out.string(), scan.string()}, fs::path()));
    std::size_t reported = 0;
    for (std::size_t k = 0; k < scans.size(); ++k) {
      const TRun run = started[k]->Finish();
      const std::vector<std::string> names = NamesOnTheLine(run.out, scans[k].string());
      if (run.status == 0) {
        EXPECT_EQ(names.size(), photos[k].size()) << run.out;
      } else {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("files of these names exist"), std::string::npos) << run.err;
        EXPECT_TRUE(names.empty()) << run.out;
      }
      std::vector<bool> used(photos[k].size(), false);
      for (std::size_t i = 0; i < names.size(); ++i) {
        renamed += names[i] == "s_" + std::to_string(i + 1) + ".jpg" ? 0 : 1;
        ASSERT_TRUE(fs::exists(out / names[i])) << scans[k] << " named " << names[i];
        const auto at = std::find(photos[k].begin(), photos[k].end(), test::ReadBytes(out / names[i]));
        ASSERT_NE(at, photos[k].end()) << names[i] << " does not hold a photo of " << scans[k];
        const auto photo = static_cast<std::size_t>(at - photos[k].begin());
        EXPECT_FALSE(used[photo]) << names[i] << ": a photo named twice";
        used[photo] = true;
      }
      reported += names.size();
    }
    const std::vector<std::string> files = FilesIn(out);
    EXPECT_EQ(files.size(), reported) << ::testing::PrintToString(files);
    for (const std::string& name : files)
      EXPECT_NE(name.front(), '.') << "a temporary file is left: " << name;
  }
  RecordProperty("photos_renamed", renamed);
}

// The batch's way with a name taken between its plan and its write (BatchWriteOptions),
// with and without --overwrite: the file there is never replaced; the photo takes the
// next free name and its split says which. With --overwrite, the file the plan saw is
// replaced while it is still the one there.
TEST(FotoquillSplit, ANameTakenAfterThePlanGivesWayToTheNextFreeName) {
  enum class TMeanwhile { Nothing, Appears, RenamedOver };
  struct Case {
    const char* what;
    bool oldFile; // s_1.png there when the plan is made
    bool overwrite;
    TMeanwhile meanwhile;
    const char* firstName; // where the first photo goes
  };
  const std::vector<Case> cases{
      {"a file appears", false, false, TMeanwhile::Appears, "s_4.png"},
      {"a file appears, --overwrite", false, true, TMeanwhile::Appears, "s_4.png"},
      {"the file seen replaced by another, --overwrite", true, true, TMeanwhile::RenamedOver, "s_4.png"},
      {"the file seen still there, --overwrite", true, true, TMeanwhile::Nothing, "s_1.png"},
      {"nothing in the way", false, false, TMeanwhile::Nothing, "s_1.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    if (c.oldFile)
      test::WriteText(folder / "s_1.png", "old");
    TSplitList splits = test::ThreeSplits("s_1.png", "s_2.png", "s_3.png");
    splits[0].nameinfo = c.oldFile ? fnTaken : fnAvailable;
    const TSaveSettings settings = test::SettingsFor(folder.Path());
    const std::vector<std::uint8_t> picture = EncodeSplit(test::TwoBlockScan(), splits[0], settings);
    const TSavePlan plan = PlanSaveAll(splits, folder.Path());
    ASSERT_EQ(SaveRefusal(plan, splits, c.overwrite, folder.Path()), std::nullopt);
    // Told before the last photo is written beside its target, when none is in place.
    const auto meanwhile = [&](int position, int, const std::string&) {
      if (position == 2 && c.meanwhile != TMeanwhile::Nothing) {
        test::WriteText(folder / "theirs.tmp", "theirs");
        fs::rename(folder / "theirs.tmp", folder / "s_1.png");
      }
    };

    const TWriteResult result = WriteSplits(test::TwoBlockScan(), splits, settings, nullptr, meanwhile,
                                            BatchWriteOptions(plan, c.overwrite, "/scans/b/s.jpg"));

    EXPECT_TRUE(result.allWritten);
    EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(splits[0].filename, c.firstName);
    EXPECT_EQ(splits[0].nameinfo, fnSaved);
    EXPECT_EQ(test::ReadBytes(folder / c.firstName), picture);
    std::vector<std::string> files{"s_1.png", "s_2.png", "s_3.png"};
    if (std::string(c.firstName) != "s_1.png") {
      files.push_back(c.firstName);
      EXPECT_EQ(FileText(folder / "s_1.png"), "theirs");
    }
    EXPECT_EQ(FilesIn(folder.Path()), files);
  }
}

// A run under a file-size limit (ulimit -f) that no photo fits: every photo is reported
// as not saved with the system's reason, as on a full disc, the status says so, and no
// temporary file is left; the signal of the limit does not end the run half-way.
TEST(FotoquillSplit, TheFileSizeLimitFailsLikeAFullDisc) {
  test::TempDir folder;
  const fs::path out = folder / "out";
  fs::create_directory(out);
  const std::string sample = Sample("sample2.jpg").string();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 16 * 1024; // below every photo of the sample, above the messages
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  TStartedSplit started({"-o", out.string(), sample}, {}); // the limit goes with it
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  const TRun run = started.Finish();

  EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, sample + ": 0 photos\n");
  for (int i = 1; i <= 3; ++i) {
    const std::string photo = (out / ("sample2_" + std::to_string(i) + ".jpg")).string();
    EXPECT_NE(run.err.find(sample + ": could not save " + photo + ": Cannot write " + photo + ": File too large\n"),
              std::string::npos)
        << run.err;
  }
  EXPECT_NE(run.err.find(sample + ": 3 of 3 photos could not be saved"), std::string::npos) << run.err;
  EXPECT_TRUE(FilesIn(out).empty()) << ::testing::PrintToString(FilesIn(out));
}

// Standard output closed (the reader of a pipeline quit): SIGPIPE does not end the batch;
// it stops after the scan whose line it could not write, with status 1 and the reason,
// that scan's photos whole, the later scans not begun, and no temporary file left.
TEST(FotoquillSplit, AClosedStandardOutputStopsTheBatchWithAnError) {
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "lines");
    test::TempDir folder;
    std::vector<std::string> arguments{"-o", (folder / "out").string()};
    if (json)
      arguments.push_back("--json");
    for (const char* name : {"x1.jpg", "x2.jpg", "x3.jpg"}) {
      fs::copy_file(Sample("sample2.jpg"), folder / name);
      arguments.push_back((folder / name).string());
    }
    TStartedSplit started(arguments, {}, TOutputTo::ClosedPipe);
    const TRun run = started.Finish();
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("fotoquill-split: cannot write to standard output: Broken pipe"), std::string::npos)
        << run.err;
    EXPECT_EQ(FilesIn(folder / "out"), (std::vector<std::string>{"x1_1.jpg", "x1_2.jpg", "x1_3.jpg"}));
  }
}

// A hang-up (the terminal closed) does not end the batch half-way through a file: it
// goes on to its end, as under nohup, and writes every photo whole.
TEST(FotoquillSplit, AHangUpLetsTheBatchFinish) {
  test::TempDir folder;
  constexpr int kScans = 4;
  std::vector<std::string> arguments{"-j", "2", "-o", (folder / "out").string()};
  for (int k = 1; k <= kScans; ++k) {
    arguments.push_back((folder / ("scan" + std::to_string(k) + ".jpg")).string());
    fs::copy_file(Sample("sample2.jpg"), arguments.back());
  }
  TStartedSplit batch(arguments, {});
  ASSERT_GT(batch.Pid(), 0);
  ASSERT_TRUE(WaitForAPhoto(folder / "out")) << "no photo written";
  ASSERT_EQ(::kill(batch.Pid(), SIGHUP), 0);
  const TRun run = batch.Finish();

  EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected;
  for (int k = 1; k <= kScans; ++k)
    for (int i = 1; i <= 3; ++i)
      expected.push_back("scan" + std::to_string(k) + "_" + std::to_string(i) + ".jpg");
  EXPECT_EQ(FilesIn(folder / "out"), expected);
}

// However many threads work, the batch writes the same: every file byte for byte, the
// same lines on standard output and standard error, the same status; also with a scan
// that fails in the middle of the batch (its line and message in its place) and with
// the next scan loading while the one before is written.
TEST(FotoquillSplit, ThreadsChangeNothingButTheTime) {
  test::TempDir folder;
  fs::copy_file(Sample("sample2.jpg"), folder / "a.jpg");
  test::WriteBytes(folder / "b.jpg", {0xFF, 0xD8, 0xFF, 0x00}); // cannot be decoded
  fs::copy_file(Sample("sample1.jpg"), folder / "c.jpg");
  test::WriteBytes(folder / "d.png", EncodeImage(LoadImageFile(Sample("sample2.jpg")).raster, sffPNG, 0));
  const std::vector<std::string> scans{(folder / "a.jpg").string(), (folder / "b.jpg").string(),
                                       (folder / "c.jpg").string(), (folder / "d.png").string()};
  struct TOutcome {
    TRun run;
    std::vector<std::string> files;
  };
  const auto runWith = [&](const std::string& threads, const std::vector<std::string>& options) {
    const fs::path out = folder / ("out" + threads + std::to_string(options.size()));
    std::vector<std::string> arguments{"-j", threads, "-o", out.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), scans.begin(), scans.end());
    TOutcome outcome{RunSplit(arguments), {}};
    if (fs::is_directory(out))
      for (const std::string& name : FilesIn(out))
        outcome.files.push_back(name + ":" + FileText(out / name));
    return outcome;
  };
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--format", "png", "-v"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    const TOutcome one = runWith("1", options);
    EXPECT_EQ(one.run.status, 1) << one.run.err;
    EXPECT_GE(one.files.size(), 9u); // three scans of three photos or more
    // The failing scan is told in its place: after the first scan's line, before the third's.
    const std::string a = scans[0] + ": 3 photos";
    const std::string c = scans[2] + ": ";
    ASSERT_NE(one.run.out.find(a), std::string::npos) << one.run.out;
    EXPECT_LT(one.run.out.find(a), one.run.out.find(c)) << one.run.out;
    EXPECT_NE(one.run.err.find(scans[1] + ": "), std::string::npos) << one.run.err;
    for (const std::string threads : {"2", "3"}) {
      const TOutcome many = runWith(threads, options);
      EXPECT_EQ(many.run.status, one.run.status) << threads;
      EXPECT_EQ(many.run.out, one.run.out) << threads;
      EXPECT_EQ(many.run.err, one.run.err) << threads;
      EXPECT_TRUE(many.files == one.files) << threads << ": the files differ";
    }
  }
}

} // namespace
} // namespace fq
