// Waiting for a command's work on the pool, as the window's event loop would.
#pragma once

#include "workspace/Controller.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fq::test {

// Runs the event loop until the controller's work on the pool is done and applied; false
// when it is not within a minute.
[[nodiscard]] inline bool WaitForWork(const TController& controller) {
  return QTest::qWaitFor([&controller] { return !controller.Working(); }, 60000);
}

// Runs `command`, which may start work on the pool, and waits for that work: whether a
// scan of the list was shown meanwhile.
template <class Command>
[[nodiscard]] bool ShownAfter(TController& controller, Command command) {
  int shown = 0;
  const QMetaObject::Connection counting =
      QObject::connect(&controller, &TController::ScanShown, [&shown] { ++shown; });
  command();
  const bool done = WaitForWork(controller);
  QObject::disconnect(counting);
  return done && shown > 0;
}

// OpenFile and the wait: whether the file is shown.
[[nodiscard]] inline bool OpenAndWait(TController& controller, const std::filesystem::path& file, TOpenRoad road) {
  return ShownAfter(controller, [&] { controller.OpenFile(file, road); });
}

// SaveAllSplits and the wait for its writing: the whole result.
[[nodiscard]] inline TSaveAllResult SaveAllAndWait(TController& controller) {
  TSaveAllResult saved;
  const TSaveAllResult asked = controller.SaveAllSplits([&saved](const TSaveAllResult& result) { saved = result; });
  if (asked.outcome != TSaveAllOutcome::Saved)
    return asked;
  EXPECT_TRUE(WaitForWork(controller));
  return saved;
}

} // namespace fq::test
