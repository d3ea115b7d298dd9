#include "filters/ipsink/FrameQueue.h"

#include <new>
#include <stdexcept>

bool CFrameQueue::Add(const BYTE* frame, DWORD length) {
  try {
    m_block.reserve(m_block.size() + length + 4);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  for (int shift = 0; shift < 32; shift += 8) m_block.push_back(static_cast<BYTE>(length >> shift));
  m_block.insert(m_block.end(), frame, frame + length);
  ++m_count;
  return true;
}

void CFrameQueue::Clear() {
  // The block keeps its capacity: the next frame of a stream reuses it instead of allocating.
  m_block.clear();
  m_count = 0;
}
