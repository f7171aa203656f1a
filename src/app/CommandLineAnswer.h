// The command-line questions answered on the terminal, before any window opens or a
// running instance is handed the command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fq {

// What to print on standard output and the status to end with.
struct TTerminalAnswer {
  std::string text;
  int exitCode = 0;
};

// The answer to the program's parameters (without the program's own name): "--help" or
// "-h" give the usage of the manual page, "--version" gives "fotoquill " + version; both
// end with status 0. Like every other parameter, only the first one is looked at; any
// other first parameter, and none at all, is for the window (nothing).
[[nodiscard]] std::optional<TTerminalAnswer> TerminalAnswer(std::span<const std::string_view> arguments,
                                                            std::string_view version);

} // namespace fq
