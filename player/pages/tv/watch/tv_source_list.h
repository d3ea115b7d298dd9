// The TV menu's source combo: which devices are listed and under which labels their inputs
// appear. Pure rules over what the page read from the devices, so the page and the tests share
// them.
#pragma once

#include <functional>
#include <vector>

#include "platform/mfc/cstring.h"

namespace tvwatch {

struct TvInput {
  int type = 0;   // 1 analog TV ... 13 D-Sub
  int index = 0;  // among the device's inputs of that type
  CString name;
};

// A device of a video window, as the list needs it.
struct TvSourceDevice {
  int windowIndex = 0;
  CString displayName;
  bool sharesBoard = false;   // the card's capability bit 31 (one board, several devices)
  bool atscQam = false;       // the card tunes ATSC QAM
  bool dvbtAndDmbth = false;  // the card tunes both DVB-T and DMB-TH
  int countryCode = 0;        // the device's dialling code
  std::vector<TvInput> inputs;
};

// One combo item.
struct TvSourceEntry {
  int windowIndex = 0;
  TvInput input;
  CString label;
};

// Which devices are listed: every window's device (only the current one in multi-view), the
// first always, a later card that shares its board with one taken already never.
std::vector<TvSourceDevice> TakeSourceDevices(const std::vector<TvSourceDevice>& windows, bool multiView,
                                              int currentWindow);

// The items, in combo order. `text` gives a string id's text (empty when it has none), the
// labels' and the device prefix's; the device named `activePnpId` is numbered 1 and listed
// first when several are listed outside multi-view.
std::vector<TvSourceEntry> BuildSourceEntries(const std::vector<TvSourceDevice>& taken, bool multiView,
                                              const CString& activePnpId,
                                              const std::function<CString(int)>& text);

// The string id of a source type's label; 0 for a type never listed (FM, ATSC QAM, unknown).
int SourceLabelStringId(int type, int countryCode);

// External inputs: composite, S-Video, component, HDMI, D-Sub.
bool IsExternalSource(int type);
// DVB-T, DVB-S, DVB-C, ATSC, DMB-TH.
bool IsDigitalSource(int type);

}  // namespace tvwatch
