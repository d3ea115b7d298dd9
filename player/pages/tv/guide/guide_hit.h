// One search hit: a copy of the cached event, bound to its own program by the list's frequency
// key, service id and the program's uid, so the guide thread can prune the cache meanwhile.
#pragma once

#include "player/data/epg_records.h"

struct GuideHit {
  CEpgEntry entry;
  LONG frequency = 0;
  LONG serviceId = 0;
  int uid = 0;
  CString channelName;  // the program's display name
};
