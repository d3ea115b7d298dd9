// The schedule record the player and the scheduler service hand each other by value: 5304
// bytes, little-endian, fields back to back. One field table says where each field lies and
// what it holds; packing, unpacking and the service's checks all walk it.
#pragma once

#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

// Text fields hold at most 255 UTF-16 units and a terminating zero; the rest is zero.
inline constexpr UINT kScheduleTextUnits = 256;
// The 256th unit is kept for the terminating zero, so PutScheduleText takes a text of 255 units
// and turns away one of 256.
inline constexpr UINT kScheduleTextMaxLength = kScheduleTextUnits - 1;

// Each member is made of 2-byte or 4-byte units and each text takes 512 bytes, a multiple of four,
// so no padding falls between members and the record can be copied as raw bytes. The member order
// is the wire order: moving, adding or resizing a member changes what the other process reads, and
// the asserts below stop the build until the field table agrees.
struct ScheduleRecord {
  WCHAR id[kScheduleTextUnits];
  WCHAR name[kScheduleTextUnits];
  INT reservedInteger;
  INT kind;
  INT subKind;
  WCHAR reservedText[kScheduleTextUnits];
  WCHAR deviceName[kScheduleTextUnits];
  INT deviceNumber;
  INT sourceType;
  INT sourceIndex;
  INT deviceIntegers[3];
  INT programUid;
  INT channelFlag;
  INT spareChannelInteger;
  INT channelIntegers[3];
  WCHAR programList[kScheduleTextUnits];
  INT audioMode;
  INT recurrence;
  INT weekdays[7];  // Monday first
  INT startTime[6];  // local year, month 1-12, day, hour, minute, second
  INT nextStartTime[6];
  INT nextEndTime[6];
  INT duration;  // minutes
  WCHAR outputFolder[kScheduleTextUnits];
  WCHAR outputFile[kScheduleTextUnits];
  INT splitFlag;
  INT splitValue;
  WCHAR format[kScheduleTextUnits];
  WCHAR ownerPath[kScheduleTextUnits];
  WCHAR ownerName[kScheduleTextUnits];
  INT lastValue;
};

// The values index kScheduleRecordFields, so their order must be the order of its rows. Count is
// the number of fields, not a field: passed to ScheduleFieldAt it would index one past the table.
enum class ScheduleField : BYTE {
  Id, Name, ReservedInteger, Kind, SubKind, ReservedText, DeviceName, DeviceNumber, SourceType, SourceIndex,
  DeviceIntegers, ProgramUid, ChannelFlag, SpareChannelInteger, ChannelIntegers, ProgramList, AudioMode,
  Recurrence, Weekdays, StartTime, NextStartTime, NextEndTime, Duration, OutputFolder, OutputFile, SplitFlag,
  SplitValue, Format, OwnerPath, OwnerName, LastValue, Count
};

// Text is 256 UTF-16 units, Integers is one or more 32-bit values, Time is six of them. The
// integer helpers treat Time like Integers; the separate kind lets the table check hold it to 24
// bytes.
enum class ScheduleFieldKind : BYTE { Text, Integers, Time };

// Offset and size are in bytes, counted from the start of the record.
struct ScheduleFieldShape {
  ScheduleField field;
  UINT offset;
  UINT size;
  ScheduleFieldKind kind;
  const char* name;
  // The 28 bytes of the weekday flags give 7 and the 24 of a time give 6. A text gives 0, which
  // makes the integer helpers below copy nothing for it.
  UINT IntegerCount() const { return kind == ScheduleFieldKind::Text ? 0 : size / 4; }
};

