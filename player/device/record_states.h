// Recording into a file and time-shift through a buffer file, on the device's analog or digital
// graph object, with the record-format block the recording settings fill.
#pragma once

#include <cstdint>
#include <optional>

#include "player/device/device_state.h"

struct ScheduleRecord;

namespace KORVAN::DEVICE {

// What a recording state keeps of the schedule it runs for.
struct RecordSchedule {
  INT kind = 0;
  INT subKind = 0;
  INT durationMinutes = 0;
  INT splitSize = 0;
  int64_t nextStartUnixMs = 0;
  int64_t NextEndUnixMs() const { return nextStartUnixMs + int64_t{durationMinutes} * 60 * 1000; }
};

// Filled from the scheduler's record (interfaces/schedule_record.h): kind, after-recording action,
// duration, split value, and the next start read from its local integers (low 16 bits each).
RecordSchedule RecordScheduleFromRecord(const ScheduleRecord& record);

// The record block's defaults: kind 1, the given path, 720x480 MPEG-2 at 5000 kbit/s, MPEG
// audio at 48 kHz and 224 kbit/s.
RecordFormatParams DefaultRecordBlock(const char16_t* path);
// The 564-byte narrow form; false (nothing to use) when the path does not fit its 259 bytes, so
// a cut path never names another file.
bool BuildNarrowRecordBlock(const RecordFormatParams& block, GraphNarrowRecordBlock* narrow);
INT RecordBlockKind(const RecordFormatParams& block);
std::u16string RecordBlockPath(const RecordFormatParams& block);

class RecordState : public TVDeviceState {
 public:
  explicit RecordState(IGraphMasterAnalogGraph* analog);
  explicit RecordState(IGraphMasterDigitalGraph* digital);
  ~RecordState() override;

  const char16_t* GetClassName() const override { return u"TVDeviceRecordState"; }
  BOOL CreateStateMode(DWORD mixer, INT mainMute, INT third) override;
  BOOL ChangeAction(INT action) override;
  HRESULT GetInterface(REFIID iid, void** out) override;
  BOOL CheckRecordTime() override;
  BOOL CheckSpace(INT megabytes) override;

  virtual INT GetScheduleKind() const { return m_schedule ? m_schedule->kind : 2; }
  virtual INT GetScheduleSubKind() const { return m_schedule ? m_schedule->subKind : 6; }
  virtual BOOL SetSchedule(const RecordSchedule* schedule);
  virtual BOOL SetRecordParams(const RecordFormatParams& block) {
    m_block = block;
    return 1;
  }
  virtual BOOL GetRecordParams(RecordFormatParams* block) const {
    *block = m_block;
    return 1;
  }
  virtual BOOL GetRecordPauseSupport(INT* support);
  virtual INT GetScheduleDuration() const { return m_schedule ? m_schedule->durationMinutes : 0; }

  void SetSplitSize(INT size) { m_nSplitSize = size; }
  INT GetSplitSize() const { return m_nSplitSize; }

 private:
  StateLogger m_logger{u"TVDeviceRecordState"};
  IGraphMasterDigitalGraph* m_pDigital = nullptr;
  IGraphMasterAnalogGraph* m_pAnalog = nullptr;
  RecordFormatParams m_block;
  INT m_nSplitSize = 0;
  std::optional<RecordSchedule> m_schedule;
};

class TimeShiftState : public TVDeviceState {
 public:
  explicit TimeShiftState(IGraphMasterAnalogGraph* analog);
  explicit TimeShiftState(IGraphMasterDigitalGraph* digital);
  ~TimeShiftState() override;

  const char16_t* GetClassName() const override { return u"TVDeviceTimeShiftState"; }
  BOOL CreateStateMode(DWORD mixer, INT mainMute, INT third) override;
  BOOL ChangeAction(INT action) override;
  HRESULT GetInterface(REFIID iid, void** out) override;
  BOOL GetMute(INT* mute) override;
  BOOL SetMute(INT mute) override;
  BOOL CheckSpace(INT megabytes) override;

  virtual BOOL SetTimeShiftParams(const RecordFormatParams& block, const GraphTimeShiftSettings& settings) {
    m_block = block;
    m_settings = settings;
    return 1;
  }
  virtual BOOL GetTimeShiftParams(RecordFormatParams* block, GraphTimeShiftSettings* settings) const {
    *block = m_block;
    *settings = m_settings;
    return 1;
  }
  virtual BOOL TimeShiftReserved1() { return 0; }
  virtual BOOL TimeShiftReserved2() { return 0; }
  virtual std::u16string GetTimeShiftFileName() const { return RecordBlockPath(m_block); }

 private:
  StateLogger m_logger{u"TVDeviceTimeShiftState"};
  IGraphMasterDigitalGraph* m_pDigital = nullptr;
  // The sound muted by a pause (not by the viewer), to be let go at the resume.
  bool m_mutedByPause = false;
  IGraphMasterAnalogGraph* m_pAnalog = nullptr;
  RecordFormatParams m_block;
  GraphTimeShiftSettings m_settings{};
};

}  // namespace KORVAN::DEVICE
