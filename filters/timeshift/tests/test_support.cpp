/*
 * Makes test streams whose packets can be recognised again, and records what comes out of the
 * engine. Packets stamps a sequence number into each packet and SequenceOf reads it back.
 * Recorder::Deliver stores blocks under a mutex and wakes WaitForBytes, so delivery and test may
 * run on different threads.
 */
#include "test_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/testing/process_home.h"

namespace fs = std::filesystem;

namespace timeshift_test {

const fs::path& Home() {
  // The static is set up once, on the first call, so call Home before code that reads HOME.
  static const fs::path home = [] {
    fs::path path = MakeProcessHome("timeshift");
    setenv("HOME", path.c_str(), 1);
    return path;
  }();
  return home;
}

std::vector<BYTE> Packets(int count, int size, int pid, uint32_t first) {
  std::vector<BYTE> bytes(static_cast<size_t>(count) * static_cast<size_t>(size));
  for (int i = 0; i < count; ++i) {
    BYTE* packet = bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(size);
    const uint32_t sequence = first + static_cast<uint32_t>(i);
    packet[0] = 0x47;
    packet[1] = static_cast<BYTE>((pid >> 8) & 0x1F);
    packet[2] = static_cast<BYTE>(pid & 0xFF);
    packet[3] = 0x10;
    // Lowest byte first: sequence 300 (0x12C) is stored as 2C 01 00 00.
    for (int b = 0; b < 4; ++b) packet[4 + b] = static_cast<BYTE>(sequence >> (8 * b));
    for (int b = 8; b < size; ++b) {
      // Sequence 1 at byte 40 gives 31 + 40 = 71, which is 0x47, and is stored as 0x48 instead.
      BYTE value = static_cast<BYTE>(sequence * 31 + static_cast<uint32_t>(b));
      packet[b] = value == 0x47 ? 0x48 : value;
    }
  }
  return bytes;
}

uint32_t SequenceOf(const BYTE* packet) {
  // The top byte is widened first because shifting it by 24 as an int could reach the sign bit.
  return packet[4] | (packet[5] << 8) | (packet[6] << 16) | (static_cast<uint32_t>(packet[7]) << 24);
}

std::vector<BYTE> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Recorder::Deliver(const BYTE* data, LONG length, BYTE discontinuity, void* context) {
  auto* self = static_cast<Recorder*>(context);
  std::lock_guard<std::mutex> hold(self->m_mutex);
  // The bytes are copied, so a block stays valid after the caller reuses its buffer.
  self->m_blocks.push_back({std::vector<BYTE>(data, data + length), discontinuity != 0});
  self->m_bytes += static_cast<size_t>(length);
  self->m_cv.notify_all();
  return true;
}

bool Recorder::WaitForBytes(size_t bytes) {
  std::unique_lock<std::mutex> hold(m_mutex);
  // The condition also counts bytes that came before the wait began; after 30 seconds the result
  // is false.
  return m_cv.wait_for(hold, std::chrono::seconds(30), [&] { return m_bytes >= bytes; });
}

size_t Recorder::Bytes() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_bytes;
}

std::vector<Recorder::Block> Recorder::Blocks() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_blocks;
}

std::vector<BYTE> Recorder::All() {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::vector<BYTE> all;
  for (const auto& block : m_blocks) all.insert(all.end(), block.bytes.begin(), block.bytes.end());
  return all;
}

void Recorder::Clear() {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Blocks and count go together, so a later WaitForBytes counts from zero again.
  m_blocks.clear();
  m_bytes = 0;
}

}  // namespace timeshift_test
