/*
 * Builds the modal uninstall survey: a group of reason buttons, a details box and an e-mail field.
 * The details box shows the checked reason's prompt until the user types. Proceed requires a
 * reason and then opens the feedback endpoint in the browser. The request carries the reason
 * index, the trimmed e-mail and, only if the user typed them, the details, all percent-encoded as
 * UTF-8. FChanged separates a prompt the dialog shows from text the user wrote, and
 * FSettingDetails keeps the dialog's own writes from counting as edits.
 */
#include "app/UninstallSurvey.h"

#include "widgets/FlatButton.h"
#include "widgets/MessageBoxPrompter.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace fq {
namespace {

// True only for ASCII letters, digits and the listed marks, which travel unencoded; bytes of
// multibyte UTF-8 sequences never match, so they are escaped.
bool KeptAsIs(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return true;
  switch (c) {
  case '!':
  case '$':
  case '\'':
  case '(':
  case ')':
  case '*':
  case '-':
  case '.':
  case '@':
  case '_': return true;
  default: return false;
  }
}

} // namespace

QByteArray EncodeFeedbackValue(const QString& text) {
  // The feedback page decodes UTF-8; with no 8-bit code page on this platform there is
  // nothing to reduce the text to first, so every character arrives as typed.
  static constexpr char kHex[] = "0123456789ABCDEF";
  const QByteArray bytes = text.toUtf8();
  QByteArray encoded;
  // Three output bytes for each input byte is the most any byte can need.
  encoded.reserve(bytes.size() * 3);
  // Works byte by byte on the UTF-8 form: "é" (C3 A9) becomes "%C3%A9", and "a b&c" becomes
  // "a+b%26c".
  for (const char c : bytes) {
    if (KeptAsIs(c)) {
      encoded.append(c);
    } else if (c == ' ') {
      encoded.append('+');
    } else {
      // The cast makes the shifts see 0..255 rather than a negative char.
      const auto byte = static_cast<unsigned char>(c);
      encoded.append('%');
      encoded.append(kHex[byte >> 4]);
      encoded.append(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

QByteArray FeedbackAddress(const std::string& endpoint, int reason, const QString& email,
                           const std::optional<QString>& details) {
  // Example: reason 4, e-mail " a_b ", no details gives the endpoint followed by "?c=4&e=a_b".
  QByteArray address = QByteArray::fromStdString(endpoint);
  address += "?c=" + QByteArray::number(reason);
  address += "&e=" + EncodeFeedbackValue(email.trimmed());
  // When the user never typed details, the t field is left out entirely rather than sent empty.
  if (details)
    address += "&t=" + EncodeFeedbackValue(*details);
  return address;
}

const QStringList& TfrmUninstall2::Reasons() {
  // The order is the reason code: the entry at index i is sent as c=i.
  static const QStringList reasons = {
      "Other reason / reinstalling / just purchased / don't need",
      "I need more features",
      "File format I need is missing",
      "Too expensive for me",
      "Encountered a bug or problem",
      "Not easy to use / didn't understand how to use",
      "Automatic detection was not accurate enough",
      "Competing product better",
  };
  return reasons;
}

const QStringList& TfrmUninstall2::Prompts() {
  // Kept index for index with Reasons(): a reason's button id selects its prompt here.
  static const QStringList prompts = {
      "Trust issues? No need for such software? Reinstalling? Upgrading?",
      "Describe the features you are missing.",
      "Which fileformat is missing? Maybe you want to preset the file size or resolution of the output?",
      "How much would you pay for it? What feature would you convince to pay the current price?",
      "Scanner wasn't recognized? Errors popped up and stopped you? Please describe how to reproduce the problem.",
      "Which feature was not clear?",
      "What kind of photos were you scanning? Were there sufficient gaps between the photos?",
      "What is the software you found?",
  };
  return prompts;
}

TfrmUninstall2::TfrmUninstall2(std::string feedbackEndpoint, Prompter* prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FEndpoint(std::move(feedbackEndpoint)) {
  setObjectName("frmUninstall2");
  setWindowTitle(kTitle);
  setModal(true);
  // Without a prompter, the dialog makes and owns a message-box one; a prompter that is passed in
  // stays the caller's.
  if (prompter == nullptr) {
    FMessageBoxes = std::make_unique<TMessageBoxPrompter>(this);
    FPrompter = FMessageBoxes.get();
  } else {
    FPrompter = prompter;
  }

  rgChoice = new QGroupBox(kChoiceCaption, this);
  rgChoice->setObjectName("rgChoice");
  FChoices = new QButtonGroup(this);
  auto* choiceLayout = new QVBoxLayout(rgChoice);
  choiceLayout->setSpacing(4);
  for (int i = 0; i < Reasons().size(); ++i) {
    auto* choice = new QRadioButton(Reasons()[i], rgChoice);
    choice->setObjectName(QString("rgChoice%1").arg(i));
    // The button id is the index into Reasons() and Prompts(); ItemIndex reads it back through
    // checkedId.
    FChoices->addButton(choice, i);
    choiceLayout->addWidget(choice);
  }
  connect(FChoices, &QButtonGroup::idClicked, this, [this] { rgChoiceClick(); });

  Label1 = new QLabel(kDetailsLabel, this);
  Label1->setObjectName("Label1");
  mDetails = new QPlainTextEdit(this);
  mDetails->setObjectName("mDetails");
  mDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mDetails->setTabChangesFocus(true);
  mDetails->setFixedHeight(90);
  // Focus-in on the box is caught in eventFilter to clear a shown prompt.
  mDetails->installEventFilter(this);
  // Only changes made while FSettingDetails is false, that is typing or pasting, count as user
  // edits.
  connect(mDetails, &QPlainTextEdit::textChanged, this, [this] {
    if (!FSettingDetails)
      mDetailsEdited();
  });
  lbLeft = new QLabel(this);
  lbLeft->setObjectName("lbLeft");

  Label2 = new QLabel(kEmailLabel, this);
  Label2->setObjectName("Label2");
  edEmail = new QLineEdit(this);
  edEmail->setObjectName("edEmail");
  edEmail->setMaxLength(kMaxEmail);

  Label3 = new QLabel(QString(kNoticeText).replace("\r\n", "\n"), this);
  Label3->setObjectName("Label3");
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label3->setTextFormat(Qt::PlainText);

  btnProceed = new TFlatButton(kProceedCaption, this);
  btnProceed->setObjectName("btnProceed");
  // Enter in the e-mail box must not send the form before the user is done.
  btnProceed->setAutoDefault(false);
  connect(btnProceed, &QPushButton::clicked, this, [this] { btnProceedClick(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(6);
  layout->addWidget(rgChoice);
  layout->addSpacing(6);
  layout->addWidget(Label1);
  layout->addWidget(mDetails);
  layout->addWidget(lbLeft, 0, Qt::AlignRight);
  layout->addWidget(Label2);
  layout->addWidget(edEmail);
  layout->addSpacing(6);
  layout->addWidget(Label3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnProceed);
  layout->addLayout(buttons);

  // Reset fills the details box and the counter before the fixed size is taken from the size hint.
  Reset();
  setMinimumWidth(560);
  setFixedSize(sizeHint().expandedTo(QSize(560, 0)));
  // The first reason takes the focus: a details box that had it would lose its prompt
  // before the user even looked.
  Choice(0)->setFocus();
}

TfrmUninstall2::~TfrmUninstall2() = default;

void TfrmUninstall2::ShowUninstall() {
  // Clears a previous run's details and e-mail before the modal loop; a checked reason stays
  // checked.
  Reset();
  exec();
}

void TfrmUninstall2::Reset() {
  FChanged = false;
  SetDetailsText(QString());
  edEmail->clear();
  UpdateDetails();
}

void TfrmUninstall2::UpdateDetails() {
  if (FChanged) {
    // Counts UTF-16 units; 5 typed characters leave kMaxDetails - 5.
    lbLeft->setText(QString::number(kMaxDetails - mDetails->toPlainText().size()) + kCharactersLeft);
    return;
  }
  const int index = ItemIndex();
  // With no reason checked, kNoChoicePrompt is shown; reason 1 shows "[Describe the features you
  // are missing.]".
  SetDetailsText(index < 0 ? QString(kNoChoicePrompt) : "[" + Prompts()[index] + "]");
  lbLeft->setText(QString::number(kMaxDetails) + kCharactersLeft);
}

void TfrmUninstall2::rgChoiceClick() { UpdateDetails(); }

void TfrmUninstall2::mDetailsEnter() {
  // Only a prompt is cleared on entry; text the user wrote stays.
  if (!FChanged)
    SetDetailsText(QString());
}

void TfrmUninstall2::mDetailsEdited() {
  QString text = mDetails->toPlainText();
  if (text.size() > kMaxDetails) {
    // Never leave half of a surrogate pair behind: it would be sent as a stray byte.
    int keep = kMaxDetails;
    // If the last kept unit would be a high surrogate, the cut moves one unit earlier, so the
    // whole pair goes.
    if (text[keep - 1].isHighSurrogate())
      --keep;
    text.truncate(keep);
    SetDetailsText(text);
    // Puts the cursor back at the end after the text is replaced, so that typing continues where
    // it was.
    mDetails->moveCursor(QTextCursor::End);
  }
  // Any edit, even one that empties the box, means the details are sent.
  FChanged = true;
  UpdateDetails();
}

void TfrmUninstall2::btnProceedClick() {
  if (ItemIndex() < 0) {
    // The dialog stays open after the warning, so the user can pick a reason.
    FPrompter->Ask(TPromptKind::Warning, TPromptButtons::Ok, kNoReasonMessage);
    return;
  }
  // fromEncoded takes the percent escapes as already built and does not encode them a second time.
  QDesktopServices::openUrl(QUrl::fromEncoded(FeedbackUrl()));
  accept();
}

// Gives -1 while no button is checked.
int TfrmUninstall2::ItemIndex() const { return FChoices->checkedId(); }

QByteArray TfrmUninstall2::FeedbackUrl() const {
  std::optional<QString> details;
  if (FChanged) {
    // The page takes line breaks as CR LF, the way web forms send them.
    details = mDetails->toPlainText().replace('\n', "\r\n");
  }
  return FeedbackAddress(FEndpoint, ItemIndex(), edEmail->text(), details);
}

QRadioButton* TfrmUninstall2::Choice(int index) const {
  return qobject_cast<QRadioButton*>(FChoices->button(index));
}

// Left empty so that Escape, which would call reject, does not end the survey.
void TfrmUninstall2::reject() {}

// Ignoring the event keeps the window's close button from dismissing the dialog, so Proceed is the
// only way out.
void TfrmUninstall2::closeEvent(QCloseEvent* event) { event->ignore(); }

bool TfrmUninstall2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mDetails && event->type() == QEvent::FocusIn)
    mDetailsEnter();
  // The event is still passed on, so the box takes the focus as usual.
  return QDialog::eventFilter(watched, event);
}

void TfrmUninstall2::SetDetailsText(const QString& text) {
  // The flag stays set during setPlainText, which emits textChanged, so this write does not count
  // as a user edit.
  FSettingDetails = true;
  mDetails->setPlainText(text);
  FSettingDetails = false;
}

} // namespace fq
