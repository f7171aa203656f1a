// Waiting for a command's work on the pool, as the window's event loop would.
#pragma once

#include "workspace/Controller.h"

#include <QTest>

namespace fq::test {

// Runs the event loop until the controller's work on the pool is done and applied; false
// when it is not within a minute.
[[nodiscard]] inline bool WaitForWork(const TController& controller) {
  return QTest::qWaitFor([&controller] { return !controller.Working(); }, 60000);
}

} // namespace fq::test
