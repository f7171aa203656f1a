// Finding a control of a window or dialog as a user finds it: by its object name. A
// missing name fails the test that asked for it.
#pragma once

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace fq::test {

template <class T>
T* Named(const QWidget& parent, const char* name) {
  T* found = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << "no control named " << name;
  return found;
}

} // namespace fq::test
