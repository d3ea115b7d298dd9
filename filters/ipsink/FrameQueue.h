// CFrameQueue: frames as records of [32-bit little-endian length][frame bytes], back to back,
// the block the adapter's send control takes.
#pragma once

#include <vector>

#include "platform/win32/types.h"

class CFrameQueue {
 public:
  // False (and the queue as it was) when the block cannot grow.
  bool Add(const BYTE* frame, DWORD length);
  void Clear();
  const BYTE* Data() const { return m_block.data(); }
  DWORD Size() const { return static_cast<DWORD>(m_block.size()); }
  DWORD Count() const { return m_count; }

 private:
  std::vector<BYTE> m_block;
  DWORD m_count = 0;
};
