/*
 * Throws a CNullException and catches it as CZelkException, checking that the message survives the
 * base-class reference.
 */
#include <gtest/gtest.h>

#include "player/base/exceptions.h"

namespace {

TEST(ExceptionsTest, NullExceptionCarriesItsMessageThroughTheBase) {
  try {
    throw CNullException(CString(u"program list is null"));
  } catch (const CZelkException& error) {
    EXPECT_EQ(error.GetMessage().ToUtf8(), "program list is null");
  }
}

}  // namespace
