/*
 * Checks that a copied media type has its own format block: were it shared, the new width would
 * show in both and they would still compare equal.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dshow/cmediatype.h"

TEST(MediaType, CopyOwnsItsFormatBlock) {
  CMediaType a(&MEDIATYPE_Video);
  a.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  a.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vih{};
  vih.bmiHeader.biWidth = 720;
  ASSERT_TRUE(a.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih)));
  CMediaType b(a);
  EXPECT_TRUE(a == b);
  EXPECT_NE(a.Format(), b.Format());
  reinterpret_cast<VIDEOINFOHEADER*>(b.Format())->bmiHeader.biWidth = 1;
  EXPECT_FALSE(a == b);
}