// Each offset is the offset of the row before plus its size: the device integers start at 2072 and
// take 12 bytes, so the program uid starts at 2084. A changed size therefore moves every offset
// after it.
inline constexpr ScheduleFieldShape kScheduleRecordFields[] = {
    {ScheduleField::Id, 0, 512, ScheduleFieldKind::Text, "id"},
    {ScheduleField::Name, 512, 512, ScheduleFieldKind::Text, "name"},
    {ScheduleField::ReservedInteger, 1024, 4, ScheduleFieldKind::Integers, "reserved integer"},
    {ScheduleField::Kind, 1028, 4, ScheduleFieldKind::Integers, "kind"},
    {ScheduleField::SubKind, 1032, 4, ScheduleFieldKind::Integers, "sub-kind"},
    {ScheduleField::ReservedText, 1036, 512, ScheduleFieldKind::Text, "reserved text"},
    {ScheduleField::DeviceName, 1548, 512, ScheduleFieldKind::Text, "device name"},
    {ScheduleField::DeviceNumber, 2060, 4, ScheduleFieldKind::Integers, "device number"},
    {ScheduleField::SourceType, 2064, 4, ScheduleFieldKind::Integers, "source type"},
    {ScheduleField::SourceIndex, 2068, 4, ScheduleFieldKind::Integers, "source index"},
    {ScheduleField::DeviceIntegers, 2072, 12, ScheduleFieldKind::Integers, "device integers"},
    {ScheduleField::ProgramUid, 2084, 4, ScheduleFieldKind::Integers, "program uid"},
    {ScheduleField::ChannelFlag, 2088, 4, ScheduleFieldKind::Integers, "channel flag"},
    {ScheduleField::SpareChannelInteger, 2092, 4, ScheduleFieldKind::Integers, "spare channel integer"},
    {ScheduleField::ChannelIntegers, 2096, 12, ScheduleFieldKind::Integers, "channel integers"},
    {ScheduleField::ProgramList, 2108, 512, ScheduleFieldKind::Text, "program-list path"},
    {ScheduleField::AudioMode, 2620, 4, ScheduleFieldKind::Integers, "audio mode"},
    {ScheduleField::Recurrence, 2624, 4, ScheduleFieldKind::Integers, "recurrence"},
    {ScheduleField::Weekdays, 2628, 28, ScheduleFieldKind::Integers, "weekday flags"},
    {ScheduleField::StartTime, 2656, 24, ScheduleFieldKind::Time, "start time"},
    {ScheduleField::NextStartTime, 2680, 24, ScheduleFieldKind::Time, "next start time"},
    {ScheduleField::NextEndTime, 2704, 24, ScheduleFieldKind::Time, "next end time"},
    {ScheduleField::Duration, 2728, 4, ScheduleFieldKind::Integers, "duration"},
    {ScheduleField::OutputFolder, 2732, 512, ScheduleFieldKind::Text, "output folder"},
    {ScheduleField::OutputFile, 3244, 512, ScheduleFieldKind::Text, "output file"},
    {ScheduleField::SplitFlag, 3756, 4, ScheduleFieldKind::Integers, "split flag"},
    {ScheduleField::SplitValue, 3760, 4, ScheduleFieldKind::Integers, "split value"},
    {ScheduleField::Format, 3764, 512, ScheduleFieldKind::Text, "format"},
    {ScheduleField::OwnerPath, 4276, 512, ScheduleFieldKind::Text, "owner path"},
    {ScheduleField::OwnerName, 4788, 512, ScheduleFieldKind::Text, "owner name"},
    {ScheduleField::LastValue, 5300, 4, ScheduleFieldKind::Integers, "last value"},
};

// The enum value is used directly as the row index, without a range check. That holds because
// tableIsWhole proves that row i describes field i.
inline constexpr const ScheduleFieldShape& ScheduleFieldAt(ScheduleField f) {
  return kScheduleRecordFields[static_cast<size_t>(f)];
}

namespace schedule_record_detail {
// Walks the rows with a running offset, and runs at compile time through the assert below, so a
// bad table never reaches a running program.
constexpr bool tableIsWhole() {
  UINT next = 0;
  size_t i = 0;
  for (const ScheduleFieldShape& s : kScheduleRecordFields) {
    // Compares the row's place and then steps i, so i ends as the row count. A swapped row fails
    // the first test; a gap or an overlap fails the second.
    if (static_cast<size_t>(s.field) != i++ || s.offset != next) return false;
    if (s.kind == ScheduleFieldKind::Text && s.size != kScheduleTextUnits * 2) return false;
    if (s.kind == ScheduleFieldKind::Time && s.size != 24) return false;
    next += s.size;
  }
  // The count catches rows missing at the end, which the loop alone would accept. The last row,
  // 5300 plus 4, brings the total to 5304.
  return i == static_cast<size_t>(ScheduleField::Count) && next == 5304;
}
}  // namespace schedule_record_detail

