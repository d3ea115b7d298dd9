/*
 * Checks how CommParams translates input types to stored codes and back, what it refuses, and that
 * copies are independent of their source.
 */
#include "player/device/comm_params.h"

#include <gtest/gtest.h>

using KORVAN::DEVICE::CommParams;

namespace {

TEST(CommParams, InputTypeMapsToTheStoredCodeAndBack) {
  // The mapping loses information: 9 is stored as 8 and 10 as 5, and they read back that way.
  // Codes 11, 12 and 13 are stored as 9, 11 and 12 but read back unchanged.
  struct Case {
    INT ui, stored, readBack;
  } cases[] = {
      {0, 0, 0},  {1, 1, 1},  {2, 2, 2},  {3, 3, 3},   {4, 4, 4},   {5, 5, 5},   {6, 6, 6},
      {7, 7, 7},  {8, 8, 8},  {9, 8, 8},  {10, 5, 5},  {11, 9, 11}, {12, 11, 12}, {13, 12, 13},
  };
  for (const Case& c : cases) {
    CommParams params;
    ASSERT_TRUE(params.SetInputType(c.ui)) << c.ui;
    EXPECT_EQ(params.m_nInputType, c.stored) << c.ui;
    EXPECT_EQ(params.GetInputType(), c.readBack) << c.ui;
    EXPECT_EQ(params.IsHDInput(), c.ui == 11 || c.ui == 12) << c.ui;
  }
  CommParams params;
  params.SetInputType(11);
  // A refused code must leave the earlier setting alone: the stored 9 comes from input type 11.
  for (INT refused : {14, -1, 1000}) {
    EXPECT_FALSE(params.SetInputType(refused)) << refused;
    EXPECT_EQ(params.m_nInputType, 9) << refused;
  }
}

TEST(CommParams, CopiesAreDeep) {
  CommParams source;
  source.m_bWaveInCapture = 1;
  source.m_strLoopbackPlaybackDevice = u"HDA Intel PCH";
  source.m_strLoopbackPlaybackInput = u"Line";
  source.m_strLoopbackRecordDevice = u"USB Audio";
  source.m_strLoopbackRecordInput = u"Capture";
  source.m_anColorValues = {1, 2, 3, 4, 5};
  source.m_hOwnerWindow = reinterpret_cast<HWND>(0x1234);

  CommParams copy(source);
  CommParams assigned;
  CommParams& result = assigned.CopyFrom(source);
  EXPECT_EQ(&result, &assigned);
  for (CommParams* c : {&copy, &assigned}) {
    EXPECT_EQ(c->m_bWaveInCapture, 1);
    EXPECT_EQ(c->m_strLoopbackRecordInput, CString(u"Capture"));
    EXPECT_EQ(c->m_anColorValues[4], 5);
    EXPECT_EQ(c->m_hOwnerWindow, source.m_hOwnerWindow);
    // Both copies are changed after the comparison, once by appending and once by assigning, so
    // shared text would show up in the source below.
    c->m_strLoopbackPlaybackDevice += u"!";
    c->m_strLoopbackRecordDevice = u"";
  }
  EXPECT_EQ(source.m_strLoopbackPlaybackDevice, CString(u"HDA Intel PCH"));
  EXPECT_EQ(source.m_strLoopbackRecordDevice, CString(u"USB Audio"));
}

}  // namespace
