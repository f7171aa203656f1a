// A Prompter for tests: answers from a script and records every question and log line.
#pragma once

#include "widgets/Prompter.h"

#include <deque>
#include <string>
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

  TPromptAnswer Ask(TPromptKind kind, TPromptButtons buttons, const std::string& text) override {
    asked.push_back({kind, buttons, text});
    if (!answers.empty()) {
      const TPromptAnswer answer = answers.front();
      answers.pop_front();
      return answer;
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
};

} // namespace fq::test
