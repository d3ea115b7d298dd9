// Digital program records exchanged with the host by value: one layout per interface
// version (A: ANSI texts, W: UTF-16 texts, WEx / WEx2: wider). Little-endian, no header.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32/types.h"

// Fixes the byte layouts in which tuned-program details pass to the host: tuning values and stream
// ids first, then names in fixed arrays. The records hold no pointers, so a plain copy carries the
// whole content. Wider versions may insert fields ahead of the names, so one version cannot be
// read through another's type without checking the offsets. The size and offset assertions stop
// the build when a changed field, type width or packing would move what the host reads. The ATSC
// records that carry ratings embed a fixed array of rating blocks, in raw or text form.
struct DVBTProgramInfo {
  LONG Frequency, BandWidth, ONID, TSID, SID, LogicalChannel;
  LONG VideoPID, AudioPID, PMTPID, PCRPID, ServiceType, IsScramble;
  char NetworkName[260];
  char ProviderName[260];
  char ServiceName[260];
};
// 12 LONGs take 48 bytes and the three names 3 * 260 = 780, giving 828 with no tail padding.
static_assert(sizeof(DVBTProgramInfo) == 828);
static_assert(offsetof(DVBTProgramInfo, NetworkName) == 48);
static_assert(offsetof(DVBTProgramInfo, ServiceName) == 568);

struct DVBTProgramInfoW {
  LONG Frequency, BandWidth, ONID, TSID, SID, LogicalChannel;
  LONG VideoPID, AudioPID, PMTPID, PCRPID, ServiceType, IsScramble;
  WCHAR NetworkName[260];
  WCHAR ProviderName[260];
  WCHAR ServiceName[260];
};
static_assert(sizeof(DVBTProgramInfoW) == 1608);
static_assert(offsetof(DVBTProgramInfoW, ProviderName) == 568);
static_assert(offsetof(DVBTProgramInfoW, ServiceName) == 1088);

struct DVBTProgramInfoWEx {
  LONG Frequency, BandWidth, ONID, TSID, SID, LogicalChannel;
  LONG VideoPID, AudioPID, PMTPID, PCRPID, ServiceType, IsScramble;
  // These five LONGs sit before the names and push NetworkName from 48 to 68, so only the first 48
  // bytes match DVBTProgramInfoW.
  LONG VideoType;  // 1 MPEG-2, 2 H.264, 0 none
  LONG AudioType;  // 1 MPEG, 2 AC-3, 3 AAC, 0 none
  LONG CASystemID;
  LONG Reserved[2];
  WCHAR NetworkName[260];
  WCHAR ProviderName[260];
  WCHAR ServiceName[260];
};
static_assert(sizeof(DVBTProgramInfoWEx) == 1628);
static_assert(offsetof(DVBTProgramInfoWEx, VideoType) == 48);
static_assert(offsetof(DVBTProgramInfoWEx, NetworkName) == 68);
static_assert(offsetof(DVBTProgramInfoWEx, ServiceName) == 1108);

struct DVBSProgramInfo {
  LONG Frequency, LNBLow, LNBHigh, LNBSwitch, SymbolRate, Polarisation, InputRange;
  LONG ONID, TSID, SID, LogicalChannel;
  LONG VideoPID, AudioPID, PMTPID, PCRPID, ServiceType, IsScramble;
  char NetworkName[260];
  char ProviderName[260];
  char ServiceName[260];
};
static_assert(sizeof(DVBSProgramInfo) == 848);
static_assert(offsetof(DVBSProgramInfo, ONID) == 28);
static_assert(offsetof(DVBSProgramInfo, NetworkName) == 68);
static_assert(offsetof(DVBSProgramInfo, ServiceName) == 588);

struct DVBSProgramInfoW {
  LONG Frequency, LNBLow, LNBHigh, LNBSwitch, SymbolRate, Polarisation, InputRange;
  LONG ONID, TSID, SID, LogicalChannel;
  LONG VideoPID, AudioPID, PMTPID, PCRPID, ServiceType, IsScramble;
  WCHAR NetworkName[260];
  WCHAR ProviderName[260];
  WCHAR ServiceName[260];
};
// Same size and name offsets as DVBTProgramInfoWEx, so a byte count alone cannot tell the two
// apart.
static_assert(sizeof(DVBSProgramInfoW) == 1628);
static_assert(offsetof(DVBSProgramInfoW, ServiceName) == 1108);

struct DVBSProgramInfoWEx {
  LONG Frequency, LNBLow, LNBHigh, LNBSwitch, SymbolRate, Polarisation, InputRange;
  LONG ONID, TSID, SID, LogicalChannel;
  LONG VideoPID, AudioPID, PMTPID, PCRPID, ServiceType, IsScramble;
  LONG VideoType, AudioType, CASystemID;
  LONG Reserved[2];
  WCHAR NetworkName[260];
  WCHAR ProviderName[260];
  WCHAR ServiceName[260];
};
static_assert(sizeof(DVBSProgramInfoWEx) == 1648);
static_assert(offsetof(DVBSProgramInfoWEx, CASystemID) == 76);
static_assert(offsetof(DVBSProgramInfoWEx, NetworkName) == 88);
static_assert(offsetof(DVBSProgramInfoWEx, ServiceName) == 1128);

