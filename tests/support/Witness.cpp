/*
 * Runs the external witness programs and moves rasters to and from them through PPM files in
 * temporary folders. RunProgram is the one place a process starts: it spawns the program, sends
 * its standard output and error to files, waits, and throws with the error text on failure. Magick
 * and ExifTool put their configured program paths in front of the arguments. MagickWrite,
 * MagickWriteFrames and MagickRead write or read PPM on the test's side, so ImageMagick does every
 * format conversion.
 */
#include "support/Witness.h"

#include "support/TestFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fq::test {

std::string RunProgram(const std::vector<std::string>& argv) {
  // args[0] below relies on argv being non-empty, and posix_spawnp would otherwise get an empty
  // file name.
  if (argv.empty() || argv[0].empty())
    throw std::runtime_error("no program to run (is the witness installed?)");
  // The folder and both capture files go when the function returns or throws, after the output has
  // been read.
  TempDir temp;
  const std::string outPath = (temp / "stdout").string();
  const std::string errPath = (temp / "stderr").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp searches PATH, so a bare name such as python3 works; it returns an error number
  // instead of setting errno, which is why strerror takes spawned.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
  int status = 0;
  // Retries only when a signal interrupted the wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const auto out = ReadBytes(outPath);
  // A child ended by a signal is not WIFEXITED, so it counts as failed too; the message carries
  // the command and its standard error.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const auto err = ReadBytes(errPath);
    std::string command;
    for (const std::string& a : argv)
      command += a + " ";
    throw std::runtime_error(command + "failed: " + std::string(err.begin(), err.end()));
  }
  return {out.begin(), out.end()};
}

std::string Magick(const std::vector<std::string>& args) {
  std::vector<std::string> argv{FOTOQUILL_MAGICK};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

std::string ExifTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{FOTOQUILL_EXIFTOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

void MagickWrite(const TRaster& raster, const std::string& output, const std::vector<std::string>& options) {
  TempDir temp;
  const auto input = temp / "in.ppm";
  WritePpm(raster, input);
  std::vector<std::string> args{input.string()};
  args.insert(args.end(), options.begin(), options.end());
  // ImageMagick reads its inputs, applies the options between them, then writes to the last
  // argument.
  args.push_back(output);
  Magick(args);
}

void MagickWriteFrames(const std::vector<const TRaster*>& frames, const std::string& output,
                       const std::vector<std::string>& options) {
  TempDir temp;
  std::vector<std::string> args;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto input = temp / ("frame" + std::to_string(i) + ".ppm");
    WritePpm(*frames[i], input);
    args.push_back(input.string());
  }
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(output);
  Magick(args);
}

TRaster MagickRead(const std::filesystem::path& path) {
  TempDir temp;
  const auto output = temp / "out.ppm";
  // Suffix [0] takes only the first image; removing alpha over white and forcing depth 8 gives a
  // PPM without alpha for ReadPpm.
  Magick({path.string() + "[0]", "-background", "white", "-alpha", "remove", "-alpha", "off", "-depth", "8",
          "ppm:" + output.string()});
  return ReadPpm(output);
}

} // namespace fq::test
