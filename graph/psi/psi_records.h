// Records of parsed table sections (MPEG-2, DVB SI and ATSC PSIP). Records own their
// lists and texts; absent texts are empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

using Language = std::array<char, 4>;  // ISO 639 code, zero-terminated

// MakeRaw copies the bytes out of the section, so a record stays usable after the section buffer
// is gone. Length counts the body alone: a descriptor that takes 6 bytes in the loop has Length 4
// and four bytes in Body.
struct RawDescriptor {
  BYTE Tag = 0;
  BYTE Length = 0;
  std::vector<BYTE> Body;
};

// One string of an ATSC multiple_string_structure.
struct MultipleString {
  // ReadLanguage fills three chars and leaves the fourth zero. When fewer than three bytes are
  // left, all four stay zero and LanguageView yields an empty view.
  Language Lang{};
  std::u16string Text;
  std::string TextA;  // ANSI (UTF-8 here)
};
using MultipleStringList = std::vector<MultipleString>;

struct PATEntry {
  WORD ProgramNumber = 0;
  WORD PID = 0;
};
struct PATInfo {
  // CopyHeader fills these header fields by name. TableId and VersionNumber must exist in a record
  // passed to it; CurrentNextIndicator, SectionNumber and LastSectionNumber are copied just where
  // a record declares them, so renaming one still compiles and leaves it 0.
  BYTE TableId = 0;
  WORD TransportStreamId = 0;
  BYTE VersionNumber = 0;
  BYTE CurrentNextIndicator = 0;
  BYTE SectionNumber = 0;
  std::vector<PATEntry> Programs;  // by program_number ascending
};

struct CADescriptor {
  WORD CASystemID = 0;
  WORD CAPID = 0;
};

struct RatingDimensionValue {
  // Under ATSC A/65 both are indexes: the dimension within the rating table of the same region,
  // and the value within that dimension.
  BYTE RatingDimension = 0;
  BYTE RatingValue = 0;
};
struct RatingRegionInfo {
  BYTE RatingRegion = 0;
  BYTE RatedDimensions = 0;
  std::vector<RatingDimensionValue> Values;
  MultipleStringList Description;
};
struct ContentAdvisoryInfo {
  BYTE RatingRegionCount = 0;
  std::vector<RatingRegionInfo> Regions;
};

struct TeletextEntry {
  Language Lang{};
  BYTE TeletextType = 0;
  // The DVB descriptor codes magazine 8 as 0 and the page as two BCD digits, so page 888 is sent
  // as 0 and 0x88.
  BYTE MagazineNumber = 0;
  BYTE PageNumber = 0;
};
struct SubtitlingEntry {
  Language Lang{};
  BYTE SubtitlingType = 0;
  WORD CompositionPageId = 0;
  WORD AncillaryPageId = 0;
};
struct LanguageEntry {
  Language Lang{};
  BYTE AudioType = 0;
};

struct PMTStream {
  BYTE StreamType = 0;
  WORD ElementaryPID = 0;
  std::vector<TeletextEntry> Teletext;     // teletext_descriptor
  std::vector<TeletextEntry> VBITeletext;  // VBI_teletext_descriptor
  std::vector<SubtitlingEntry> Subtitling;
  std::vector<WORD> DataBroadcastIds;
  std::vector<LanguageEntry> Languages;
  // Nested so that the language versions of one name stay together and two names of a stream do
  // not run into each other.
  std::vector<MultipleStringList> ComponentNames;
  bool AC3 = false;
  std::vector<RawDescriptor> Descriptors;
};

struct PMTInfo {
  BYTE TableId = 0;
  WORD ProgramNumber = 0;
  BYTE VersionNumber = 0;
  BYTE CurrentNextIndicator = 0;
  BYTE SectionNumber = 0;
  // In MPEG-2 Systems 0x1FFF stands for a program without a PCR, not for a PID to map.
  WORD PCRPID = 0;
  std::vector<CADescriptor> CADescriptors;
  std::vector<ContentAdvisoryInfo> ContentAdvisories;
  std::vector<RawDescriptor> Descriptors;
  std::vector<PMTStream> Streams;  // by elementary_PID ascending
};

struct SDTService {
  WORD ServiceId = 0;
  BYTE EITScheduleFlag = 0;
  BYTE EITPresentFollowingFlag = 0;
  BYTE RunningStatus = 0;
  BYTE FreeCAMode = 0;
  BYTE ServiceType = 0;
  std::u16string ProviderName;
  std::u16string ServiceName;
  std::vector<RawDescriptor> Descriptors;
};
struct SDTInfo {
  BYTE TableId = 0;
  WORD TransportStreamId = 0;
  WORD OriginalNetworkId = 0;
  BYTE VersionNumber = 0;
  BYTE CurrentNextIndicator = 0;
  BYTE SectionNumber = 0;
  std::vector<SDTService> Services;
};

