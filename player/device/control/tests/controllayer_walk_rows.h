// The control layer's forwarding table as rows a test walks: name, device operation, log text and
// the call with stand-in arguments. Made in two files, one per half of the table.
#pragma once

#include <span>

#include "player/device/control/controllayer.h"
#include "player/device/control/testing/row_walk.h"

namespace control_testing {

struct WalkRow {
  const char* name;
  const char* target;
  const char16_t* log;
  Answer (*call)(KORVAN::CONTROL::Controllayer&, INT);
};

#define CONTROL_WALK_ROW(name, target, Index, log, shows)                                   \
  {#name, #target, log,                                                                     \
   CONTROL_TESTING_TARGET_ROW_CALL(KORVAN::CONTROL::Controllayer, name, KORVAN::DEVICE::TVDevice, target, 0)},
#define CONTROL_WALK_INDEX_ROW(name, target, Index, log, shows)                             \
  {#name, #target, log,                                                                     \
   CONTROL_TESTING_TARGET_ROW_CALL(KORVAN::CONTROL::Controllayer, name, KORVAN::DEVICE::TVDevice, target, 1)},

// The rows of CORVEXA_CONTROL_FORWARDS_BASIC; of CORVEXA_CONTROL_FORWARDS_MORE and the caption
// rows that hand the index on.
std::span<const WalkRow> BasicWalkRows();
std::span<const WalkRow> MoreWalkRows();

}  // namespace control_testing
