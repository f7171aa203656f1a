// A Prompter for tests: answers from a script and records every question and log line.
#pragma once

#include "widgets/Prompter.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fq::test {

class ScriptedPrompter : public Prompter {
public:
  struct Question {
    TPromptKind kind;
    TPromptButtons buttons;
    std::string text;
    friend bool operator==(const Question&, const Question&) = default;
  };

  // Answers are taken in order; with none left, a question is answered with its first
  // button (Ok or Yes).
  std::deque<TPromptAnswer> answers;
  std::vector<Question> asked;
  std::vector<std::string> logged;
  // Run as each question is asked, before it is answered: what other programs do while
  // the user reads it (empty: nothing).
  std::function<void(const std::string& text)> meanwhile;

  // A prompter for code that must ask nothing beyond the answers given: a further
  // question fails the test that asked it and is answered with its last button (Ok, No
  // or Cancel), so that a wrong question neither hangs the test nor goes on as if the
  // user had agreed.
  [[nodiscard]] static ScriptedPrompter Strict(std::deque<TPromptAnswer> scripted = {}) {
    ScriptedPrompter prompter;
    prompter.answers = std::move(scripted);
    prompter.FStrict = true;
    return prompter;
  }

  TPromptAnswer Ask(TPromptKind kind, TPromptButtons buttons, const std::string& text) override {
    asked.push_back({kind, buttons, text});
    if (meanwhile)
      meanwhile(text);
    if (!answers.empty()) {
      const TPromptAnswer answer = answers.front();
      answers.pop_front();
      return answer;
    }
    if (FStrict) {
      ADD_FAILURE() << "unexpected question: " << text;
      if (buttons == TPromptButtons::Ok)
        return TPromptAnswer::Ok;
      return buttons == TPromptButtons::YesNo ? TPromptAnswer::No : TPromptAnswer::Cancel;
    }
    return buttons == TPromptButtons::Ok ? TPromptAnswer::Ok : TPromptAnswer::Yes;
  }

  void Log(const std::string& line) override { logged.push_back(line); }

  [[nodiscard]] std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Question& question : asked) {
      texts.push_back(question.text);
    }
    return texts;
  }

private:
  bool FStrict = false;
};

} // namespace fq::test
