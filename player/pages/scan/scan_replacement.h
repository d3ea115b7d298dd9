// The program lists one scan replaces. A scan empties them as it starts, so that the found list
// fills from nothing, and keeps what they held aside; as it ends, what it found replaces them,
// and a scan that found nothing (no signal, no satellite set up, stopped at once) puts every
// list back as it was. Lists are shared by every device of a region and standard: an empty
// scan on one card must not wipe what another card found.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace KORVAN::PROGRAM {
class BaseProgramInfo;
class ProgramInfos;
}  // namespace KORVAN::PROGRAM

class ScanReplacement {
 public:
  // `lock` is the found lists' lock, held while a list is emptied or filled again.
  explicit ScanReplacement(std::recursive_mutex& lock);
  ~ScanReplacement();

  // A new scan: nothing kept aside, not yet settled.
  void Begin();
  // Empties the list for this scan, its records kept aside; a list already emptied by this scan
  // stays as it is (its first records are the ones kept).
  void Empty(KORVAN::PROGRAM::ProgramInfos* list);
  // The scan's end, before any of its lists is saved: whether it found programs, in the lists it
  // emptied or (`foundElsewhere`) in lists of its own. Without any, every list gets its records
  // back. Only the first call of a scan decides; later ones answer the same.
  bool Settle(bool foundElsewhere = false);

 private:
  struct Kept;
  std::recursive_mutex& lock_;
  std::vector<Kept> kept_;
  bool settled_ = false;
  bool replaced_ = false;
};
