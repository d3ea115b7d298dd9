#include "player/device/control/tests/controllayer_walk_rows.h"
#include "player/device/control/tests/seen/rows_seen_tables.h"

namespace rows_seen {

// The traced walk's halves of the control layer's table, with their log texts.
std::vector<Row<KORVAN::CONTROL::Controllayer>> ControlRows() {
  std::vector<Row<KORVAN::CONTROL::Controllayer>> rows;
  for (auto half : {control_testing::BasicWalkRows(), control_testing::MoreWalkRows()})
    for (const auto& row : half) rows.push_back({row.name, row.log, row.call});
  return rows;
}

}  // namespace rows_seen
