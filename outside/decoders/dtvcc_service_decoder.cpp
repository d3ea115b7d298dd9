#include "outside/decoders/dtvcc_service_decoder.h"

#include <algorithm>

#include "platform/mpegts/section_reader.h"
#include "platform/win32/utf.h"

namespace {

constexpr BYTE kBackspace = 0x08, kFormFeed = 0x0C, kReturn = 0x0D, kExt1 = 0x10;

// Parameter bytes after a C1 command (0x80 to 0x9F).
size_t C1Parameters(BYTE code) {
  if (code <= 0x87) return 0;  // set current window
  if (code <= 0x8D) return 1;  // clear, display, hide, toggle, delete windows; delay
  if (code <= 0x8F) return 0;  // delay cancel, reset
  if (code == 0x90 || code == 0x92) return 2;  // pen attributes, pen location
  if (code == 0x91) return 3;  // pen colour
  if (code == 0x97) return 4;  // window attributes
  if (code >= 0x98) return 6;  // define window
  return 0;
}

// Parameter bytes after an extended (EXT1) code.
size_t ExtendedParameters(BYTE code) {
  if (code <= 0x07) return 0;
  if (code <= 0x0F) return 1;
  if (code <= 0x17) return 2;
  if (code <= 0x1F) return 3;
  if (code >= 0x80 && code <= 0x87) return 4;
  if (code >= 0x88 && code <= 0x8F) return 5;
  return 0;  // G2 and G3 characters are single bytes
}

void AppendUtf8(std::string& text, unsigned code) { text += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code))); }

}  // namespace

void DtvccServiceDecoder::SetService(int service) {
  service_ = service;
  text_.clear();
}

void DtvccServiceDecoder::Feed(BYTE header, BYTE data1, BYTE data2) {
  const bool valid = header & 0x04;
  const int type = header & 0x03;
  if (type < 2) return;  // line-21 pairs belong to the analog decoder
  if (type == 3) {
    EndPacket();  // a new packet ends the last, complete or not
    if (!valid) return;
    const int code = data1 & 0x3F;
    expected_ = code == 0 ? 128 : static_cast<size_t>(code) * 2;
    packet_.assign({data1, data2});
  } else {
    if (!valid || packet_.empty()) return;
    packet_.push_back(data1);
    packet_.push_back(data2);
  }
  if (packet_.size() >= expected_) EndPacket();
}

void DtvccServiceDecoder::FeedCcData(const BYTE* data, size_t size) {
  SectionReader reader(data, size);
  const BYTE flags = reader.u8();
  reader.skip(1);  // em_data
  if (reader.error() || !(flags & 0x40)) return;  // process_cc_data_flag
  const int count = flags & 0x1F;
  for (int i = 0; i < count && reader.canRead(3); ++i) {
    BYTE header = reader.u8();
    BYTE data1 = reader.u8();
    BYTE data2 = reader.u8();
    Feed(header, data1, data2);
  }
}

void DtvccServiceDecoder::EndPacket() {
  if (!packet_.empty()) DecodePacket(packet_.data(), std::min(packet_.size(), expected_));
  packet_.clear();
  expected_ = 0;
}

void DtvccServiceDecoder::DecodePacket(const BYTE* packet, size_t size) {
  ++packets_;
  SectionReader reader(packet, size);
  reader.skip(1);  // sequence number and size
  while (reader.canRead(1)) {
    const BYTE header = reader.u8();
    int service = header >> 5;
    const size_t blockSize = header & 0x1F;
    if (service == 0 && blockSize == 0) break;  // padding to the packet's end
    if (service == 7) service = reader.u8() & 0x3F;
    // A block that claims more than the packet holds is read only as far as the packet goes.
    const size_t available = reader.canRead(blockSize) ? blockSize : size - std::min(size, reader.position());
    if (available == 0) {
      if (blockSize > 0) break;
      continue;
    }
    const BYTE* block = reader.bytes(available);
    if (reader.error() || !block) break;
    ++blocks_;
    if (service == service_) DecodeBlock(block, available);
    if (available < blockSize) break;
  }
}

void DtvccServiceDecoder::DecodeBlock(const BYTE* block, size_t size) {
  SectionReader reader(block, size);
  while (reader.canRead(1)) {
    const BYTE code = reader.u8();
    if (code == kExt1) {
      const BYTE extended = reader.u8();
      reader.skip(ExtendedParameters(extended));
      if (extended >= 0x20 && extended <= 0x7F) AppendUtf8(text_, 0x2588);  // G2 symbols as a block
    } else if (code < 0x20) {
      if (code == kReturn) text_ += '\n';
      if (code == kFormFeed) text_.clear();
      if (code == kBackspace && !text_.empty()) text_.pop_back();
      if (code >= 0x11 && code <= 0x17) reader.skip(1);
      if (code >= 0x18) reader.skip(2);
    } else if (code < 0x80) {
      AppendUtf8(text_, code == 0x7F ? 0x266A : code);  // 0x7F is the music note
    } else if (code < 0xA0) {
      // Clear, delete and reset empty the screen.
      if (code == 0x88 || code == 0x8C || code == 0x8F) text_.clear();
      reader.skip(C1Parameters(code));
    } else {
      AppendUtf8(text_, code);  // G1: Latin-1
    }
  }
}
