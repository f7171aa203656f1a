// The uninstall survey on the offscreen platform. The address it opens is caught by a
// URL handler of the test for "https", so no browser is started.
#include "output/Settings.h"
#include "app/UninstallSurvey.h"
#include "support/ScriptedPrompter.h"
#include "widgets/FlatButton.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fq::test {

// Collects every address handed to the desktop instead of a browser.
class TUrlCatcher : public QObject {
  Q_OBJECT
public:
  // Each address handed to QDesktopServices for the `https` scheme while this catcher is the
  // handler, in the order opened.
  std::vector<QUrl> urls;

public slots:
  // Must stay a slot: setUrlHandler names it by the string "Open", and Qt calls it by that name,
  // so a rename silently stops the catching.
  void Open(const QUrl& url) { urls.push_back(url); }
};

namespace {

void ClickReason(TfrmUninstall2& survey, int reason) {
  QRadioButton* choice = survey.Choice(reason);
  // The point is in the button's own coordinates; x = 8 lands on the indicator at its left edge,
  // at mid-height.
  QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
}

// Expected addresses are built as this endpoint plus a query, so they follow whatever endpoint the
// default settings hold.
const std::string kEndpoint = TSettings{}.FeedbackEndpoint;

// Types text key by key, characters beyond Latin-1 included (QTest::keyClicks sends
// Latin-1 only).
void Type(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A character beyond U+FFFF is a surrogate pair; sending both code units in one key event
    // keeps it whole, and `i += length - 1` plus the loop's `++i` steps past the low half.
    const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
    i += length - 1;
  }
}

class UninstallSurveyTest : public testing::Test {
protected:
  void SetUp() override {
    // Set before any click so the opened address reaches the catcher; TearDown removes it before
    // the catcher member is destroyed.
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    survey.show();
    survey.activateWindow();
    // EnterDetails relies on focus, which needs the window active; the ASSERT stops the test if it
    // never becomes so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&survey));
  }
  void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }

  // Clicks a reason on its round indicator (the button is wider than what it draws).
  void Choose(int reason) { ClickReason(survey, reason); }
  // Clicks into the details box, as the user does before typing.
  void EnterDetails() {
    QTest::mouseClick(survey.mDetails->viewport(), Qt::LeftButton);
    // Focus matters because entering the box is what clears the shown prompt.
    ASSERT_TRUE(survey.mDetails->hasFocus());
  }
  void Proceed() { QTest::mouseClick(survey.btnProceed, Qt::LeftButton); }
  // The one address opened, as sent.
  std::string Opened() {
    EXPECT_EQ(catcher.urls.size(), 1u);
    // With no address opened this returns an empty string, so the comparison fails instead of
    // reading an empty vector; `toEncoded` gives the percent-encoded form as sent.
    return catcher.urls.empty() ? std::string() : catcher.urls.back().toEncoded().toStdString();
  }

  TUrlCatcher catcher;
  ScriptedPrompter prompter;
  // Declared after catcher and prompter, so both are built before the survey and destroyed after
  // it.
  TfrmUninstall2 survey{kEndpoint, &prompter};
};

TEST_F(UninstallSurveyTest, TextsAndStartingState) {
  EXPECT_EQ(survey.windowTitle(), "Please tell us why you chose to uninstall Fotoquill");
  EXPECT_EQ(survey.rgChoice->title(), " Choose one answer ");
  EXPECT_EQ(survey.Label1->text(), "Please tell us some details, we strive to help or improve:");
  EXPECT_EQ(survey.Label2->text(), "Your email address (optional). If we can help, we'll get back to you:");
  EXPECT_EQ(survey.Label3->text(), "Completing the uninstall process will submit this form by opening your default "
                                   "web browser.\nYour email address and feedback is handled confidentally.");
  EXPECT_TRUE(survey.Label3->alignment() & Qt::AlignRight);
  EXPECT_EQ(survey.btnProceed->text(), "Complete uninstall");
  EXPECT_EQ(survey.edEmail->maxLength(), 100);

  // At the start no reason is chosen (index -1), the general prompt is shown, and it counts
  // neither as a change nor against the 300 characters.
  EXPECT_EQ(survey.ItemIndex(), -1);
  EXPECT_FALSE(survey.bChanged());
  EXPECT_EQ(survey.mDetails->toPlainText(), "[Choose an answer above first]");
  EXPECT_EQ(survey.lbLeft->text(), "300 characters left");
  EXPECT_FALSE(survey.mDetails->hasFocus());

  // Left only through its button: no close button, Escape and closing do nothing.
  EXPECT_FALSE(survey.windowFlags() & Qt::WindowCloseButtonHint);
  // Equal minimum and maximum sizes fix the dialog's size.
  EXPECT_EQ(survey.minimumSize(), survey.maximumSize());
  QTest::keyClick(&survey, Qt::Key_Escape);
  // `close()` returns false when the close was refused.
  EXPECT_FALSE(survey.close());
  EXPECT_TRUE(survey.isVisible());
}

