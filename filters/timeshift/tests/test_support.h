// Shared helpers of the time-shift tests: a temporary home, counted packets and a recorder of
// what the engine delivers.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace timeshift_test {

// A fresh folder for this process; CORVEXA_HOME and HOME point at it.
const std::filesystem::path& Home();

// `count` packets of `size` bytes on `pid`; each carries its sequence number (from `first`) in
// bytes 4..7 and payload bytes derived from it, none of them a sync byte.
std::vector<BYTE> Packets(int count, int size, int pid, uint32_t first = 0);
uint32_t SequenceOf(const BYTE* packet);

std::vector<BYTE> ReadWholeFile(const std::filesystem::path& path);

// What the engine's delivery callback was given.
class Recorder {
 public:
  struct Block {
    std::vector<BYTE> bytes;
    bool discontinuity;
  };
  static bool Deliver(const BYTE* data, LONG length, BYTE discontinuity, void* context);

  // Waits (bounded, so a broken engine fails instead of hanging) until `bytes` arrived in all.
  bool WaitForBytes(size_t bytes);
  size_t Bytes();
  std::vector<Block> Blocks();
  std::vector<BYTE> All();
  void Clear();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Block> m_blocks;
  size_t m_bytes = 0;
};

}  // namespace timeshift_test