struct LogicalChannelEntry {
  // A service_id is unique just within its transport stream; pair it with the ids of the enclosing
  // NITStream.
  WORD ServiceId = 0;
  BYTE VisibleServiceFlag = 0;
  WORD LogicalChannelNumber = 0;
};
struct NITStream {
  WORD TransportStreamId = 0;
  WORD OriginalNetworkId = 0;
  std::vector<LogicalChannelEntry> LogicalChannels;
};
struct NITInfo {
  BYTE TableId = 0;
  WORD NetworkId = 0;
  BYTE VersionNumber = 0;
  BYTE CurrentNextIndicator = 0;
  BYTE SectionNumber = 0;
  std::u16string NetworkName;
  std::vector<NITStream> TransportStreams;
};

struct ShortEvent {
  Language Lang{};
  std::string EventNameA, TextA;
  std::u16string EventName, Text;
};
struct ExtendedEventItem {
  std::string DescriptionA, ItemA;
  std::u16string Description, Item;
};
struct ExtendedEvent {
  // DVB splits a long text over several descriptors. To rebuild it, join the entries of one
  // language in DescriptorNumber order.
  BYTE DescriptorNumber = 0;
  Language Lang{};
  std::vector<ExtendedEventItem> Items;
  std::string TextA;
  std::u16string Text;
};
struct ComponentEntry {
  BYTE StreamContent = 0;
  BYTE ComponentType = 0;
  BYTE ComponentTag = 0;
  Language Lang{};
};
struct EITEvent {
  WORD EventId = 0;
  // MJD 40587 is 1 January 1970. Start 0xC079 with 0x124500 is day 49273 at 12:45:00, thus 8686 *
  // 86400 + 45900 = 750516300 in StartTime.
  WORD StartMJD = 0;
  DWORD StartTimeBCD = 0;  // hhmmss
  // Each hex digit is a decimal digit: 0x014530 is 1 h 45 min 30 s, which puts EndTime 6330
  // seconds after StartTime.
  DWORD DurationBCD = 0;   // hhmmss
  LONGLONG StartTime = 0;  // seconds since 1970 UTC
  LONGLONG EndTime = 0;
  // SetEventTimes shifts start and end separately. Take a duration from the UTC pair.
  LONGLONG LocalStartTime = 0;
  LONGLONG LocalEndTime = 0;
  BYTE RunningStatus = 0;
  BYTE FreeCAMode = 0;
  std::vector<ShortEvent> ShortEvents;
  std::vector<ExtendedEvent> ExtendedEvents;
  std::vector<ComponentEntry> Components;
  // Zero is a legal nibble value, so this flag is what tells an event without a content descriptor
  // from one that sent zeros. HasParentalRating serves the rating in the same way.
  bool HasContent = false;
  BYTE ContentNibbleLevel1 = 0;
  BYTE ContentNibbleLevel2 = 0;
  bool HasParentalRating = false;
  Language ParentalCountry{};
  BYTE ParentalRating = 0;
  bool HasPDC = false;
  // The 20 bits hold day (5), month (4), hour (5) and minute (6): 13 October 12:45 is 0x6D32D.
  DWORD ProgrammeIdentificationLabel = 0;
  std::vector<RawDescriptor> Descriptors;
};
struct EITInfo {
  BYTE TableId = 0;
  WORD ServiceId = 0;
  BYTE VersionNumber = 0;
  BYTE CurrentNextIndicator = 0;
  BYTE SectionNumber = 0;
  BYTE LastSectionNumber = 0;
  WORD TransportStreamId = 0;
  WORD OriginalNetworkId = 0;
  // DVB sends schedule tables in segments of eight sections. The numbers from here up to the next
  // multiple of eight are therefore unused, not lost.
  BYTE SegmentLastSectionNumber = 0;
  BYTE LastTableId = 0;
  std::vector<EITEvent> Events;
};

// ATSC PSIP

struct MGTTable {
  WORD TableType = 0;
  WORD TableTypePID = 0;
  BYTE TableTypeVersionNumber = 0;
  DWORD NumberBytes = 0;
  std::vector<RawDescriptor> Descriptors;
};
struct MGTInfo {
  BYTE TableId = 0;
  BYTE VersionNumber = 0;
  BYTE ProtocolVersion = 0;
  std::vector<MGTTable> Tables;
  std::vector<RawDescriptor> Descriptors;
};