TEST_F(UninstallSurveyTest, EachReasonShowsItsPromptUntilTheUserTypes) {
  struct TCase {
    const char* reason;
    const char* prompt;
  };
  const std::vector<TCase> cases = {
      {"Other reason / reinstalling / just purchased / don't need",
       "Trust issues? No need for such software? Reinstalling? Upgrading?"},
      {"I need more features", "Describe the features you are missing."},
      {"File format I need is missing",
       "Which fileformat is missing? Maybe you want to preset the file size or resolution of the output?"},
      {"Too expensive for me",
       "How much would you pay for it? What feature would you convince to pay the current price?"},
      {"Encountered a bug or problem", "Scanner wasn't recognized? Errors popped up and stopped you? Please "
                                       "describe how to reproduce the problem."},
      {"Not easy to use / didn't understand how to use", "Which feature was not clear?"},
      {"Automatic detection was not accurate enough",
       "What kind of photos were you scanning? Were there sufficient gaps between the photos?"},
      {"Competing product better", "What is the software you found?"},
  };
  // Exactly one radio button per case, so a reason added without a case fails here.
  ASSERT_EQ(survey.rgChoice->findChildren<QRadioButton*>().size(), static_cast<qsizetype>(cases.size()));
  // Backwards, so that each click moves the choice.
  for (int i = static_cast<int>(cases.size()) - 1; i >= 0; --i) {
    const TCase& c = cases[static_cast<std::size_t>(i)];
    EXPECT_EQ(survey.Choice(i)->text(), c.reason);
    Choose(i);
    EXPECT_EQ(survey.ItemIndex(), i);
    // Each prompt is shown wrapped in square brackets and replaces the previous one.
    EXPECT_EQ(survey.mDetails->toPlainText(), QString("[") + c.prompt + "]") << "reason " << i;
    EXPECT_EQ(survey.lbLeft->text(), "300 characters left");
  }
  // Moving between reasons only swaps prompts, so nothing counts as typed.
  EXPECT_FALSE(survey.bChanged());
}

