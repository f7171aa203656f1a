// The survey shown when the program is removed ("uninstall" as the first parameter):
// the user picks a reason, may add details and an e-mail address, and the answers go to
// the feedback page by opening it in the default browser with the answers in the query.
// Nothing else happens on this road: no main window, no settings read or written.
#pragma once

#include "widgets/Prompter.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace fq {

class TFlatButton;
class TMessageBoxPrompter;

// A value of the feedback address, from its UTF-8 bytes: the letters A-Z and a-z, the
// digits and ! $ ' ( ) * - . @ _ stay as they are, a space becomes "+", every other
// byte "%" and two upper-case hexadecimal digits (a line break "\r\n" is "%0D%0A").
[[nodiscard]] QByteArray EncodeFeedbackValue(const QString& text);

// endpoint + "?c=" + reason in decimal + "&e=" + the encoded e-mail without the blanks
// around it, and "&t=" + the encoded details only when there are details to send (the
// user typed into the box). endpoint is taken as it stands (UTF-8).
[[nodiscard]] QByteArray FeedbackAddress(const std::string& endpoint, int reason, const QString& email,
                                         const std::optional<QString>& details);

class TfrmUninstall2 : public QDialog {
  Q_OBJECT

public:
  static constexpr int kMaxDetails = 300; // characters of the details box
  static constexpr int kMaxEmail = 100;   // characters of the e-mail box
  static constexpr const char* kTitle = "Please tell us why you chose to uninstall Fotoquill";
  static constexpr const char* kChoiceCaption = " Choose one answer ";
  static constexpr const char* kDetailsLabel = "Please tell us some details, we strive to help or improve:";
  static constexpr const char* kEmailLabel = "Your email address (optional). If we can help, we'll get back to you:";
  static constexpr const char* kNoticeText =
      "Completing the uninstall process will submit this form by opening your default web browser.\r\n"
      "Your email address and feedback is handled confidentally.";
  static constexpr const char* kProceedCaption = "Complete uninstall";
  static constexpr const char* kNoChoicePrompt = "[Choose an answer above first]";
  static constexpr const char* kNoReasonMessage = "Please select a reason. Thank you.";
  static constexpr const char* kCharactersLeft = " characters left";

  // The reasons in the order of the group (the index is what is sent), and the prompt
  // the details box shows for each until the user types.
  [[nodiscard]] static const QStringList& Reasons();
  [[nodiscard]] static const QStringList& Prompts();

  // feedbackEndpoint: the address of the feedback page, the answers are appended to it.
  // prompter: asks for a reason when none is chosen; null for a message box.
  explicit TfrmUninstall2(std::string feedbackEndpoint, Prompter* prompter = nullptr, QWidget* parent = nullptr);
  ~TfrmUninstall2() override;

  // Reset, then show the survey modally until "Complete uninstall" closes it.
  void ShowUninstall();
  // What ShowUninstall does before showing: nothing typed yet, both boxes empty, then
  // UpdateDetails. The chosen reason stays.
  void Reset();

  // The counter, and while the user has not typed, the prompt of the chosen reason in
  // the details box ("[Choose an answer above first]" with none).
  void UpdateDetails();
  // A reason was chosen: the prompt follows it until the user types.
  void rgChoiceClick();
  // The details box got the focus: the prompt leaves before the user types.
  void mDetailsEnter();
  // The user changed the details (typing, pasting, deleting): from now on they are
  // sent. Text longer than kMaxDetails is cut to it.
  void mDetailsEdited();
  // With no reason chosen asks for one and stays; otherwise opens FeedbackUrl() with
  // QDesktopServices::openUrl and closes the dialog (accepted). Whether a browser opens
  // is not checked.
  void btnProceedClick();

  // The chosen reason (0 .. 7), -1 for none.
  [[nodiscard]] int ItemIndex() const;
  // Whether the user has typed into the details box.
  [[nodiscard]] bool bChanged() const { return FChanged; }
  // The address "Complete uninstall" opens now (with a reason chosen).
  [[nodiscard]] QByteArray FeedbackUrl() const;
  // The radio button of reason index.
  [[nodiscard]] QRadioButton* Choice(int index) const;

  QGroupBox* rgChoice = nullptr;
  QLabel* Label1 = nullptr;
  QPlainTextEdit* mDetails = nullptr;
  QLabel* lbLeft = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edEmail = nullptr;
  QLabel* Label3 = nullptr;
  TFlatButton* btnProceed = nullptr;

public slots:
  // Escape does not leave the survey: only its button does.
  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Puts text into the details box without counting it as the user's.
  void SetDetailsText(const QString& text);

  std::string FEndpoint;
  std::unique_ptr<TMessageBoxPrompter> FMessageBoxes;
  Prompter* FPrompter = nullptr;
  QButtonGroup* FChoices = nullptr;
  bool FChanged = false;
  bool FSettingDetails = false;
};

} // namespace fq
