/*
 * Implements Prompter with modal QMessageBoxes: Ask builds a box through BuildMessageBox, runs it
 * with exec and maps the pressed standard button back to a TPromptAnswer through AnswerFor. Icons
 * and button sets come from two lookup functions in the unnamed namespace, and DisplayText
 * normalises line endings before the text is set as plain text. Log forwards each line to a sink
 * function and drops it until one is set. The parent is held in a QPointer, so a destroyed window
 * leaves the boxes without a parent instead of a dangling one.
 */
#include "widgets/MessageBoxPrompter.h"

#include <QAbstractButton>
#include <QWidget>

#include <utility>

namespace fq {
namespace {

const QString kTitle = QStringLiteral("Fotoquill");

QMessageBox::Icon IconFor(TPromptKind kind) {
  switch (kind) {
  case TPromptKind::Warning:
    return QMessageBox::Warning;
  case TPromptKind::Error:
    return QMessageBox::Critical;
  case TPromptKind::Information:
    return QMessageBox::Information;
  case TPromptKind::Confirmation:
    return QMessageBox::Question;
  }
  // Reached only for a value outside the enum, such as one cast from an integer; the box then
  // shows no icon.
  return QMessageBox::NoIcon;
}

// All buttons shown, the one Enter presses, and the one Escape or the window's close button stands
// for.
struct TButtonSet {
  QMessageBox::StandardButtons all;
  QMessageBox::StandardButton defaultButton;
  QMessageBox::StandardButton escapeButton;
};

TButtonSet ButtonsFor(TPromptButtons buttons) {
  switch (buttons) {
  case TPromptButtons::Ok:
    return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
  case TPromptButtons::YesNo:
    return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
  case TPromptButtons::YesCancel:
    return {QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel};
  }
  // Fallback for a value outside the enum: an Ok-only box.
  return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
}

} // namespace

TMessageBoxPrompter::TMessageBoxPrompter(QWidget* parent) : FParent(parent) {}

void TMessageBoxPrompter::SetParentWidget(QWidget* parent) { FParent = parent; }

void TMessageBoxPrompter::SetLogSink(std::function<void(const std::string&)> sink) { FLogSink = std::move(sink); }

TPromptAnswer TMessageBoxPrompter::Ask(TPromptKind kind, TPromptButtons buttons, const std::string& text) {
  // The box is deleted when Ask returns, after its clicked button has been read.
  const std::unique_ptr<QMessageBox> box = BuildMessageBox(kind, buttons, text, FParent.data());
  box->exec();
  // clickedButton is null when the box was closed without one; standardButton then
  // gives NoButton, which AnswerFor takes as the escape.
  return AnswerFor(buttons, box->standardButton(box->clickedButton()));
}

void TMessageBoxPrompter::Log(const std::string& line) {
  if (FLogSink)
    FLogSink(line);
}

std::unique_ptr<QMessageBox> TMessageBoxPrompter::BuildMessageBox(TPromptKind kind, TPromptButtons buttons,
                                                                  const std::string& text, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(kTitle);
  box->setIcon(IconFor(kind));
  // File names go into these texts; a name like "<b>x" must show as typed.
  box->setTextFormat(Qt::PlainText);
  box->setText(DisplayText(text));
  const TButtonSet set = ButtonsFor(buttons);
  box->setStandardButtons(set.all);
  box->setDefaultButton(set.defaultButton);
  box->setEscapeButton(set.escapeButton);
  return box;
}

// Only Yes counts as assent; any other button, NoButton included, gives the set's escape answer,
// so YesCancel with No yields Cancel.
TPromptAnswer TMessageBoxPrompter::AnswerFor(TPromptButtons buttons, QMessageBox::StandardButton clicked) {
  switch (buttons) {
  case TPromptButtons::Ok:
    return TPromptAnswer::Ok;
  case TPromptButtons::YesNo:
    return clicked == QMessageBox::Yes ? TPromptAnswer::Yes : TPromptAnswer::No;
  case TPromptButtons::YesCancel:
    return clicked == QMessageBox::Yes ? TPromptAnswer::Yes : TPromptAnswer::Cancel;
  }
  // Fallback for a value outside the enum, matching the Ok-only box ButtonsFor gives it.
  return TPromptAnswer::Ok;
}

QString TMessageBoxPrompter::DisplayText(const std::string& text) {
  QString display = QString::fromStdString(text);
  // The pairs must go first: replacing lone "\r" first would turn each "\r\n" into "\n\n", a blank
  // line.
  display.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  display.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return display;
}

} // namespace fq

