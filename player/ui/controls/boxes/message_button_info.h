// One button of a skinned box: its size, the result it reports, its place in the box and the
// button window, which the record owns.
#pragma once

#include "platform/mfc/ui/cwnd.h"

class CEffectButton;

class CMessageButtonInfo : public CObject {
 public:
  CMessageButtonInfo() = default;
  ~CMessageButtonInfo() override;
  CMessageButtonInfo(const CMessageButtonInfo&) = delete;
  CMessageButtonInfo& operator=(const CMessageButtonInfo&) = delete;

  int width = 0;
  int height = 0;
  UINT resultId = 0;
  RECT rect{};
  CEffectButton* control = nullptr;
};
