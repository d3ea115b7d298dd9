// The guide lists' event on air now for a programme, when the device cannot say itself: the
// lists of the programme's service on either of its frequency keys, walked in order.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "player/data/epg_records.h"

namespace parental {

// What the lists are matched on: the programme's frequency alone and with its offset (a list
// holds either, as it was made), and its service id.
struct GuideKey {
  LONG frequencyRaw = 0;
  LONG frequency = 0;
  LONG serviceId = 0;
};

// A copy of the first event of the first matching lists (in list order) that covers `now`
// (start and end included) and that `wanted` takes; none when no list or event fits.
std::optional<CEpgEntry> FindEventOnAir(const std::vector<CEpgList*>& lists, const GuideKey& key, LONGLONG now,
                                        const std::function<bool(const CEpgEntry&)>& wanted);

}  // namespace parental
