// The three tables as rows the seen walk calls with stand-in arguments: the control layer's
// forwarders, the wrapper's and the device's own operations. Each is made in a file of its own
// (their rows cost the most to compile).
#pragma once

#include <vector>

#include "player/device/control/testing/row_walk.h"
#include "player/device/control/vyl_control.h"

namespace rows_seen {

using control_testing::Answer;

template <class Object>
struct Row {
  const char* name;
  const char16_t* log;  // null: the row writes no line of its own
  Answer (*call)(Object&, INT);
};

// The device's own rows, called on the device object (no index is passed on).
struct DeviceRow {
  const char* name;
  const char16_t* log;
  Answer (*call)(KORVAN::DEVICE::TVDevice&);
};

std::vector<Row<KORVAN::CONTROL::Controllayer>> ControlRows();
std::vector<Row<KORVAN::CONTROL::CVylControl>> WrapperRows();
std::vector<DeviceRow> DeviceRows();

}  // namespace rows_seen
