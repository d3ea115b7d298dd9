// The DVB-T half: program control by the DVB-C rule (the DVB-C interface while the current input
// is DVB-C, else the DVB-T family), tuning and reading through the newest DVB-T version offered,
// the DVB guide and the card's digital system.
#pragma once

#include "interfaces/program_control_interfaces.h"
#include "player/device/variants/digital_half.h"
#include "player/device/variants/graph_call.h"

namespace KORVAN::DEVICE {

struct DvbtRules {
  // The DVB-T device reads the current service twice, the second time through the newest
  // version; the hybrid reads it once and never through version 3.
  bool currentThroughVersion3 = true;
  // Debugger lines before a DVB-C tune, with this function text; null for none.
  const char16_t* cableTuneTrace = nullptr;
};

class DvbtHalf : public DigitalHalf {
 public:
  DvbtHalf(const DeviceContext& context, const DvbtRules& rules) : DigitalHalf(context), m_rules(rules) {}

  bool CurrentInput(INT* type) override;
  bool IsMultiSystem() const;
  bool IsDualSystem() const;

  BOOL SetProgram(const BaseProgramInfo& program) override;
  BOOL GetCurrentProgram(BaseProgramInfo* program) override;
  BOOL GetCurrentProgram(INT index, BaseProgramInfo* program) override;
  BOOL GetDVBTProgramInfoCount(INT* count) override;
  BOOL IsParsingProgramOK(INT* done) override;
  BOOL SetCountry(INT code) override;
  BOOL GetSignalPresent(INT* present, INT* strength) override;
  BOOL GetDtvSignalQuality(INT* quality) override;
  BOOL SetNextAudio() override;
  BOOL GetAudioCurrentIndex(INT* index) override;
  BOOL GetAudioPID(INT* pid) override;
  BOOL GetAudioPID(INT index, INT* pid, INT* type, WCHAR* language) override;
  BOOL SetAudioPID(INT pid) override;
  BOOL GetDigitalAudioCount(INT* count) override;
  BOOL GetEpgCount(INT* count) override;
  BOOL GetEpgEntry(INT index, CEpgEntry* entry, INT* serviceId) override;
  BOOL StartEpgNotify(INT serviceId) override;
  BOOL StopEpgNotify() override;
  BOOL GetCurDVBEPGRating(INT* rating) override;
  // The graph's guide events; only a found event (1026, sub-code 1) becomes an entry.
  template <class Record>
  static void OnGuideEvent(LONG code, LONG subCode, LONG third, Record record, void* context);
  BOOL CancelParsingProgram() override;
  BOOL GetAudioPIDInfoByIndex(INT index, INT* pid) override;
  BOOL SetNextAudioPID() override;
  BOOL GetAudioCount(INT* count) override;
  BOOL StartTsDump(const WCHAR* path, INT a, INT b) override;
  BOOL StopTsDump() override;
  BOOL SetTsDumpParams(INT a, INT b) override;
  BOOL GetCurDVB1TMPEPGRating(INT subIndex, INT* rating) override;
  BOOL GetSupportDtvSystem(INT* systems) override;
  BOOL GetDtvSystem(INT* system) override;
  BOOL SetDtvSystem(INT system) override;

 private:
  // One call on the program-control set the DVB-C rule picks.
  template <class F>
  Asked Rule(F&& call);
  enum class SystemOp { Support, Get, Set };
  BOOL SystemCall(const char16_t* name, INT* value, SystemOp op);

  DvbtRules m_rules;
};

}  // namespace KORVAN::DEVICE
