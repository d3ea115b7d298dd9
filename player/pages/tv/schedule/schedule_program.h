// One schedule: a timed recording or watch order with its device, channel, timing and output,
// its conversion to and from the service's 5304-byte record, and the checks the pages run on it.
#pragma once

#include "interfaces/schedule_record.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace KORVAN::SCHEDULE {

inline constexpr const WCHAR* kWakeUpOnlyId = u"SI_WAKEUP_ONLY";
// Schedules of other programs are left alone.
inline constexpr const WCHAR* kPlayerOwnerName = u"Zelk Lanthorn";

enum ScheduleStatus : INT {
  kStatusAccepted = 0,
  kStatusInitial = 1,
  kStatusEmptyId = 3,
  kStatusNoDuration = 4,
  kStatusTooLong = 5,
  kStatusNoChannel = 6,
  kStatusStartPast = 7,
  kStatusConflict = 8,
  kStatusNoWeekday = 9,
  kStatusServiceError = 10,
};
enum ScheduleRecurrence : INT { kOnce = 0, kDaily = 1, kWeekly = 2 };
inline constexpr INT kWatchOnlyKind = 2;
inline constexpr INT kMaxDurationMinutes = 1440;

class ScheduleProgram final {
 public:
  // An empty id gets a new one, written back into `id`; a given id stays.
  explicit ScheduleProgram(CString& id);
  explicit ScheduleProgram(const ScheduleRecord& record);
  ScheduleProgram(const ScheduleProgram&) = delete;
  ScheduleProgram& operator=(const ScheduleProgram&) = delete;
  ~ScheduleProgram() = default;  // not virtual: owners delete through this exact type

  virtual const WCHAR* GetClassName() const { return u"ScheduleProgram"; }

  // Writes every field over a zeroed record. False (the record must not be sent) when a text
  // is over 255 units: nothing is cut.
  bool PackRecord(ScheduleRecord& record) const;

  CString GetId() const { return m_id; }
  CString GetName() const { return m_name; }
  void SetName(const CString& name) { m_name = name; }
  INT GetKind() const { return m_kind; }
  void SetKind(INT kind) { m_kind = kind; }
  INT GetSubKind() const { return m_subKind; }
  void SetSubKind(INT subKind) { m_subKind = subKind; }
  INT GetStatus() const { return m_status; }

  CString GetDeviceName() const { return m_deviceName; }
  INT GetDeviceNumber() const { return m_deviceNumber; }
  INT GetSourceType() const { return m_sourceType; }
  INT GetSourceIndex() const { return m_sourceIndex; }
  void SetDevice(const CString& name, INT deviceNumber, INT sourceType, INT sourceIndex, INT d1, INT d2, INT d3);

  INT GetProgramUid() const { return m_programUid; }
  CString GetChannelName() const { return m_programList; }
  void SetChannel(const CString& programList, INT programUid, INT channelFlag, INT c3, INT c4, INT c5);

  INT GetRecurrence() const { return m_recurrence; }
  INT GetWeekday(INT i) const { return i >= 0 && i < 7 ? m_weekdays[i] : 0; }
  void SetWeekday(INT i, INT value) {
    if (i >= 0 && i < 7) m_weekdays[i] = value;
  }
  LONGLONG GetStartTime() const { return m_start; }
  void SetTiming(INT recurrence, LONGLONG start, INT duration);
  LONGLONG GetNextStartTime() const { return m_nextStart; }
  void SetNextStartTime(LONGLONG time);
  LONGLONG GetNextEndTime() const { return m_nextStart + LONGLONG{m_duration} * 60; }
  LONGLONG GetNextRun(INT marginMinutes) const;

  INT GetDuration() const { return m_duration; }
  CString GetOutputFolder() const { return m_outputFolder; }
  CString GetOutputFile() const { return m_outputFile; }
  INT GetSplitValue() const { return m_splitValue; }
  CString GetFormat() const { return m_format; }
  void SetOutput(const CString& folder, const CString& file, INT split, const CString& format);
  INT GetAudioMode() const { return m_audioMode; }
  void SetAudioMode(INT mode) { m_audioMode = mode; }
  CString GetOwnerPath() const { return m_ownerPath; }
  CString GetOwnerName() const { return m_ownerName; }
  void SetOwner(const CString& path, const CString& name) {
    m_ownerPath = path;
    m_ownerName = name;
  }
  INT GetLastValue() const { return m_lastValue; }
  void SetLastValue(INT value) { m_lastValue = value; }

  // The caller owns the copy: a fresh id (the wake-up entry keeps its own), status 1, no next
  // start, no output file, no parental pass.
  ScheduleProgram* Clone() const;
  // Stores the status of the first failed check.
  bool Validate();
  // True when both can be kept; stores status 8 on a clash.
  bool Conflicts(const ScheduleProgram& other);

  // Carried fields the pages never interpret.
  INT GetReservedInteger() const { return m_reservedInteger; }
  void SetReservedInteger(INT value) { m_reservedInteger = value; }
  INT GetSpareChannelInteger() const { return m_spareChannelInteger; }
  void SetSpareChannelInteger(INT value) { m_spareChannelInteger = value; }

 private:
  CString m_id;
  CString m_name;
  INT m_reservedInteger = 0;
  INT m_kind = 0;
  INT m_subKind = 6;
  INT m_status = kStatusInitial;
  CString m_deviceName;
  INT m_deviceNumber = 0;
  INT m_sourceType = 0;
  INT m_sourceIndex = 0;
  INT m_deviceIntegers[3] = {0, 1, 0};
  INT m_programUid = 0;
  INT m_channelFlag = 0;
  INT m_spareChannelInteger = 0;
  INT m_channelIntegers[3] = {0, 0, 0};
  CString m_programList;
  INT m_recurrence = kOnce;
  INT m_weekdays[7] = {0, 0, 0, 0, 0, 0, 0};
  LONGLONG m_start = 0;
  LONGLONG m_nextStart = 0;
  INT m_duration = 0;
  CString m_outputFolder;
  CString m_outputFile;
  INT m_splitFlag = 0;
  INT m_splitValue = 0;
  CString m_format = u"MPEG2";
  INT m_audioMode = 0;
  CString m_ownerPath;
  CString m_ownerName;
  INT m_lastValue = 0;
};

// A new "SI_" id from the local time; never one this process has handed out before (a second
// already used moves the stamp on to the next).
CString NewScheduleId();

// A time as the record's six local integers (year, month, day, hour, minute, second); six
// zeros when it has no local form. And back, each integer read as its low 16 bits.
void SplitLocalTime(LONGLONG time, INT out[6]);
LONGLONG JoinLocalTime(const INT fields[6]);

// Monday-first index of a time's local weekday (0 Monday ... 6 Sunday).
INT MondayFirstWeekday(LONGLONG time);

}  // namespace KORVAN::SCHEDULE
