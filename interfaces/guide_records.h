// Programme guide records and rating region tables exchanged with the host by value: one
// layout per interface version (A: ANSI texts, W: UTF-16, WEx / WEx2: wider). Little-endian,
// no header; every byte not filled is zero.
#pragma once

#include <cstddef>

#include "interfaces/program_records.h"
#include "platform/win32/types.h"

// DVB: one record per event of one service. EventKind: 0 present, 1 following, 3 schedule.
struct DVBEPGService {
  LONG ServiceID, EventKind, Rating, StartTime, EndTime, ContentLevel1, ContentLevel2;
  char EventName[260];
  char ShortText[260];
  char ExtendedText[512];
  char RatingCountry[4];
  char Language[4];
};
static_assert(sizeof(DVBEPGService) == 1068);
static_assert(offsetof(DVBEPGService, ShortText) == 288);
static_assert(offsetof(DVBEPGService, ExtendedText) == 548);
static_assert(offsetof(DVBEPGService, RatingCountry) == 1060);

struct DVBEPGServiceW {
  LONG ServiceID, EventKind, Rating, StartTime, EndTime, ContentLevel1, ContentLevel2;
  WCHAR EventName[260];
  WCHAR ShortText[260];
  WCHAR ExtendedText[512];
  char RatingCountry[4];
  char Language[4];
};
static_assert(sizeof(DVBEPGServiceW) == 2100);
static_assert(offsetof(DVBEPGServiceW, ShortText) == 548);
static_assert(offsetof(DVBEPGServiceW, ExtendedText) == 1068);
static_assert(offsetof(DVBEPGServiceW, RatingCountry) == 2092);

struct DVBEPGServiceWEx {
  LONG ServiceID, EventKind, Rating, StartTime, EndTime, ContentLevel1, ContentLevel2;
  WCHAR EventName[260];
  WCHAR ShortText[260];
  WCHAR ExtendedText[4096];
  char RatingCountry[4];
  char Language[4];
};
static_assert(sizeof(DVBEPGServiceWEx) == 9268);
static_assert(offsetof(DVBEPGServiceWEx, ExtendedText) == 1068);
static_assert(offsetof(DVBEPGServiceWEx, RatingCountry) == 9260);
static_assert(offsetof(DVBEPGServiceWEx, Language) == 9264);

// The texts of one short event descriptor, with the extended text of its language.
struct DVBEPGEventText {
  WCHAR EventName[260];
  WCHAR ShortText[260];
  WCHAR ExtendedText[4096];
  char Language[4];
};
static_assert(sizeof(DVBEPGEventText) == 9236);
static_assert(offsetof(DVBEPGEventText, ExtendedText) == 1040);
static_assert(offsetof(DVBEPGEventText, Language) == 9232);

// Texts is a native pointer here (the record is wider than its 32-bit original); the field
// order is what is pinned.
struct DVBEPGServiceWEx2 {
  LONG ServiceID, EventID, Version, EventKind, Rating, StartTime, EndTime, ContentLevel1, ContentLevel2;
  char RatingCountry[4];
  LONG TextCount;
  DVBEPGEventText* Texts;  // TextCount records from CoTaskMemAlloc, or null
};
static_assert(offsetof(DVBEPGServiceWEx2, RatingCountry) == 36);
static_assert(offsetof(DVBEPGServiceWEx2, TextCount) == 40);
static_assert(offsetof(DVBEPGServiceWEx2, Texts) >= 44);

// ATSC: one record per event of one program; times are GPS seconds + 315964800.
struct ATSCEPGService {
  LONG ProgramNumber, StartTime, EndTime;
  char Title[260];
  char ExtendedText[260];
};
static_assert(sizeof(ATSCEPGService) == 532);
static_assert(offsetof(ATSCEPGService, ExtendedText) == 272);

struct ATSCEPGServiceW {
  LONG ProgramNumber, StartTime, EndTime;
  WCHAR Title[260];
  WCHAR ExtendedText[260];
};
static_assert(sizeof(ATSCEPGServiceW) == 1052);
static_assert(offsetof(ATSCEPGServiceW, ExtendedText) == 532);

// The two caption slots are always zero in a copy handed out; the object keeps the caption
// summary of an event beside its listed record.
struct ATSCEPGServiceWEx {
  LONG ProgramNumber, StartTime, EndTime;
  WCHAR Title[260];
  WCHAR ExtendedText[260];
  RatingTextBlock Ratings[kMaxRatingBlocks];
  LONG CaptionFlag;
  LONG CaptionSummary;
};
static_assert(sizeof(ATSCEPGServiceWEx) == 4580);
static_assert(offsetof(ATSCEPGServiceWEx, Ratings) == 1052);
static_assert(offsetof(ATSCEPGServiceWEx, CaptionFlag) == 4572);

struct ATSCEPGServiceWEx2 {
  LONG ProgramNumber, StartTime, EndTime;
  WCHAR Title[260];
  WCHAR ExtendedText[260];
  RatingRawBlock Ratings[kMaxRatingBlocks];
  LONG CaptionFlag;
  LONG CaptionSummary;
};
static_assert(sizeof(ATSCEPGServiceWEx2) == 4644);
static_assert(offsetof(ATSCEPGServiceWEx2, Ratings) == 1052);
static_assert(offsetof(ATSCEPGServiceWEx2, CaptionFlag) == 4636);

// Rating region table as IRrtInfo hands it out.
struct RRTValueText {
  WCHAR Abbrev[9];  // at most 8 units
  WCHAR Text[151];  // at most 150 units
};
struct RRTTableDimension {
  BYTE GraduatedScale;
  BYTE Zero;
  WCHAR Name[21];
  LONG ValueCount;  // 0 to 16
  RRTValueText Values[16];
};
struct RRTTable {
  BYTE RatingRegion;
  BYTE VersionNumber;
  WCHAR RegionName[33];
  LONG DimensionCount;  // 0 to 20
  RRTTableDimension Dimensions[20];
};
static_assert(sizeof(RRTValueText) == 320);
static_assert(sizeof(RRTTableDimension) == 5168);
static_assert(offsetof(RRTTableDimension, ValueCount) == 44);
static_assert(offsetof(RRTTableDimension, Values) == 48);
static_assert(sizeof(RRTTable) == 103432);
static_assert(offsetof(RRTTable, DimensionCount) == 68);
static_assert(offsetof(RRTTable, Dimensions) == 72);

// One record of the rating-table file "RRT.dat". No counts: dimensions end at the first empty
// name; value 0 is always taken, the rest end at the first empty abbreviation.
struct RRTFileValue {
  WCHAR Abbrev[11];
  WCHAR Text[153];
};
struct RRTFileDimension {
  BYTE GraduatedScale;
  BYTE Zero;
  WCHAR Name[23];
  RRTFileValue Values[20];
};
struct RRTRegionRecord {
  BYTE RatingRegion;  // 0: ignored
  BYTE VersionNumber;
  WCHAR RegionName[35];
  RRTFileDimension Dimensions[20];
};
static_assert(sizeof(RRTFileValue) == 328);
static_assert(sizeof(RRTFileDimension) == 6608);
static_assert(offsetof(RRTFileDimension, Values) == 48);
static_assert(sizeof(RRTRegionRecord) == 132232);
static_assert(offsetof(RRTRegionRecord, Dimensions) == 72);
