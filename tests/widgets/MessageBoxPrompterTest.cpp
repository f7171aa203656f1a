// The message-box prompter: the box it builds for each kind and set of buttons, the
// answer each button gives, and Ask on a real box closed from a timer once it is up.
#include "widgets/MessageBoxPrompter.h"

#include "widgets/Prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fq {
namespace {

// One expected box: the icon, button set, default button and escape button that BuildMessageBox
// should give for a kind and button set.
struct TBoxCase {
  TPromptKind kind;
  TPromptButtons buttons;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons all;
  QMessageBox::StandardButton defaultButton;
  QMessageBox::StandardButton escapeButton;
};

class MessageBoxPrompterBox : public testing::TestWithParam<TBoxCase> {};

// The box is built but never shown, so only its settings are checked; its parent must be the
// window passed in.
TEST_P(MessageBoxPrompterBox, HasTheKindAndButtonsAsked) {
  const TBoxCase& c = GetParam();
  QWidget window;
  const auto box = TMessageBoxPrompter::BuildMessageBox(c.kind, c.buttons, "Text", &window);
  EXPECT_EQ(box->icon(), c.icon);
  EXPECT_EQ(box->standardButtons(), c.all);
  EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
  EXPECT_EQ(box->standardButton(box->escapeButton()), c.escapeButton);
  // The title is the same whatever the kind.
  EXPECT_EQ(box->windowTitle(), "Fotoquill");
  EXPECT_EQ(box->parentWidget(), &window);
}

// Two-button sets default to Yes and escape to the other button; the last case shows that the icon
// follows the kind, not the buttons.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxPrompterBox,
    testing::Values(TBoxCase{TPromptKind::Warning, TPromptButtons::Ok, QMessageBox::Warning, QMessageBox::Ok,
                             QMessageBox::Ok, QMessageBox::Ok},
                    TBoxCase{TPromptKind::Error, TPromptButtons::Ok, QMessageBox::Critical, QMessageBox::Ok,
                             QMessageBox::Ok, QMessageBox::Ok},
                    TBoxCase{TPromptKind::Information, TPromptButtons::Ok, QMessageBox::Information,
                             QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
                    TBoxCase{TPromptKind::Confirmation, TPromptButtons::YesNo, QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
                    TBoxCase{TPromptKind::Confirmation, TPromptButtons::YesCancel, QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel},
                    TBoxCase{TPromptKind::Warning, TPromptButtons::YesNo, QMessageBox::Warning,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No}));

// Both CR LF and a lone CR become LF, and PlainText keeps the b tags as typed; a null parent gives
// a parentless box.
TEST(MessageBoxPrompter, ShowsLineBreaksAndMarkupAsTyped) {
  const auto box = TMessageBoxPrompter::BuildMessageBox(
      TPromptKind::Information, TPromptButtons::Ok, "2 files exist.\r\nReplace them?\rSee <b>x_1.jpg</b>", nullptr);
  EXPECT_EQ(box->text(), "2 files exist.\nReplace them?\nSee <b>x_1.jpg</b>");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->parentWidget(), nullptr);
  // DisplayText reads its std::string as UTF-8, so the escaped bytes become the single character
  // in the expected QString.
  EXPECT_EQ(TMessageBoxPrompter::DisplayText("Fotó \xE2\x80\x93 ok"), QString::fromUtf8("Fotó – ok"));
}

// One button set, the button the box reported, and the answer AnswerFor must give for them.
struct TAnswerCase {
  TPromptButtons buttons;
  QMessageBox::StandardButton clicked;
  TPromptAnswer answer;
};

class MessageBoxPrompterAnswer : public testing::TestWithParam<TAnswerCase> {};

TEST_P(MessageBoxPrompterAnswer, MapsTheButtonClicked) {
  const TAnswerCase& c = GetParam();
  EXPECT_EQ(TMessageBoxPrompter::AnswerFor(c.buttons, c.clicked), c.answer);
}

// NoButton, a box closed without a button, gives Ok for the Ok set and otherwise the refusing
// answer, No or Cancel.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxPrompterAnswer,
    testing::Values(TAnswerCase{TPromptButtons::Ok, QMessageBox::Ok, TPromptAnswer::Ok},
                    TAnswerCase{TPromptButtons::Ok, QMessageBox::NoButton, TPromptAnswer::Ok},
                    TAnswerCase{TPromptButtons::YesNo, QMessageBox::Yes, TPromptAnswer::Yes},
                    TAnswerCase{TPromptButtons::YesNo, QMessageBox::No, TPromptAnswer::No},
                    TAnswerCase{TPromptButtons::YesNo, QMessageBox::NoButton, TPromptAnswer::No},
                    TAnswerCase{TPromptButtons::YesCancel, QMessageBox::Yes, TPromptAnswer::Yes},
                    TAnswerCase{TPromptButtons::YesCancel, QMessageBox::Cancel, TPromptAnswer::Cancel},
                    TAnswerCase{TPromptButtons::YesCancel, QMessageBox::NoButton, TPromptAnswer::Cancel}));

// Acts on the message box Ask shows, once it is up.
void WhenBoxShown(std::function<void(QMessageBox&)> action) {
  // A zero timer fires once an event loop runs, which happens inside Ask's modal box; so
  // WhenBoxShown must be called before Ask, which blocks until the box closes.
  QTimer::singleShot(0, [action] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // With no modal message box up, the test fails here instead of dereferencing null.
    if (box == nullptr) {
      ADD_FAILURE() << "no message box is shown";
      return;
    }
    action(*box);
  });
}

TEST(MessageBoxPrompter, AskReturnsTheButtonTheUserChose) {
  QWidget window;
  // The window is shown so the box can take it as parent; the lambdas below capture it by
  // reference, which holds because each one runs inside Ask.
  window.show();
  TMessageBoxPrompter prompter(&window);

  WhenBoxShown([&window](QMessageBox& box) {
    EXPECT_EQ(box.parentWidget(), &window);
    EXPECT_EQ(box.text(), "First line\nSecond line");
    box.button(QMessageBox::No)->click();
  });
  EXPECT_EQ(prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, "First line\r\nSecond line"),
            TPromptAnswer::No);

  WhenBoxShown([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
  EXPECT_EQ(prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesCancel, "Go on?"), TPromptAnswer::Yes);

  // Escape on a YesCancel box presses its escape button, Cancel.
  WhenBoxShown([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_EQ(prompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesCancel, "Go on?"), TPromptAnswer::Cancel);
}

// Each line reaches the sink as given, an empty one too, and in call order.
TEST(MessageBoxPrompter, LogForwardsLinesUnchanged) {
  TMessageBoxPrompter prompter;
  prompter.Log("before a sink is set"); // dropped, and no crash
  std::vector<std::string> lines;
  prompter.SetLogSink([&lines](const std::string& line) { lines.push_back(line); });
  prompter.Log("Scanned image saved");
  prompter.Log("");
  EXPECT_EQ(lines, (std::vector<std::string>{"Scanned image saved", ""}));
}

} // namespace
} // namespace fq
