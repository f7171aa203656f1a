// The window's answer to every question and message of the program: a message box of
// the kind asked, titled "Fotoquill", over the main window. Log lines go to the log
// memo through a function the main window sets.
#pragma once

#include "widgets/Prompter.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace fq {

class TMessageBoxPrompter : public Prompter {
public:
  // parent: the window the boxes are centred on and modal to; may be null, and may be
  // destroyed before the prompter (the boxes then have no parent).
  explicit TMessageBoxPrompter(QWidget* parent = nullptr);

  void SetParentWidget(QWidget* parent);

  // Where Log sends its lines. Until one is set, lines are dropped.
  void SetLogSink(std::function<void(const std::string&)> sink);

  // Shows the box BuildMessageBox makes and waits for the user. Closing the box
  // without a button (Escape, the close button) answers Ok, No or Cancel for the three
  // sets of buttons.
  TPromptAnswer Ask(TPromptKind kind, TPromptButtons buttons, const std::string& text) override;

  // Hands the line unchanged to the sink (the log memo adds the time itself).
  void Log(const std::string& line) override;

  // The box Ask shows, configured but not shown: title "Fotoquill"; icon Warning,
  // Critical, Information or Question for the kinds Warning, Error, Information,
  // Confirmation; buttons Ok, Yes + No or Yes + Cancel with Ok or Yes as the default and
  // Ok, No or Cancel as the escape; the UTF-8 text as plain text (never rich text), with
  // "\r\n" and "\r" shown as line breaks.
  [[nodiscard]] static std::unique_ptr<QMessageBox> BuildMessageBox(TPromptKind kind, TPromptButtons buttons,
                                                                    const std::string& text, QWidget* parent);

  // The answer for the button a box closed with; any button not of the set (or none)
  // counts as the set's escape answer.
  [[nodiscard]] static TPromptAnswer AnswerFor(TPromptButtons buttons, QMessageBox::StandardButton clicked);

  // The UTF-8 text with "\r\n" and lone "\r" turned into "\n".
  [[nodiscard]] static QString DisplayText(const std::string& text);

private:
  QPointer<QWidget> FParent;
  std::function<void(const std::string&)> FLogSink;
};

} // namespace fq
