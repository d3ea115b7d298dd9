/*
 * Tests the wrappers against the drawing layer itself: pixels read back show what was drawn, and
 * GetObjectType on a raw handle shows whether the object behind a wrapper still exists.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cdc.h"

// The wrappers own their handles: a selected object survives until deselected, then goes
// with its wrapper; a temporary wrapper never deletes what it wraps.
TEST(CdcTest, WrappersOwnAndSelectHandles) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 8, 4));
  // The previous bitmap is kept so that it can be put back, without which the deletion at the end
  // would be refused.
  CBitmap* old = dc.SelectObject(&bitmap);
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(bitmap.DeleteObject()) << "still selected";
  dc.FillSolidRect(0, 0, 8, 4, RGB(10, 20, 30));
  EXPECT_EQ(dc.GetPixel(7, 3), RGB(10, 20, 30));
  // FillSolidRect leaves its colour behind as the background colour.
  EXPECT_EQ(dc.GetBkColor(), RGB(10, 20, 30));

  CBrush brush(RGB(200, 0, 0));
  CRect r(2, 1, 4, 3);
  dc.FillRect(&r, &brush);
  EXPECT_EQ(dc.GetPixel(3, 2), RGB(200, 0, 0));
  EXPECT_EQ(dc.GetPixel(4, 2), RGB(10, 20, 30)) << "right edge is exclusive";

  CFont font;
  ASSERT_TRUE(font.CreatePointFont(120, u"Segoe UI"));
  CFont* previousFont = dc.SelectObject(&font);
  EXPECT_EQ(dc.GetCurrentFont()->m_hObject, font.m_hObject);
  EXPECT_GT(dc.GetTextExtent(CString(u"abc")).cx, 0);
  dc.SelectObject(previousFont);

  dc.SelectObject(old);
  // Copied first, because DeleteObject clears the member.
  HBITMAP handle = bitmap.m_hObject;
  CBitmap* temp = CBitmap::FromHandle(handle);
  EXPECT_EQ(temp->m_hObject, handle);
  CGdiObject::DeleteTempMap();
  EXPECT_EQ(GetObjectType(handle), static_cast<DWORD>(OBJ_BITMAP)) << "temporary wrapper does not delete";
  EXPECT_TRUE(bitmap.DeleteObject());
  EXPECT_EQ(GetObjectType(handle), 0u);
}

TEST(CdcTest, TemporaryWrappersLeaveHandlesWhenTheirThreadEnds) {
  // Raw handles with no owning wrapper, so only the thread's temporary ones could delete them.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HDC dc = CreateCompatibleDC(nullptr);
  std::thread([&] {
    EXPECT_EQ(CBrush::FromHandle(brush)->m_hObject, brush);
    EXPECT_EQ(CDC::FromHandle(dc)->GetSafeHdc(), dc);
  }).join();
  EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  DeleteDC(dc);
  DeleteObject(brush);
}

TEST(CdcTest, RegionsCombine) {
  CRgn a, b, c;
  ASSERT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
  ASSERT_TRUE(b.CreateRectRgn(5, 5, 15, 15));
  // CombineRgn needs an existing region to write into, even an empty one.
  ASSERT_TRUE(c.CreateRectRgn(0, 0, 0, 0));
  // XOR drops the shared square from (5, 5) to (10, 10), which holds (7, 7); (2, 2) lies in the
  // first region alone.
  EXPECT_EQ(c.CombineRgn(&a, &b, RGN_XOR), COMPLEXREGION);
  EXPECT_FALSE(c.PtInRegion(7, 7));
  EXPECT_TRUE(c.PtInRegion(2, 2));
  CRect box;
  c.GetRgnBox(&box);
  EXPECT_EQ(box, CRect(0, 0, 15, 15));
}
