/*
 * Builds and runs the modal calibration dialog: sliders for the corner, nocorner and angle
 * thresholds, a spin box for auto expand, check boxes for splitting, edge clipping, edge
 * refinement and border trimming, and a separate read-only explanation dialog. Execute loads a
 * TSettings, points FTarget at it and runs the dialog. OK goes through Validate and a Yes/No
 * question in Confirm before Store copies the controls back. Threshold fractions appear on the
 * sliders as whole percents. RefreshLabels keeps the value labels beside the sliders current, and
 * RefreshRefinement enables the trim box only while refinement is ticked.
 */
#include "workspace/CalibrationDialog.h"

#include "detection/Rounding.h"
#include "widgets/FlatButton.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace fq {
namespace {

// Bold and a quarter larger than the label's default font; both this dialog and the explanation
// dialog use it, so their headings match.
QLabel* NewHeading(const QString& text, QWidget* parent) {
  auto* heading = new QLabel(text, parent);
  heading->setObjectName("lbHeading");
  QFont font = heading->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  heading->setFont(font);
  return heading;
}

// A note under a control: wrapped, in the dimmer text colour, so it reads as help and
// not as a control of its own.
QLabel* NewNote(const QString& text, QWidget* parent) {
  auto* note = new QLabel(text, parent);
  note->setWordWrap(true);
  QPalette palette = note->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  note->setPalette(palette);
  return note;
}

// The page step equals the tick interval, so Page Up and Page Down move the thumb from tick to
// tick, while the arrow keys move it one unit.
QSlider* NewTrackBar(const char* name, int minimum, int maximum, int tickInterval, QWidget* parent) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(minimum, maximum);
  bar->setSingleStep(1);
  bar->setPageStep(tickInterval);
  bar->setTickPosition(QSlider::TicksBelow);
  bar->setTickInterval(tickInterval);
  return bar;
}

QLabel* NewValueLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  // Wide enough for "100%", so the track bars do not jump as the numbers grow.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance("1000%"));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// The room a check box's indicator takes, so that text under a check box lines up with
// the check box's own caption.
int CheckBoxIndent(const QWidget* widget) {
  // Asks the widget's own style, so the indent follows the platform's look rather than a fixed
  // pixel count.
  const QStyle* style = widget->style();
  return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget) +
         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget);
}

QWidget* Indented(QWidget* child, int indent) {
  // The holder takes the child's parent, and adding the child to the row layout moves it into the
  // holder; the left margin alone does the indenting.
  auto* holder = new QWidget(child->parentWidget());
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(indent, 0, 0, 0);
  row->addWidget(child);
  return holder;
}

} // namespace