static_assert(schedule_record_detail::tableIsWhole(), "the field table must cover the record back to back");
static_assert(sizeof(ScheduleRecord) == 5304);
// Ties the table's literal offsets to where the compiler puts each member, so code that names a
// member and code that goes through a field reach the same bytes. A new member needs its own line
// in the list below.
#define SCHEDULE_FIELD_AT(member, field) \
  static_assert(offsetof(ScheduleRecord, member) == ScheduleFieldAt(ScheduleField::field).offset)
SCHEDULE_FIELD_AT(id, Id);
SCHEDULE_FIELD_AT(name, Name);
SCHEDULE_FIELD_AT(reservedInteger, ReservedInteger);
SCHEDULE_FIELD_AT(kind, Kind);
SCHEDULE_FIELD_AT(subKind, SubKind);
SCHEDULE_FIELD_AT(reservedText, ReservedText);
SCHEDULE_FIELD_AT(deviceName, DeviceName);
SCHEDULE_FIELD_AT(deviceNumber, DeviceNumber);
SCHEDULE_FIELD_AT(sourceType, SourceType);
SCHEDULE_FIELD_AT(sourceIndex, SourceIndex);
SCHEDULE_FIELD_AT(deviceIntegers, DeviceIntegers);
SCHEDULE_FIELD_AT(programUid, ProgramUid);
SCHEDULE_FIELD_AT(channelFlag, ChannelFlag);
SCHEDULE_FIELD_AT(spareChannelInteger, SpareChannelInteger);
SCHEDULE_FIELD_AT(channelIntegers, ChannelIntegers);
SCHEDULE_FIELD_AT(programList, ProgramList);
SCHEDULE_FIELD_AT(audioMode, AudioMode);
SCHEDULE_FIELD_AT(recurrence, Recurrence);
SCHEDULE_FIELD_AT(weekdays, Weekdays);
SCHEDULE_FIELD_AT(startTime, StartTime);
SCHEDULE_FIELD_AT(nextStartTime, NextStartTime);
SCHEDULE_FIELD_AT(nextEndTime, NextEndTime);
SCHEDULE_FIELD_AT(duration, Duration);
SCHEDULE_FIELD_AT(outputFolder, OutputFolder);
SCHEDULE_FIELD_AT(outputFile, OutputFile);
SCHEDULE_FIELD_AT(splitFlag, SplitFlag);
SCHEDULE_FIELD_AT(splitValue, SplitValue);
SCHEDULE_FIELD_AT(format, Format);
SCHEDULE_FIELD_AT(ownerPath, OwnerPath);
SCHEDULE_FIELD_AT(ownerName, OwnerName);
SCHEDULE_FIELD_AT(lastValue, LastValue);
#undef SCHEDULE_FIELD_AT

// The pointer leads into the record itself and carries no length; the caller keeps within the
// field's size.
inline BYTE* ScheduleFieldBytes(ScheduleRecord& r, ScheduleField f) {
  return reinterpret_cast<BYTE*>(&r) + ScheduleFieldAt(f).offset;
}
inline const BYTE* ScheduleFieldBytes(const ScheduleRecord& r, ScheduleField f) {
  return reinterpret_cast<const BYTE*>(&r) + ScheduleFieldAt(f).offset;
}

// Zero-fills the field, then writes the text. False (the field left zero) for a text over 255
// units, so nothing is cut and nothing lands past the field.
inline bool PutScheduleText(ScheduleRecord& r, ScheduleField f, std::u16string_view text) {
  const ScheduleFieldShape& s = ScheduleFieldAt(f);
  // A field of another kind is refused before anything is written, so its value survives.
  if (s.kind != ScheduleFieldKind::Text) return false;
  BYTE* at = ScheduleFieldBytes(r, f);
  // Clearing all 512 bytes first leaves no tail of a longer earlier text, and it also supplies the
  // terminator, which the copy below does not write.
  std::memset(at, 0, s.size);
  // Tested after the clearing, so a refused text also removes the value the field held before.
  if (text.size() > kScheduleTextMaxLength) return false;
  std::memcpy(at, text.data(), text.size() * sizeof(WCHAR));
  return true;
}

