// DtvccServiceDecoder: the digital (CEA-708) captions of one service from an A/53 picture's
// cc_data: DTVCC packets assembled from their triplets (type 3 starts a packet, type 2 goes on),
// service blocks read through the bounded reader, and the chosen service's characters kept as
// the text on screen (commands are skipped by their parameter counts; CR starts a row; clearing,
// deleting and resetting windows empties it). libavcodec and libzvbi decode no CEA-708.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/win32/types.h"

class DtvccServiceDecoder {
 public:
  explicit DtvccServiceDecoder(int service = 1) : service_(service) {}
  void SetService(int service);
  int Service() const { return service_; }

  // One cc_data triplet: the byte with marker, valid flag and type, then the two data bytes.
  void Feed(BYTE header, BYTE data1, BYTE data2);
  // The cc_data() of a picture's user data (after "GA94" and user_data_type_code 3): flags and
  // count byte, em_data, then the triplets; read only within size.
  void FeedCcData(const BYTE* data, size_t size);

  // The service's text now (rows joined by line feeds, UTF-8); empty when cleared.
  std::string Text() const { return text_; }
  // Packets decoded whole, and blocks of any service seen.
  size_t Packets() const { return packets_; }
  size_t Blocks() const { return blocks_; }

 private:
  void EndPacket();
  void DecodePacket(const BYTE* packet, size_t size);
  void DecodeBlock(const BYTE* block, size_t size);

  int service_;
  std::vector<BYTE> packet_;
  size_t expected_ = 0;  // bytes of the packet being assembled, header included
  std::string text_;
  size_t packets_ = 0;
  size_t blocks_ = 0;
};

CORVEXA_EXPORT_END
