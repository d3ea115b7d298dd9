// The source parameters a device state needs before it starts a graph mode: which input, how its
// sound reaches the speakers, and the picture settings to apply. Plain data, never stored.
#pragma once

#include <array>

#include "platform/mfc/cstring.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

namespace KORVAN::DEVICE {

class CommParams {
 public:
  CommParams() = default;
  CommParams(const CommParams&) = default;
  CommParams& CopyFrom(const CommParams& other) { return *this = other; }
  CommParams& operator=(const CommParams&) = default;

  // UI input-source code (0-13) to the stored graph-library code; 1, or 0 (nothing changed) for
  // a code outside 0-13.
  BOOL SetInputType(INT uiCode);
  // The stored code back as a UI code (DMB-TH reads back as DVB-T, ATSC QAM as ATSC).
  INT GetInputType() const;
  // Component (stored 9) and HDMI (11) are HD inputs: no colour values are applied to them.
  bool IsHDInput() const { return m_nInputType == 9 || m_nInputType == 11; }

  INT m_nReserved0 = 0;
  INT m_nReserved1 = 0;
  INT m_nAspectRatioMode = 0;
  INT m_nReserved2 = 0;
  INT m_nOverscanSize = 0;
  BOOL m_bGraphAudio = 0;
  BOOL m_bIs525Line = 0;
  std::array<INT, 5> m_anColorValues{};  // brightness, contrast, hue, saturation, sharpness
  INT m_nAudioInputNumber = 0;
  INT m_nInputType = 0;
  CString m_strLoopbackPlaybackDevice;
  CString m_strLoopbackPlaybackInput;
  INT m_nLoopbackPlaybackVolume = 0;
  CString m_strLoopbackRecordDevice;
  CString m_strLoopbackRecordInput;
  INT m_nLoopbackRecordVolume = 0;
  HWND m_hOwnerWindow = nullptr;
  BOOL m_bWaveInCapture = 0;
};

}  // namespace KORVAN::DEVICE
