// The encoders' allocator negotiation: never fewer or smaller buffers than an encoded unit
// needs, more when downstream asks for more, and the allocator's refusal passed on.
#include <gtest/gtest.h>

#include "platform/dshow/base/cmemallocator.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/record/encoder_support.h"
#include "platform/dshow/testing/test_support.h"

TEST(EncoderSupport, DecideEncodedBuffersRaisesTheRequestToTheEncodersMinimum) {
  struct Case {
    LONG askedBuffers, askedBytes, minBuffers, minBytes, wantBuffers, wantBytes;
  };
  const Case cases[] = {
      {1, 100, 4, 2 * 1024 * 1024, 4, 2 * 1024 * 1024},  // video: both raised
      {0, 0, 8, 16 * 1024, 8, 16 * 1024},                // audio: nothing asked
      {12, 128 * 1024, 8, 64 * 1024, 12, 128 * 1024},    // downstream asks for more: kept
  };
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    ComPtr<CMemAllocator> allocator(new CMemAllocator("test", nullptr, &hr));
    ALLOCATOR_PROPERTIES asked{c.askedBuffers, c.askedBytes, 1, 0};
    ASSERT_EQ(S_OK, DecideEncodedBuffers(allocator.Get(), &asked, c.minBuffers, c.minBytes));
    ALLOCATOR_PROPERTIES got{};
    ASSERT_EQ(S_OK, allocator->GetProperties(&got));
    EXPECT_EQ(c.wantBuffers, got.cBuffers) << c.minBuffers;
    EXPECT_EQ(c.wantBytes, got.cbBuffer) << c.minBytes;
  }
}

TEST(EncoderSupport, DecideEncodedBuffersPassesOnTheAllocatorsRefusal) {
  HRESULT hr = S_OK;
  ComPtr<CMemAllocator> allocator(new CMemAllocator("test", nullptr, &hr));
  ALLOCATOR_PROPERTIES first{1, 100, 1, 0}, actual{};
  ASSERT_EQ(S_OK, allocator->SetProperties(&first, &actual));
  ASSERT_EQ(S_OK, allocator->Commit());
  ALLOCATOR_PROPERTIES asked{1, 100, 1, 0};
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, DecideEncodedBuffers(allocator.Get(), &asked, 4, 1024));
  allocator->Decommit();
}