TfrmCalibparams::TfrmCalibparams(Prompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter),
      FAutoSplitBox(new QCheckBox("Split automatically (highly recommended!)", this)),
      FCornerBar(NewTrackBar("tbCorner", kMinThreshold, kMaxThreshold, 5, this)),
      FCornerLabel(NewValueLabel("lbCorner", this)),
      FNocornerBar(NewTrackBar("tbNocorner", kMinThreshold, kMaxThreshold, 5, this)),
      FNocornerLabel(NewValueLabel("lbNocorner", this)),
      FAngleBar(NewTrackBar("tbAngle", kMinAngle, kMaxAngle, 1, this)), FAngleLabel(NewValueLabel("lbAngle", this)),
      FAutoExpandEdit(new QDoubleSpinBox(this)), FClipBox(new QCheckBox("Ignore edges of scanned image", this)),
      FRefineBox(new QCheckBox("Refine edges at full resolution (recommended)", this)),
      FTrimBox(new QCheckBox("Cut off the white border of prints", this)), FExplanationLink(new QLabel(this)),
      FOkButton(new TFlatButton("OK", this)), FCancelButton(new TFlatButton("Cancel", this)),
      FDefaultButton(new TFlatButton("Defaults", this)) {
  setObjectName("frmCalibparams");
  setWindowTitle("Set Calibration Parameters");
  setModal(true);

  FAutoSplitBox->setObjectName("cbAutoSplit");
  FAutoExpandEdit->setObjectName("seAutoExpand");
  FAutoExpandEdit->setRange(kMinAutoExpand, kMaxAutoExpand);
  // Two decimals are what the settings file keeps; more would be lost on the next start.
  FAutoExpandEdit->setDecimals(2);
  FAutoExpandEdit->setSingleStep(0.1);
  FAutoExpandEdit->setAlignment(Qt::AlignRight);
  FClipBox->setObjectName("cbClip");
  FRefineBox->setObjectName("cbRefineEdges");
  FTrimBox->setObjectName("cbTrimBorders");
  FExplanationLink->setObjectName("lbSeeExplanation");
  FExplanationLink->setText("<a href=\"#explanation\">See explanation &gt;</a>");
  // Rich text turns the anchor into a link; its target is never followed, because linkActivated
  // opens the explanation dialog instead.
  FExplanationLink->setTextFormat(Qt::RichText);
  FExplanationLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  FOkButton->setObjectName("btnScan");
  FCancelButton->setObjectName("btnCancel");
  FDefaultButton->setObjectName("btnDefault");
  FOkButton->setDefault(true);

  auto* bars = new QGridLayout;
  bars->setHorizontalSpacing(10);
  bars->setVerticalSpacing(6);
  bars->setColumnStretch(1, 1);
  // Each row is caption, slider and value label. The caption is the slider's buddy, so its
  // mnemonic focuses the slider. Only column 1 stretches, so the sliders take the spare width.
  const auto addBar = [this, bars](int row, const char* caption, QSlider* bar, QLabel* value) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(bar);
    bars->addWidget(label, row, 0);
    bars->addWidget(bar, row, 1);
    bars->addWidget(value, row, 2);
  };
  addBar(0, "Corner threshold:", FCornerBar, FCornerLabel);
  addBar(1, "Nocorner threshold:", FNocornerBar, FNocornerLabel);
  addBar(2, "Angle threshold:", FAngleBar, FAngleLabel);
  auto* expandCaption = new QLabel("Auto expand (%):", this);
  expandCaption->setBuddy(FAutoExpandEdit);
  auto* expandRow = new QHBoxLayout;
  expandRow->addWidget(FAutoExpandEdit);
  expandRow->addStretch(1);
  bars->addWidget(expandCaption, 3, 0);
  // The spin box spans the slider and value columns with a stretch after it, so it keeps its
  // natural width at the left.
  bars->addLayout(expandRow, 3, 1, 1, 2);
  bars->addWidget(NewNote("Valid range: -5 to 5%. Negative value will shrink the area.", this), 4, 1, 1, 2);

  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);

  // Measured on the clip box, so the note under it and the trim box under the refine box start
  // where those check boxes' captions start.
  const int indent = CheckBoxIndent(FClipBox);
  auto* clipNote = NewNote("Some scanners produce a thin black or noisy border near the edges. "
                           "Ignoring this part will improve photo detection.",
                           this);
  clipNote->setObjectName("lbClipNote");

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(FDefaultButton);
  buttons->addStretch(1);
  buttons->addWidget(FOkButton);
  buttons->addWidget(FCancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(8);
  layout->addWidget(NewHeading("Calibration parameters", this));
  layout->addSpacing(2);
  layout->addWidget(FAutoSplitBox);
  layout->addSpacing(6);
  layout->addLayout(bars);
  layout->addSpacing(4);
  layout->addWidget(rule);
  layout->addSpacing(4);
  layout->addWidget(FClipBox);
  layout->addWidget(Indented(clipNote, indent));
  layout->addSpacing(4);
  layout->addWidget(FRefineBox);
  // Border cutting is a step of the refinement; indented under it, it reads as part of it.
  layout->addWidget(Indented(FTrimBox, indent));
  layout->addSpacing(6);
  // Aligned left, so the link takes only the width of its text and its clickable area does not
  // stretch across the dialog.
  layout->addWidget(FExplanationLink, 0, Qt::AlignLeft);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  setMinimumWidth(460);

  // One handler serves all three sliders: RefreshLabels rewrites every label, so none needs its
  // own.
  for (QSlider* bar : {FCornerBar, FNocornerBar, FAngleBar})
    connect(bar, &QSlider::valueChanged, this, [this] { RefreshLabels(); });
  connect(FRefineBox, &QCheckBox::toggled, this, [this] { RefreshRefinement(); });
  // The buttons come last in the tab order, "Defaults" before OK and Cancel as shown.
  setTabOrder(FExplanationLink, FDefaultButton);
  setTabOrder(FDefaultButton, FOkButton);
  setTabOrder(FOkButton, FCancelButton);
  connect(FExplanationLink, &QLabel::linkActivated, this, [this] { ShowExplanation(); });
  connect(FDefaultButton, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
  connect(FOkButton, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // Defaults are loaded so that the controls, the labels and the state of the trim box are set
  // even when the dialog is shown without Execute.
  Load(TSettings{});
}

bool TfrmCalibparams::Execute(TSettings& settings) {
  // Load runs before FTarget is set, and FTarget is cleared when exec returns, so OK can store
  // only into the settings of the running call.
  Load(settings);
  FTarget = &settings;
  const int result = exec();
  FTarget = nullptr;
  return result == QDialog::Accepted;
}

void TfrmCalibparams::Load(const TSettings& settings) {
  const TCalibrationParams& calibration = settings.calibration;
  // The sliders and the spin box bring values from outside their range to the nearer end.
  FCornerBar->setValue(RoundToInt(calibration.cornerThreshold * 100));
  FNocornerBar->setValue(RoundToInt(calibration.noCornerThreshold * 100));
  FAngleBar->setValue(calibration.angleThreshold);
  FAutoSplitBox->setChecked(calibration.autoSplit);
  FAutoExpandEdit->setValue(static_cast<double>(calibration.autoExpand));
  FClipBox->setChecked(calibration.ignoreEdges);
  FRefineBox->setChecked(settings.RefineEdges);
  FTrimBox->setChecked(settings.TrimBorders);
  // Setting a control to the value it already holds emits no signal, so the labels and the trim
  // box are refreshed explicitly. Otherwise a slider loaded at its starting value would leave its
  // label empty, and an unticked refine box would leave the trim box enabled.
  RefreshLabels();
  RefreshRefinement();
}

void TfrmCalibparams::Store(TSettings& settings) const {
  TCalibrationParams& calibration = settings.calibration;
  calibration.cornerThreshold = static_cast<long double>(FCornerBar->value()) / 100;
  calibration.noCornerThreshold = static_cast<long double>(FNocornerBar->value()) / 100;
  calibration.angleThreshold = FAngleBar->value();
  calibration.autoSplit = FAutoSplitBox->isChecked();
  calibration.ignoreEdges = FClipBox->isChecked();
  // Through whole hundredths, as the settings file stores it: the value in memory is
  // then the one the next start reads back, and an untouched 0.1 stays exactly 0.1L.
  calibration.autoExpand = static_cast<long double>(RoundToInt(FAutoExpandEdit->value() * 100)) / 100;
  // Refinement and trimming live on the settings themselves rather than in the calibration block,
  // so they are written there.
  settings.RefineEdges = FRefineBox->isChecked();
  settings.TrimBorders = FTrimBox->isChecked();
}

void TfrmCalibparams::RestoreDefaults() {
  // Only the controls change here; nothing reaches the settings until OK passes Confirm, so Cancel
  // still discards the defaults.
  FCornerBar->setValue(kDefaultCorner);
  FNocornerBar->setValue(kDefaultNocorner);
  FAngleBar->setValue(kDefaultAngle);
  FAutoSplitBox->setChecked(kDefaultAutoSplit);
  FAutoExpandEdit->setValue(kDefaultAutoExpand);
  // Unlike a fresh settings file, "Defaults" turns ignoring the edges on: it is what
  // most scanners want, and the button offers the recommended set.
  FClipBox->setChecked(kDefaultIgnoreEdges);
  FRefineBox->setChecked(kDefaultRefineEdges);
  FTrimBox->setChecked(kDefaultTrimBorders);
  RefreshLabels();
  RefreshRefinement();
}

bool TfrmCalibparams::Validate() {
  // The corner threshold must exceed the nocorner one by at least kThresholdGap points. With a gap
  // of 20, corner 50 and nocorner 35 fail, since 50 − 20 = 30 is below 35; nocorner 30 passes,
  // because equality is allowed.
  if (FCornerBar->value() - kThresholdGap < FNocornerBar->value()) {
    // Only a warning with OK; the dialog stays open so the user can move the sliders.
    FPrompter.Ask(TPromptKind::Warning, TPromptButtons::Ok, kGapWarning);
    return false;
  }
  return true;
}

bool TfrmCalibparams::Confirm(TSettings& settings) {
  if (!Validate())
    return false;
  // Any answer but Yes keeps the dialog open and leaves the settings untouched.
  if (FPrompter.Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, kProceedQuestion) != TPromptAnswer::Yes)
    return false;
  // Storing only after both checks means a refused OK never leaves half-written values in
  // settings.
  Store(settings);
  return true;
}

void TfrmCalibparams::ShowExplanation() {
  // A fresh explanation dialog is made on the stack each time, modal over this one, and destroyed
  // when exec returns.
  TfrmExplanation explanation(this);
  explanation.exec();
}

// Turns a slider position into label text: 45 gives "45%".
QString TfrmCalibparams::PercentText(int position) { return QString::number(position) + QStringLiteral("%"); }

// Appends the degree sign, so angle 10 reads as 10°.
QString TfrmCalibparams::DegreeText(int position) {
  return QString::number(position) + QString(QChar(0x00B0));
}

void TfrmCalibparams::RefreshLabels() {
  FCornerLabel->setText(PercentText(FCornerBar->value()));
  FNocornerLabel->setText(PercentText(FNocornerBar->value()));
  FAngleLabel->setText(DegreeText(FAngleBar->value()));
}

void TfrmCalibparams::RefreshRefinement() {
  // Border cutting runs inside the refinement; without it the box would promise nothing.
  // Its tick is kept, so turning refinement back on brings the user's choice back.
  FTrimBox->setEnabled(FRefineBox->isChecked());
}

void TfrmCalibparams::OkClicked() {
  if (FTarget == nullptr) {
    // Shown without Execute there is nowhere to store; closing as accepted would tell
    // the caller that something was stored.
    reject();
    return;
  }
  if (Confirm(*FTarget))
    accept();
}

TfrmExplanation::TfrmExplanation(QWidget* parent)
    : QDialog(parent), FText(new QPlainTextEdit(this)), FCloseButton(new TFlatButton("Close", this)) {
  setObjectName("frmExplanation");
  setWindowTitle("Calibration parameters short explanation");
  setModal(true);

  FText->setObjectName("mmExplanation");
  FText->setReadOnly(true);
  // The text is plain and read-only, so the user can select and copy it but cannot change it.
  FText->setPlainText(ExplanationText());
  FText->setFrameShape(QFrame::NoFrame);
  // Read like a page of the dialog, not like a box to type in.
  QPalette palette = FText->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  FText->setPalette(palette);
  // With no document margin, the text lines up with the heading above it.
  FText->document()->setDocumentMargin(0);
  // Lines wrap at the widget's width instead of scrolling sideways, so only the vertical scroll
  // bar can appear.
  FText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  FCloseButton->setObjectName("btnClose");
  FCloseButton->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FCloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  layout->addWidget(NewHeading("Calibration parameters", this));
  layout->addWidget(FText, 1);
  layout->addLayout(buttons);
  // Room for the whole text at the usual font sizes; the text scrolls when it needs more.
  resize(540, 520);

  // Close accepts; ShowExplanation ignores the result, so accepting and rejecting end it the same
  // way.
  connect(FCloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

QString TfrmExplanation::ExplanationText() {
  return QStringLiteral(
      "Corner threshold and nocorner threshold work together: they set how strict the detection of photo "
      "corners is. A photo corner is found where one quarter of the area around a point is filled at least "
      "to the corner threshold while the three other quarters stay below the nocorner threshold. Raising the "
      "corner threshold and lowering the nocorner threshold gives fewer false detections, but more photos may "
      "be missed; the other way round more photos are found, and more things that are not photos.\n"
      "\n"
      "The corner threshold must be at least 20% higher than the nocorner threshold. The dialog does not "
      "accept values closer than that.\n"
      "\n"
      "If your scanner lights the glass very evenly, a lower nocorner threshold may work better.\n"
      "\n"
      "Angle threshold: photos lying more skewed than this angle are ignored, to avoid false detections.\n"
      "\n"
      "Auto expand makes every detected photo this many percent wider and taller; a negative value makes it "
      "smaller.\n"
      "\n"
      "Refining edges at full resolution moves every detected photo onto the edges of the print as the full "
      "scan shows them, drops detections of empty glass and can separate prints lying close together. Cutting off "
      "the white border of prints then keeps only the picture inside a print's white border.\n"
      "\n"
      "Good values vary with the scanner and with the scan. If photos are missed or found where there are "
      "none, try a few values; \"Defaults\" brings back the recommended ones.");
}

bool CalibrateParams(TSettings& settings, Prompter& prompter, QWidget* parent) {
  // The dialog lives only for this call; the result is true only when OK passed Confirm and
  // settings were updated.
  TfrmCalibparams dialog(prompter, parent);
  return dialog.Execute(settings);
}

} // namespace fq
