// The main window's controls as a user finds them: by their object names. Every one of
// them must exist; a missing name fails the test that asked for the window.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "support/NamedControl.h"

#include <gtest/gtest.h>

namespace fq::test {

// Looks up each control a window test drives or reads, so a test names a control by field rather
// than by string. The struct holds nothing but these pointers and owns none of them: nothing here
// deletes them.
struct WindowControls {
  // Each member is filled through Named with the type it is declared with and a string equal to
  // its own field name. Adding a control therefore means adding a field and an initialiser of the
  // same name. The initialisers run in declaration order, not in the order written, though here
  // the two are the same. The constructor is explicit, so a QWidget is never turned into a
  // WindowControls unasked.
  explicit WindowControls(const QWidget& w)
      : btnScan(Named<QToolButton>(w, "btnScan")), btnScannerSetup(Named<QToolButton>(w, "btnScannerSetup")),
        btnOpen(Named<QToolButton>(w, "btnOpen")), bevel(Named<QWidget>(w, "bevel")),
        btnAddFrame(Named<QToolButton>(w, "btnAddFrame")), btnAddFrameActve(Named<QToolButton>(w, "btnAddFrameActve")),
        btnDelFrame(Named<QToolButton>(w, "btnDelFrame")), btnSave(Named<QToolButton>(w, "btnSave")),
        btnSaveOptions(Named<QToolButton>(w, "btnSaveOptions")), lbDims(Named<QLabel>(w, "lbDims")),
        lbStart(Named<QLabel>(w, "lbStart")), lbInfo1(Named<QLabel>(w, "lbInfo1")), lbInfo2(Named<QLabel>(w, "lbInfo2")),
        lbCountSplits(Named<QLabel>(w, "lbCountSplits")), lbLockState(Named<QLabel>(w, "lbLockState")),
        edFileName(Named<QLineEdit>(w, "edFileName")), btnRename(Named<QPushButton>(w, "btnRename")),
        cbLock(Named<QCheckBox>(w, "cbLock")), edTargetFolder(Named<QLineEdit>(w, "edTargetFolder")),
        btnBrowse(Named<QPushButton>(w, "btnBrowse")), pnWarning(Named<QWidget>(w, "pnWarning")),
        btnReenable(Named<QPushButton>(w, "btnReenable")), pnZero(Named<QWidget>(w, "pnZero")),
        mLog(Named<QPlainTextEdit>(w, "mLog")), mnuUndo(Named<QAction>(w, "mnuUndo")),
        mnuRedo(Named<QAction>(w, "mnuRedo")), mnuSaveScan(Named<QAction>(w, "mnuSaveScan")),
        mnuPreserve(Named<QAction>(w, "mnuPreserve")), mnuShowHints(Named<QAction>(w, "mnuShowHints")),
        mnuShowSplitEnabled(Named<QAction>(w, "mnuShowSplitEnabled")),
        mnuShowSplitDisabled(Named<QAction>(w, "mnuShowSplitDisabled")), mnuIPEnabled(Named<QAction>(w, "mnuIPEnabled")),
        mnuIPDisabled(Named<QAction>(w, "mnuIPDisabled")), mnuExpert(Named<QAction>(w, "mnuExpert")),
        mnuRotRight(Named<QAction>(w, "mnuRotRight")), mnuRotLeft(Named<QAction>(w, "mnuRotLeft")),
        mnuRot180(Named<QAction>(w, "mnuRot180")), mnuFlipVert(Named<QAction>(w, "mnuFlipVert")),
        mnuFlipHorz(Named<QAction>(w, "mnuFlipHorz")), mnuShrink(Named<QAction>(w, "mnuShrink")),
        mnuDelete(Named<QAction>(w, "mnuDelete")), mnuDuplicate(Named<QAction>(w, "mnuDuplicate")) {}

  // Field names stay exactly as the object names are spelt, btnAddFrameActve included, because
  // each is also the string handed to Named; renaming a field without its string breaks the
  // lookup's match.
  QToolButton* btnScan;
  QToolButton* btnScannerSetup;
  QToolButton* btnOpen;
  // Typed only as QWidget, like pnWarning and pnZero below, so a test can ask of it only what
  // QWidget offers, such as whether it is visible.
  QWidget* bevel;
  QToolButton* btnAddFrame;
  QToolButton* btnAddFrameActve;
  QToolButton* btnDelFrame;
  QToolButton* btnSave;
  QToolButton* btnSaveOptions;
  QLabel* lbDims;
  QLabel* lbStart;
  QLabel* lbInfo1;
  QLabel* lbInfo2;
  QLabel* lbCountSplits;
  QLabel* lbLockState;
  QLineEdit* edFileName;
  QPushButton* btnRename;
  QCheckBox* cbLock;
  QLineEdit* edTargetFolder;
  QPushButton* btnBrowse;
  QWidget* pnWarning;
  QPushButton* btnReenable;
  QWidget* pnZero;
  QPlainTextEdit* mLog;
  // The menu entries are QAction objects, not widgets, yet they are looked up under the same
  // widget w as the controls above.
  QAction* mnuUndo;
  QAction* mnuRedo;
  QAction* mnuSaveScan;
  QAction* mnuPreserve;
  QAction* mnuShowHints;
  QAction* mnuShowSplitEnabled;
  QAction* mnuShowSplitDisabled;
  QAction* mnuIPEnabled;
  QAction* mnuIPDisabled;
  QAction* mnuExpert;
  QAction* mnuRotRight;
  QAction* mnuRotLeft;
  QAction* mnuRot180;
  QAction* mnuFlipVert;
  QAction* mnuFlipHorz;
  QAction* mnuShrink;
  QAction* mnuDelete;
  QAction* mnuDuplicate;
};

} // namespace fq::test
