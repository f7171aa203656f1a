/*
 * Checks that TerminalAnswer answers `--help`, `-h` and `--version` only when they are the first
 * argument, each time with exit code 0 and text ending in a newline. Any other first argument, or
 * none, gives no answer, so the program goes on to its window. A further test checks that the help
 * names every parameter. The last test runs the built program with no display and a Qt platform
 * that does not exist, to show that the answer is printed before any GUI start.
 */
#include "app/CommandLineAnswer.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace fq {
namespace {

TEST(CommandLineAnswer, HelpAndVersionAreAnsweredAndEverythingElseGoesToTheWindow) {
  // One row per command line: the arguments as given after the program name, and the first line
  // the answer must have.
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<std::string> firstLine; // of the answer; nothing: the window takes it
  };
  const std::vector<Case> cases{
      {{"--help"}, "Usage: fotoquill [FILE... | FOLDER | debug | saveas | uninstall]"},
      {{"-h"}, "Usage: fotoquill [FILE... | FOLDER | debug | saveas | uninstall]"},
      {{"--help", "scan.jpg"}, "Usage: fotoquill [FILE... | FOLDER | debug | saveas | uninstall]"},
      {{"--version"}, "fotoquill 9.8.7"},
      {{"--version", "--help"}, "fotoquill 9.8.7"},
      // Only the first parameter is looked at.
      {{"scan.jpg", "--help"}, std::nullopt},
      {{"debug", "--version"}, std::nullopt},
      {{}, std::nullopt},
      {{"uninstall"}, std::nullopt},
      {{"--helpme"}, std::nullopt},
      {{"help"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Label for failure messages, chosen so that `front()` is called only on a non-empty list.
    const std::string shown = c.arguments.empty() ? "(none)" : std::string(c.arguments.front());
    // The version is passed in, and the `--version` rows expect it printed after the program name.
    const std::optional<TTerminalAnswer> answer = TerminalAnswer(c.arguments, "9.8.7");
    // ASSERT rather than EXPECT, because the lines below dereference `c.firstLine` and are only
    // valid when both sides agree.
    ASSERT_EQ(answer.has_value(), c.firstLine.has_value()) << shown;
    if (!answer)
      continue;
    EXPECT_EQ(answer->exitCode, 0) << shown;
    // Compares the text up to the first newline; for a one-line answer, `find` returns npos and
    // `substr` keeps the text up to its final newline.
    EXPECT_EQ(answer->text.substr(0, answer->text.find('\n')), *c.firstLine) << shown;
    EXPECT_EQ(answer->text.back(), '\n') << shown;
  }
}

TEST(CommandLineAnswer, TheHelpNamesEveryParameterOfTheManualPage) {
  const std::vector<std::string_view> help{"--help"};
  // `value()` throws if there is no answer, which fails the test rather than reading an empty
  // optional.
  const std::string text = TerminalAnswer(help, "1").value().text;
  for (const char* word : {"FILE", "FOLDER", "debug", "saveas", "uninstall", "--help", "--version"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
}

// The program answers before Qt starts: without any display, and so without a window or
// a hand-over to a running one.
TEST(CommandLineAnswer, TheProgramAnswersOnTheTerminalWithoutADisplay) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both display variables gone and a platform plugin that cannot load, any Qt GUI start
    // would fail, so exit code 0 with the expected output shows the answer came first.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    program.setProcessEnvironment(environment);
    program.start(FOTOQUILL_PROGRAM, {argument});
    // Waits up to 30 seconds; a program that hangs fails here instead of blocking the suite.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    // Only the start of the help is checked, while the version line must match the build's test
    // version exactly, newline included.
    if (std::string_view(argument) == "--help")
      EXPECT_TRUE(out.startsWith("Usage: fotoquill ")) << out.toStdString();
    else
      EXPECT_EQ(out, QString("fotoquill %1\n").arg(FOTOQUILL_TEST_VERSION));
  }
}

} // namespace
} // namespace fq