// Up to the terminator, never past the field.
inline std::u16string ScheduleText(const ScheduleRecord& r, ScheduleField f) {
  const ScheduleFieldShape& s = ScheduleFieldAt(f);
  if (s.kind != ScheduleFieldKind::Text) return {};
  WCHAR units[kScheduleTextUnits];
  // The copy takes 512 bytes, the size tableIsWhole demands of every text field.
  std::memcpy(units, ScheduleFieldBytes(r, f), sizeof units);
  size_t n = 0;
  while (n < kScheduleTextUnits && units[n] != 0) ++n;
  // A field with no zero in it gives all 256 units instead of running on into the next field.
  return std::u16string(units, n);
}

// The field must be a text: the kind is not tested here and 512 bytes are read whatever its size.
// FirstUnterminatedScheduleText tests the kind before it calls.
inline bool ScheduleTextTerminated(const ScheduleRecord& r, ScheduleField f) {
  WCHAR units[kScheduleTextUnits];
  std::memcpy(units, ScheduleFieldBytes(r, f), sizeof units);
  for (WCHAR u : units)
    if (u == 0) return true;
  return false;
}

// Integer and time fields: `count` values from the field's first (at most the field's count).
inline void PutScheduleIntegers(ScheduleRecord& r, ScheduleField f, const INT* values, UINT count) {
  const ScheduleFieldShape& s = ScheduleFieldAt(f);
  // Asking for 10 weekday flags moves 7, and a text field moves none. The caller is not told that
  // the count was cut.
  if (count > s.IntegerCount()) count = s.IntegerCount();
  std::memcpy(ScheduleFieldBytes(r, f), values, count * 4u);
}
inline void GetScheduleIntegers(const ScheduleRecord& r, ScheduleField f, INT* values, UINT count) {
  const ScheduleFieldShape& s = ScheduleFieldAt(f);
  // When the count is cut, the rest of the caller's array keeps what it held, so the caller should
  // set it beforehand.
  if (count > s.IntegerCount()) count = s.IntegerCount();
  std::memcpy(values, ScheduleFieldBytes(r, f), count * 4u);
}
// In a field of several integers only the first is written; the others stay.
inline void PutScheduleInteger(ScheduleRecord& r, ScheduleField f, INT value) { PutScheduleIntegers(r, f, &value, 1); }
inline INT ScheduleInteger(const ScheduleRecord& r, ScheduleField f) {
  // The zero is what a text field returns, since nothing is copied for it.
  INT v = 0;
  GetScheduleIntegers(r, f, &v, 1);
  return v;
}
// A time field (year, month, day, hour, minute, second) as the service reads it: each integer by
// its low 16 bits, in local time. Seconds since the epoch; -1 where the date does not exist.
inline long long ScheduleLocalSeconds(const ScheduleRecord& r, ScheduleField f) {
  INT v[6];
  // The array is not preset, so the field must hold six integers, as the time fields do.
  GetScheduleIntegers(r, f, v, 6);
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, so year 2024 and month 3 become 124 and 2.
  fields.tm_year = static_cast<WORD>(v[0]) - 1900;
  fields.tm_mon = static_cast<WORD>(v[1]) - 1;
  fields.tm_mday = static_cast<WORD>(v[2]);
  fields.tm_hour = static_cast<WORD>(v[3]);
  fields.tm_min = static_cast<WORD>(v[4]);
  fields.tm_sec = static_cast<WORD>(v[5]);
  // A negative value lets mktime decide whether daylight saving applies on that date. Zero would
  // declare standard time and shift summer times in zones that change their clocks.
  fields.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&fields));
}

// What a receiver checks before it trusts a record from outside: every text field ends inside
// itself. Returns the first field that does not, or nullptr.
inline const ScheduleFieldShape* FirstUnterminatedScheduleText(const ScheduleRecord& r) {
  // The rows run in offset order, so the field reported is the earliest bad one. The pointer leads
  // into the constant table, so it stays valid after the record is gone, and its name can go into
  // a message.
  for (const ScheduleFieldShape& s : kScheduleRecordFields)
    if (s.kind == ScheduleFieldKind::Text && !ScheduleTextTerminated(r, s.field)) return &s;
  return nullptr;
}
