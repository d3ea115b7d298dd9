/*
 * Puts the zelketh adapter into a known state for a test and turns what it recorded into values
 * the test can compare. SentBatches picks the send controls out of the adapter's trace, and
 * FramesOf splits one such batch into its frames. MessageLog takes over the module's message boxes
 * for as long as it lives.
 */
#include "filters/ipsink/tests/test_support.h"

#include "platform/win32/registry.h"

void UseRecordingAdapter() {
  zelketh::Install();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa\\ZelkEth", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            0);
  const WCHAR none[1] = {0};
  ASSERT_EQ(RegSetValueExW(key, u"Interface", 0, REG_SZ, reinterpret_cast<const BYTE*>(none), sizeof(none)), 0);
  RegCloseKey(key);
  zelketh::Reset();
  zelketh::ClearTrace();
  zelketh::SetRecordedMulticastList({});
}

std::vector<std::vector<BYTE>> SentBatches() {
  std::vector<std::vector<BYTE>> batches;
  for (const auto& record : zelketh::Trace()) {
    if (record.code == kIoctlSendFrames) batches.push_back(record.input);
  }
  return batches;
}

std::vector<std::vector<BYTE>> FramesOf(const std::vector<BYTE>& batch) {
  std::vector<std::vector<BYTE>> frames;
  size_t at = 0;
  while (at + 4 <= batch.size()) {
    // Little-endian length: 05 01 00 00 is 5 + 256 = 261. The top byte is widened first because
    // shifting it as an int could reach the sign bit.
    size_t length = batch[at] | (batch[at + 1] << 8) | (batch[at + 2] << 16) | (size_t(batch[at + 3]) << 24);
    at += 4;
    // Compared with the bytes left, so a huge length cannot wrap a sum.
    if (length > batch.size() - at) return {};
    frames.emplace_back(batch.begin() + at, batch.begin() + at + length);
    at += length;
  }
  // One to three stray bytes at the end make the whole block malformed.
  return at == batch.size() ? frames : std::vector<std::vector<BYTE>>{};
}

IPSinkEntry EntryFor(const Mac& mac, DWORD inUse, DWORD counter) {
  IPSinkEntry entry{};
  std::memcpy(entry.mac, mac.data(), 6);
  entry.inUse = inUse;
  entry.byteCounter = counter;
  return entry;
}

std::vector<BYTE> FrameTo(const Mac& mac, size_t length, BYTE fill) {
  std::vector<BYTE> frame(length, fill);
  std::memcpy(frame.data(), mac.data(), std::min<size_t>(6, length));
  return frame;
}

MessageLog::MessageLog() {
  SetIPSinkMessageSink([this](const std::string& text, const std::string& caption) {
    lines.push_back(caption + ": " + text);
  });
}

// The sink holds this object's address, so it must go first.
MessageLog::~MessageLog() { SetIPSinkMessageSink(nullptr); }
