/*
 * Answers --help, -h and --version on the terminal by looking at the first parameter only; any
 * other case returns nothing and is left to the window.
 */
#include "app/CommandLineAnswer.h"

namespace fq {

namespace {

// The text printed for -h and --help; its first line lists the parameters that the window itself
// handles.
constexpr std::string_view kUsage =
    "Usage: fotoquill [FILE... | FOLDER | debug | saveas | uninstall]\n"
    "Find the photos on a flatbed scan and save each one in its own file.\n"
    "\n"
    "  FILE...      open these images as the list of scans when the window appears;\n"
    "               when Fotoquill is already running, the first file is handed to\n"
    "               the running window\n"
    "  FOLDER       open the folder's images, in name order, as the list of scans\n"
    "  debug        start with the diagnostic views and the log shown\n"
    "  saveas       offer \"Save single photo as...\" for saving one photo\n"
    "  uninstall    ask why Fotoquill is being removed, then end\n"
    "  -h, --help   show this help and end\n"
    "  --version    show the version and end\n"
    "\n"
    "The first parameter decides. See fotoquill(1).\n";

} // namespace

std::optional<TTerminalAnswer> TerminalAnswer(std::span<const std::string_view> arguments, std::string_view version) {
  // With no parameters at all, the window starts as usual.
  if (arguments.empty())
    return std::nullopt;
  const std::string_view first = arguments.front();
  // The comparison is exact: "--HELP", "-help" or a file named help all fall through to nothing.
  if (first == "--help" || first == "-h")
    return TTerminalAnswer{std::string(kUsage), 0};
  if (first == "--version")
    return TTerminalAnswer{"fotoquill " + std::string(version) + "\n", 0};
  return std::nullopt;
}

} // namespace fq
