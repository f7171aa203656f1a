#include "widgets/Splash.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace fq {

TfrmSplash::TfrmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FProgressLabel(new QLabel(this)),
      FGauge(new QProgressBar(this)) {
  setObjectName("frmSplash");
  setModal(false);
  // The keyboard focus stays where the user left it in the main window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kWidth, kHeight);
  // Without a frame the window needs a border of its own to stand out from the main
  // window behind it.
  setStyleSheet(
      "QDialog#frmSplash { background-color: rgb(43, 87, 154); border: 1px solid rgb(30, 62, 110); }"
      "QLabel#lbProgress { color: rgb(240, 231, 224); }"
      "QProgressBar#gProgress { background-color: rgb(30, 62, 110); border: 1px solid rgb(141, 159, 189);"
      " border-radius: 2px; }"
      "QProgressBar#gProgress::chunk { background-color: rgb(240, 231, 224); }");

  FProgressLabel->setObjectName("lbProgress");
  FProgressLabel->setTextFormat(Qt::PlainText);
  FGauge->setObjectName("gProgress");
  FGauge->setRange(0, 100);
  FGauge->setValue(0);
  FGauge->setTextVisible(false);
  FGauge->setFixedHeight(16);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 20);
  layout->setSpacing(12);
  layout->addWidget(FProgressLabel);
  layout->addWidget(FGauge);

  FDoneDelay.setSingleShot(true);
  FDoneDelay.setInterval(kDoneDelayMs);
  connect(&FDoneDelay, &QTimer::timeout, this, &QWidget::hide);
}

void TfrmSplash::Init() {
  FWorkOnPool = false;
  Start();
}

void TfrmSplash::InitForPoolWork() {
  FWorkOnPool = true;
  Start();
}

void TfrmSplash::Start() {
  FDoneDelay.stop();
  FCancel.Reset();
  FProgressLabel->clear();
  FGauge->setRange(0, 100);
  FGauge->setValue(0);
  CentreOnParent();
  show();
  raise();
  // While work on the pool runs, the event loop takes the user's input: it passes through
  // the filter first, which lets none of it reach a window (an Escape raises the flag),
  // until the window hides. Work on this thread takes input only in RepaintNow, and only
  // then through the filter: a question it asks between its reports gets its answer.
  if (FWorkOnPool)
    QCoreApplication::instance()->installEventFilter(this);
  else
    QCoreApplication::instance()->removeEventFilter(this);
  RepaintNow();
}

void TfrmSplash::SetProgress(int percent, const QString& text) {
  if (!text.isEmpty())
    FProgressLabel->setText(text);
  // QProgressBar ignores a value outside its range; a count that runs past the maximum
  // should show a full gauge, not the previous step.
  if (percent >= 0)
    FGauge->setValue(std::min(percent, FGauge->maximum()));
  RepaintNow();
}

void TfrmSplash::SetMaximum(int maximum) {
  FGauge->setMaximum(std::max(maximum, 1));
  RepaintNow();
}

void TfrmSplash::Done() {
  if (!isVisible())
    return;
  RepaintNow();
  if (FWorkOnPool) {
    // The work is over: a key the user presses while the last step is read acts at once
    // (the next scan, say), instead of being lost.
    QCoreApplication::instance()->removeEventFilter(this);
    FDoneDelay.start();
    return;
  }
  // A nested loop that leaves input aside: the window keeps painting during the pause,
  // but a click queued now is handled only after the work that called us has returned.
  QEventLoop pause;
  QTimer::singleShot(kDoneDelayMs, &pause, &QEventLoop::quit);
  pause.exec(QEventLoop::ExcludeUserInputEvents);
  hide();
}

void TfrmSplash::reject() { FCancel.Cancel(); }

void TfrmSplash::hideEvent(QHideEvent* event) {
  FDoneDelay.stop();
  QCoreApplication::instance()->removeEventFilter(this);
  QDialog::hideEvent(event);
}

bool TfrmSplash::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::ShortcutOverride:
    // Taken by the focus widget as far as Qt knows, so that no shortcut fires and the
    // key comes back as a key press, which is swallowed below.
    event->accept();
    return true;
  case QEvent::KeyPress:
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      FCancel.Cancel();
    return true;
  case QEvent::KeyRelease:
  case QEvent::Shortcut:
  case QEvent::InputMethod:
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::NonClientAreaMouseButtonPress:
  case QEvent::NonClientAreaMouseButtonRelease:
  case QEvent::NonClientAreaMouseButtonDblClick:
  case QEvent::NonClientAreaMouseMove:
  case QEvent::Wheel:
  case QEvent::Enter:
  case QEvent::Leave:
  case QEvent::HoverEnter:
  case QEvent::HoverLeave:
  case QEvent::HoverMove:
  case QEvent::ContextMenu:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease:
  case QEvent::TabletEnterProximity:
  case QEvent::TabletLeaveProximity:
  case QEvent::NativeGesture:
  case QEvent::Gesture:
  case QEvent::GestureOverride:
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::DragLeave:
  case QEvent::Drop:
  case QEvent::FileOpen:
  case QEvent::WhatsThis:
  case QEvent::QueryWhatsThis:
    return true;
  case QEvent::Close:
    // The user's close button, not a window the program closes itself.
    if (!event->spontaneous())
      break;
    event->ignore();
    return true;
  default:
    break;
  }
  return QDialog::eventFilter(watched, event);
}

QString TfrmSplash::Text() const { return FProgressLabel->text(); }

int TfrmSplash::Position() const { return FGauge->value(); }

int TfrmSplash::Maximum() const { return FGauge->maximum(); }

void TfrmSplash::CentreOnParent() {
  QRect area;
  if (parentWidget() != nullptr)
    area = parentWidget()->window()->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid())
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), area).topLeft());
}

void TfrmSplash::RepaintNow() {
  if (!isVisible())
    return;
  repaint();
  // Work on the pool leaves the event loop running: it takes the events itself.
  if (FWorkOnPool)
    return;
  // User input is taken from the queue too, so that an Escape can reach us, but all of
  // it passes through the filter first, which lets none of it reach a window.
  class TInputFilter {
  public:
    explicit TInputFilter(QObject* filter) : FFilter(filter) { QCoreApplication::instance()->installEventFilter(filter); }
    ~TInputFilter() { QCoreApplication::instance()->removeEventFilter(FFilter); }
    TInputFilter(const TInputFilter&) = delete;
    TInputFilter& operator=(const TInputFilter&) = delete;

  private:
    QObject* FFilter;
  } filter(this);
  QCoreApplication::processEvents();
}

} // namespace fq
