// Line-21 field-2 XDS packet assembly and content-advisory (V-chip) rating conversion.
#pragma once

#include <list>
#include <mutex>
#include <vector>

#include "platform/win32/types.h"

// Values the decoder reports when no rating is known.
constexpr INT VBI_VCHIP_TvRat_SystemDontKnow = 255;
constexpr INT VBI_VCHIP_TvRat_LevelDontKnow = 255;
constexpr INT VBI_VCHIP_BfAttrNone = 0;

// Rating systems.
constexpr INT VBI_VCHIP_TvRat_SystemMPAA = 0;
constexpr INT VBI_VCHIP_TvRat_SystemUSTV = 1;
constexpr INT VBI_VCHIP_TvRat_SystemCanadianEnglish = 2;
constexpr INT VBI_VCHIP_TvRat_SystemCanadianFrench = 3;

// Advisory attribute bits (US TV only). 0x04 stands for FV at TV-Y7.
constexpr INT VBI_VCHIP_BfAttrV = 0x04;
constexpr INT VBI_VCHIP_BfAttrS = 0x08;
constexpr INT VBI_VCHIP_BfAttrL = 0x10;
constexpr INT VBI_VCHIP_BfAttrD = 0x20;

// One packet being assembled: the start pair that opened it and its informational bytes.
struct XdsPacket {
  BYTE classCode = 0;
  BYTE typeCode = 0;
  std::vector<BYTE> data;

  bool IsChecksumValid(BYTE checksum) const;
};

class CXDSToRat final {
 public:
  // Informational bytes one packet may hold; a packet that grows past this never got its
  // end code and is dropped.
  static constexpr size_t kMaxPacketData = 32;

  CXDSToRat() = default;
  CXDSToRat(const CXDSToRat&) = delete;
  CXDSToRat& operator=(const CXDSToRat&) = delete;

  // Feeds one byte pair. Returns 0 when the pair completed a packet that gave a rating or
  // told of a program change (outputs then hold the rating, or 255, 255, 0); otherwise 1.
  virtual INT Process(BYTE first, BYTE second, INT* system, INT* level, INT* attributes);
  // Forgets every packet and the last program identification and name. Returns 0.
  virtual INT Reset();

 private:
  XdsPacket* FindPacket(BYTE classCode, BYTE typeCode);
  void RemovePacket(BYTE classCode, BYTE typeCode);
  void AppendData(BYTE first, BYTE second);
  INT DecodePacket(const XdsPacket& packet, INT* system, INT* level, INT* attributes);
  INT CheckProgramId(std::vector<BYTE> id);
  INT CheckProgramName(std::vector<BYTE> name);
  INT DecodeContentAdvisory(BYTE c1, BYTE c2, bool bothPresent, INT* system, INT* level, INT* attributes);
  void Clear();

  XdsPacket* current_ = nullptr;  // points into packets_, or none
  std::list<XdsPacket> packets_;  // newest first; at most one per (class, type)
  std::vector<BYTE> lastProgramId_;
  std::vector<BYTE> lastProgramName_;
  std::mutex lock_;
};