struct ServiceLocationElement {
  BYTE StreamType = 0;
  WORD ElementaryPID = 0;
  Language Lang{};
};
struct ServiceLocation {
  WORD PCRPID = 0;
  std::vector<ServiceLocationElement> Elements;
};
struct TimeShiftedService {
  WORD TimeShift = 0;
  WORD MajorChannelNumber = 0;
  WORD MinorChannelNumber = 0;
};
struct VCTChannel {
  std::u16string ShortName;  // up to seven units
  std::string ShortNameA;    // at most 7 bytes
  WORD MajorChannelNumber = 0;
  WORD MinorChannelNumber = 0;
  BYTE ModulationMode = 0;
  DWORD CarrierFrequency = 0;
  WORD ChannelTSID = 0;
  WORD ProgramNumber = 0;
  BYTE ETMLocation = 0;
  BYTE AccessControlled = 0;
  BYTE Hidden = 0;
  BYTE HideGuide = 0;
  BYTE ServiceType = 0;
  WORD SourceId = 0;
  MultipleStringList ExtendedName;
  std::vector<ServiceLocation> ServiceLocations;
  std::vector<std::vector<TimeShiftedService>> TimeShiftedServices;
  std::vector<RawDescriptor> Descriptors;
};
struct VCTInfo {
  BYTE TableId = 0;
  BYTE VersionNumber = 0;
  BYTE ProtocolVersion = 0;
  std::vector<VCTChannel> Channels;
};

struct CaptionService {
  Language Lang{};
  BYTE DigitalCC = 0;
  BYTE CaptionServiceNumber = 0;  // 6 bits when digital, else the line21_field bit
  BYTE EasyReader = 0;
  BYTE WideAspectRatio = 0;
};
struct ATSCEITEvent {
  WORD EventId = 0;
  // Seconds since 6 January 1980, which is 315964800 in Unix time: 1000000000 here gives
  // 1315964800 in StartTime.
  DWORD StartTimeGPS = 0;
  BYTE ETMLocation = 0;
  DWORD LengthInSeconds = 0;
  bool AC3 = false;
  LONGLONG StartTime = 0;  // GPS epoch + start_time; the leap-second offset is not applied
  LONGLONG EndTime = 0;
  LONGLONG LocalStartTime = 0;
  LONGLONG LocalEndTime = 0;
  MultipleStringList Title;
  std::vector<std::vector<CaptionService>> CaptionServices;
  std::vector<ContentAdvisoryInfo> ContentAdvisories;
  std::vector<RawDescriptor> Descriptors;
};
struct ATSCEITInfo {
  BYTE TableId = 0;
  WORD SourceId = 0;
  BYTE VersionNumber = 0;
  BYTE SectionNumber = 0;
  BYTE LastSectionNumber = 0;
  BYTE ProtocolVersion = 0;
  std::vector<ATSCEITEvent> Events;
};

struct ETTInfo {
  BYTE TableId = 0;
  BYTE VersionNumber = 0;
  BYTE SectionNumber = 0;
  BYTE LastSectionNumber = 0;
  BYTE ProtocolVersion = 0;
  // A/65 packs source_id in the upper 16 bits, then a 14-bit event_id and two type bits. Source 5
  // with event 3 is 0x0005000E.
  DWORD ETMId = 0;
  MultipleStringList ExtendedTextMessage;
};

struct STTInfo {
  BYTE TableId = 0;
  BYTE VersionNumber = 0;
  BYTE ProtocolVersion = 0;
  DWORD SystemTime = 0;  // GPS seconds
  // Subtract this from Time to get UTC: with an offset of 18, UTC is 18 seconds behind Time.
  BYTE GPSUTCOffset = 0;
  BYTE DSStatus = 0;
  BYTE DSDayOfMonth = 0;
  BYTE DSHour = 0;
  LONGLONG Time = 0;       // GPS epoch + system_time; GPS_UTC_offset is not applied
  LONGLONG LocalTime = 0;
};

struct RRTValue {
  MultipleStringList AbbrevRatingValueText;
  MultipleStringList RatingValueText;
};
struct RRTDimension {
  BYTE GraduatedScale = 0;
  MultipleStringList Name;
  // Order carries meaning: a rating value in a content advisory is an index into this list, so
  // entries must not be sorted or skipped.
  std::vector<RRTValue> Values;
};
struct RRTInfo {
  BYTE TableId = 0;
  BYTE RatingRegion = 0;
  BYTE VersionNumber = 0;
  BYTE SectionNumber = 0;
  BYTE LastSectionNumber = 0;
  BYTE ProtocolVersion = 0;
  MultipleStringList RegionName;
  std::vector<RRTDimension> Dimensions;
};