// The shown prompt is not sent; the e-mail address loses the blanks around it and keeps
// its "@".
TEST_F(UninstallSurveyTest, ReasonWithPaddedEmailAndNothingTyped) {
  Choose(4);
  QTest::keyClicks(survey.edEmail, " someone@example.org ");
  Proceed();
  // The reason goes out as its index, c=4, and with nothing typed the `t` key is left out
  // altogether.
  EXPECT_EQ(Opened(), kEndpoint + "?c=4&e=someone@example.org");
  EXPECT_EQ(survey.result(), QDialog::Accepted);
  EXPECT_FALSE(survey.isVisible());
  EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(UninstallSurveyTest, TypedDetailsAreCountedAndSent) {
  Choose(1);
  EnterDetails();
  EXPECT_EQ(survey.mDetails->toPlainText(), "");
  QTest::keyClicks(survey.mDetails, "a b");
  EXPECT_TRUE(survey.bChanged());
  // "a b" is three characters, space included: 300 - 3 = 297.
  EXPECT_EQ(survey.lbLeft->text(), "297 characters left");
  Proceed();
  // The space is sent as `+`, and an empty `e=` still comes before `t`.
  EXPECT_EQ(Opened(), kEndpoint + "?c=1&e=&t=a+b");
}

TEST_F(UninstallSurveyTest, AnotherReasonKeepsTheTypedText) {
  Choose(2);
  EnterDetails();
  QTest::keyClicks(survey.mDetails, "tiff");
  // Once text was typed, another reason keeps it instead of showing that reason's prompt; the
  // counter reads 300 - 4 = 296, and the latest reason, 6, is the one sent.
  Choose(6);
  EXPECT_EQ(survey.mDetails->toPlainText(), "tiff");
  EXPECT_EQ(survey.lbLeft->text(), "296 characters left");
  Proceed();
  EXPECT_EQ(Opened(), kEndpoint + "?c=6&e=&t=tiff");
}

TEST_F(UninstallSurveyTest, EnteringTheBoxClearsThePromptButSendsNothing) {
  Choose(0);
  EnterDetails();
  EXPECT_EQ(survey.mDetails->toPlainText(), "");
  EXPECT_EQ(survey.lbLeft->text(), "300 characters left");
  // Leaving the emptied box does not bring the prompt back, and since nothing was typed the
  // address has no `t` key.
  QTest::mouseClick(survey.edEmail, Qt::LeftButton); // leave it again
  ASSERT_FALSE(survey.mDetails->hasFocus());
  EXPECT_EQ(survey.mDetails->toPlainText(), "");
  EXPECT_FALSE(survey.bChanged());
  Proceed();
  EXPECT_EQ(Opened(), kEndpoint + "?c=0&e=");
}

TEST_F(UninstallSurveyTest, LineBreaksAndOtherCharactersAreEncodedFromUtf8) {
  Choose(5);
  EnterDetails();
  // € lies beyond Latin-1, so keyClicks could not send this text.
  Type(survey.mDetails, QString::fromUtf8("Größe: 5€"));
  QTest::keyClick(survey.mDetails, Qt::Key_Return);
  QTest::keyClicks(survey.mDetails, "a&b=c?");
  QTest::keyClicks(survey.edEmail, "x+y@example.org");
  // "Größe: 5€" is 9 characters, the Return 1 and "a&b=c?" 6, for 16; each counts as one character
  // whatever its UTF-8 length.
  EXPECT_EQ(survey.lbLeft->text(), QString("%1 characters left").arg(300 - 16));
  Proceed();
  // The line break goes out as %0D%0A, ö, ß and € as their UTF-8 bytes, and +, &, = and ? are
  // percent-encoded in both values so they cannot split the query; @ stays as it is.
  EXPECT_EQ(Opened(), kEndpoint + "?c=5&e=x%2By@example.org&t=Gr%C3%B6%C3%9Fe%3A+5%E2%82%AC%0D%0Aa%26b%3Dc%3F");
}

TEST_F(UninstallSurveyTest, NoReasonIsAskedForAndTheSurveyStays) {
  EnterDetails();
  QTest::keyClicks(survey.mDetails, "x");
  Proceed();
  // Without a reason, one Ok warning is raised through the prompter, nothing is opened, and the
  // typed text stays.
  ASSERT_EQ(prompter.asked.size(), 1u);
  EXPECT_EQ(prompter.asked[0].kind, TPromptKind::Warning);
  EXPECT_EQ(prompter.asked[0].buttons, TPromptButtons::Ok);
  EXPECT_EQ(prompter.asked[0].text, "Please select a reason. Thank you.");
  EXPECT_TRUE(catcher.urls.empty());
  EXPECT_TRUE(survey.isVisible());
  EXPECT_EQ(survey.mDetails->toPlainText(), "x");

  Choose(3);
  Proceed();
  // After a reason is chosen, the same button sends the earlier text.
  EXPECT_EQ(Opened(), kEndpoint + "?c=3&e=&t=x");
}

TEST_F(UninstallSurveyTest, DetailsStopAtThreeHundredCharacters) {
  Choose(1);
  EnterDetails();
  QTest::keyClicks(survey.mDetails, QString(298, 'x'));
  EXPECT_EQ(survey.lbLeft->text(), "2 characters left");
  // Of the five inserted characters only two fit, so an insert past the limit is cut to 300, not
  // refused.
  survey.mDetails->insertPlainText("yyyyy"); // a paste past the end
  EXPECT_EQ(survey.mDetails->toPlainText(), QString(298, 'x') + "yy");
  EXPECT_EQ(survey.lbLeft->text(), "0 characters left");
  QTest::keyClicks(survey.mDetails, "z");
  // A key at the limit adds nothing.
  EXPECT_EQ(survey.mDetails->toPlainText().size(), 300);
}

TEST(UninstallSurveyEncodingTest, EncodesEachByteOfTheUtf8Text) {
  struct TCase {
    QString text;
    const char* encoded;
  };
  const std::vector<TCase> cases = {
      {"AZaz09", "AZaz09"},
      {"!$'()*-.@_", "!$'()*-.@_"},
      {" ", "+"},
      {"a  b", "a++b"},
      {"+&=?#%/:;,~\"<>", "%2B%26%3D%3F%23%25%2F%3A%3B%2C%7E%22%3C%3E"},
      {"\r\n\t", "%0D%0A%09"},
      {QString::fromUtf8("é"), "%C3%A9"},
      {QString::fromUtf8("€"), "%E2%82%AC"},
      {QString::fromUtf8("\xF0\x9F\x93\xB7"), "%F0%9F%93%B7"}, // a camera, beyond 16 bits
      {"", ""},
  };
  // Letters, digits and !$'()*-.@_ pass through, a space becomes `+`, the other listed characters
  // become %XX with capital hex per UTF-8 byte, and empty text stays empty.
  for (const TCase& c : cases)
    EXPECT_EQ(EncodeFeedbackValue(c.text).toStdString(), c.encoded) << c.text.toStdString();
}

TEST(UninstallSurveyEncodingTest, AddressKeysInOrder) {
  // Keys come in the order c, e, t, and the address is trimmed of tabs and spaces. With
  // std::nullopt, `t` is left out; an empty string still gives `t=`.
  EXPECT_EQ(FeedbackAddress("https://host/feedback.php", 7, "\t a@b.c  ", std::nullopt).toStdString(),
            "https://host/feedback.php?c=7&e=a@b.c");
  EXPECT_EQ(FeedbackAddress("https://host/feedback.php", 0, "", QString("")).toStdString(),
            "https://host/feedback.php?c=0&e=&t=");
  EXPECT_EQ(FeedbackAddress("https://host/feedback.php", 2, "me@x", QString("p n")).toStdString(),
            "https://host/feedback.php?c=2&e=me@x&t=p+n");
}

// ShowUninstall empties both boxes, runs modally and returns once the address was
// opened.
TEST(UninstallSurveyModalTest, ShowUninstallRunsUntilTheButton) {
  TUrlCatcher catcher;
  // There is no fixture here, so the handler is set and removed by hand.
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  ScriptedPrompter prompter;
  TfrmUninstall2 survey(kEndpoint, &prompter);
  // Pre-filled so the check inside the timer shows that ShowUninstall empties it.
  survey.edEmail->setText("old@example.org");
  bool wasModal = false;
  // A zero timer fires only once ShowUninstall's modal loop runs, so the checks and clicks happen
  // while the dialog is modal.
  QTimer::singleShot(0, &survey, [&] {
    wasModal = survey.isModal() && QApplication::activeModalWidget() == &survey;
    EXPECT_EQ(survey.edEmail->text(), "");
    EXPECT_EQ(survey.mDetails->toPlainText(), "[Choose an answer above first]");
    ClickReason(survey, 7);
    QTest::mouseClick(survey.btnProceed, Qt::LeftButton);
  });
  // A survey the clicks did not close fails the test instead of hanging it.
  QTimer::singleShot(5000, &survey, [&survey] { survey.done(QDialog::Rejected); });
  // Blocks until the dialog is done, either by the clicks or by the 5-second fallback.
  survey.ShowUninstall();
  // Removed before the assertions, so a failing ASSERT cannot leave the handler pointing at the
  // local catcher after it is gone.
  QDesktopServices::unsetUrlHandler("https");
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(survey.result(), QDialog::Accepted);
  ASSERT_EQ(catcher.urls.size(), 1u);
  // Reason 7 with the emptied address and no typed details gives only c=7&e=.
  EXPECT_EQ(catcher.urls[0].toEncoded().toStdString(), kEndpoint + "?c=7&e=");
}

} // namespace
} // namespace fq::test

#include "UninstallSurveyTest.moc"