// One rating region of a content advisory, as found in the PMT.
struct RatingRawBlock {
  LONG RatingRegion;  // below 1 ends the list of blocks
  // Can exceed 50, so a loop over Pairs must also stop at 50: a broadcast count of 60 leaves 50
  // readable pairs.
  LONG RatedDimensions;  // as broadcast; at most 50 pairs are kept
  struct {
    LONG RatingDimension;
    LONG RatingValue;
  } Pairs[50];
  WCHAR Description[20];  // at most 19 units and the terminator
};
static_assert(sizeof(RatingRawBlock) == 448);
static_assert(offsetof(RatingRawBlock, Description) == 408);

// The same rating with its texts looked up in the rating region tables.
struct RatingTextBlock {
  LONG RatingRegion;
  WCHAR RegionName[35];
  WCHAR AbbrevRatings[11];
  WCHAR RatingTexts[153];
  // One unit shorter than the raw block's Description, so a copy between them must be bounded by
  // this array.
  WCHAR Description[19];
};
static_assert(sizeof(RatingTextBlock) == 440);
static_assert(offsetof(RatingTextBlock, RegionName) == 4);
static_assert(offsetof(RatingTextBlock, AbbrevRatings) == 74);
static_assert(offsetof(RatingTextBlock, RatingTexts) == 96);
static_assert(offsetof(RatingTextBlock, Description) == 402);

// Part of both rating layouts, so changing it moves Reserved and the record size. When all eight
// blocks are in use no end mark follows, so a reader must stop at this count as well.
inline constexpr int kMaxRatingBlocks = 8;

struct ATSCProgramInfo {
  LONG Frequency;  // kHz; used when PhysicalChannel is -1
  LONG PhysicalChannel;
  LONG MajorChannel, MinorChannel;
  LONG VideoPID, AudioPID, ProgramNumber, TSID, PMTPID, PCRPID, ServiceType, IsScramble;
  char ShortName[15];
  char LongName[260];
  // Names the byte that fills 48 + 15 + 260 = 323 up to the 4-byte boundary at 324.
  BYTE Padding;
};
static_assert(sizeof(ATSCProgramInfo) == 324);
static_assert(offsetof(ATSCProgramInfo, VideoPID) == 16);
static_assert(offsetof(ATSCProgramInfo, ShortName) == 48);
static_assert(offsetof(ATSCProgramInfo, LongName) == 63);

struct ATSCProgramInfoW {
  // Modulation is absent from the ANSI record and shifts VideoPID and what follows by four bytes,
  // from 16 to 20.
  LONG Frequency, PhysicalChannel, MajorChannel, MinorChannel, Modulation;
  LONG VideoPID, AudioPID, ProgramNumber, TSID, PMTPID, PCRPID, ServiceType, IsScramble;
  WCHAR ShortName[15];
  WCHAR LongName[260];
  WCHAR Padding;
};
static_assert(sizeof(ATSCProgramInfoW) == 604);
static_assert(offsetof(ATSCProgramInfoW, VideoPID) == 20);
static_assert(offsetof(ATSCProgramInfoW, ShortName) == 52);
static_assert(offsetof(ATSCProgramInfoW, LongName) == 82);

struct ATSCProgramInfoWEx {
  LONG Frequency, PhysicalChannel, MajorChannel, MinorChannel, Modulation;
  LONG VideoPID, AudioPID, ProgramNumber, TSID, PMTPID, PCRPID, ServiceType, IsScramble;
  WCHAR ShortName[15];
  WCHAR LongName[260];
  WCHAR Padding;
  // Starts where ATSCProgramInfoW ends, so the first 604 bytes of both records agree. Eight blocks
  // of 440 bytes then put Reserved at 604 + 3520 = 4124.
  RatingTextBlock Ratings[kMaxRatingBlocks];
  LONG Reserved[2];
};
static_assert(sizeof(ATSCProgramInfoWEx) == 4132);
static_assert(offsetof(ATSCProgramInfoWEx, Ratings) == 604);
static_assert(offsetof(ATSCProgramInfoWEx, Reserved) == 4124);

struct ATSCProgramInfoWEx2 {
  LONG Frequency, PhysicalChannel, MajorChannel, MinorChannel, Modulation;
  LONG VideoPID, AudioPID, ProgramNumber, TSID, PMTPID, PCRPID, ServiceType, IsScramble;
  WCHAR ShortName[15];
  WCHAR LongName[260];
  WCHAR Padding;
  // Same start as in ATSCProgramInfoWEx, but the blocks are 448 bytes, so the two arrays diverge
  // from the first block's second field on, and Reserved lands at 604 + 3584 = 4188.
  RatingRawBlock Ratings[kMaxRatingBlocks];
  LONG Reserved[2];
};
static_assert(sizeof(ATSCProgramInfoWEx2) == 4196);
static_assert(offsetof(ATSCProgramInfoWEx2, Ratings) == 604);
static_assert(offsetof(ATSCProgramInfoWEx2, Reserved) == 4188);
