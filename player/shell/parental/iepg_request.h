// An IEPG record request: the ".iepg" file the IEPG notice program drops into the IEPG data
// folder, read into memory, checked, and its start made an instant.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace parental {

struct IepgRequest {
  enum Mode : uint8_t { kOtherMode = 0, kAnalog = 1, kDigital = 2 };
  uint8_t mode = kOtherMode;
  CString title;
  int16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minutes = 0;
  int32_t duration = 0;  // minutes
  int16_t rfChannel = 0, majorChannel = 0, minorChannel = 0;
};

// Reads the first Record of the file. S_OK; E_INVALIDARG for a null request; E_FAIL when the
// file does not load, an element's text does not convert (reading stops there) or there is no
// Title. An absent element leaves its field 0.
HRESULT ParseIepgFile(IepgRequest* request, const CString& path);

// The start as an instant: the file's fields are UTC. Nothing for a field out of its range
// (month 1-12, day within the month, hour 0-23, minutes 0-59): such a date is never moved
// into another one.
std::optional<int64_t> IepgStartInstant(const IepgRequest& request);

// "%d" of the RF channel (analog) or "%d.%d" of major and minor (digital); empty otherwise.
CString IepgChannelText(const IepgRequest& request);

// The text id shown for a scheduler answer (3 to 9 give 1015 to 1021); 0 for any other, whose
// text is "Unknown error!".
int ScheduleErrorTextId(int code);

}  // namespace parental
