// Every question and message the program shows goes through one Prompter, so that the
// code that asks needs no window of its own: the window answers with message boxes,
// tests from a script. The core never asks: it reports, and its callers ask.
#pragma once

#include <string>

namespace fq {

// The kinds of message and the fixed sets of buttons they come with.
enum class TPromptKind { Warning, Error, Information, Confirmation };
enum class TPromptButtons { Ok, YesNo, YesCancel };
enum class TPromptAnswer { Ok, Yes, No, Cancel };

class Prompter {
public:
  virtual ~Prompter() = default;

  // Shows text and returns the button chosen (Ok for an Ok-only message).
  virtual TPromptAnswer Ask(TPromptKind kind, TPromptButtons buttons, const std::string& text) = 0;

  // Shows a line in the window's log.
  virtual void Log(const std::string& line) = 0;
};

} // namespace fq
