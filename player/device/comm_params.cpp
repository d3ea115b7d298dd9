#include "player/device/comm_params.h"

namespace KORVAN::DEVICE {

BOOL CommParams::SetInputType(INT uiCode) {
  // UI code -> stored code: DMB-TH shares DVB-T's graph, ATSC QAM ATSC's; the HD inputs move up.
  static constexpr INT kStored[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 5, 9, 11, 12};
  if (uiCode < 0 || uiCode >= static_cast<INT>(std::size(kStored))) return 0;
  m_nInputType = kStored[uiCode];
  return 1;
}

INT CommParams::GetInputType() const {
  switch (m_nInputType) {
    case 9: return 11;
    case 11: return 12;
    case 12: return 13;
    default: return m_nInputType;
  }
}

}  // namespace KORVAN::DEVICE
