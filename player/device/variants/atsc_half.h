// The ATSC half: program control and guide interfaces obtained once at initialisation and held
// for the half's life, tuning and reading through the newest version offered, the guide with its
// content advisories and the current event's rating.
#pragma once

#include "interfaces/guide_interfaces.h"
#include "interfaces/program_control_interfaces.h"
#include "player/device/variants/digital_half.h"

namespace KORVAN::DEVICE {

class AtscHalf : public DigitalHalf {
 public:
  using DigitalHalf::DigitalHalf;
  ~AtscHalf() override { ReleaseInterfaces(); }

  // Initialises the object and takes its interfaces; without IATSCProgramControl the object is
  // released and the result is false.
  bool Initialize(IBaseFilter** filters) override;
  void Uninitialize() override;
  bool CurrentInput(INT* type) override {
    *type = 8;
    return true;
  }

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
  BOOL GetEpgEntry(INT index, CEpgEntry* entry, INT* programNumber) override;
  BOOL GetCurrentEPGRating(RatingPairs* pairs, INT* count, INT* region) override;
  BOOL StartEpgNotify(INT programNumber) override;
  BOOL StopEpgNotify() override;
  // The graph's guide events; only a found event (1026, sub-code 1) becomes an entry, without
  // advisories.
  template <class Record>
  static void OnGuideEvent(LONG code, LONG subCode, LONG third, Record record, void* context);
  BOOL SetRRTStoragePath(const WCHAR* folder) override;
  BOOL SetNotifyRRTChange(HWND window, UINT message) override;
  BOOL GetRRTCount(INT* count) override;
  BOOL GetRRT(INT index, RRTTable* table) override;
  BOOL GetCurrentEPGRating(INT* start, INT* end, CString* text, INT region) override;
  BOOL GetCur1TMPEPGRating(INT subIndex, CString* text, INT region) override;
  BOOL GetCur1TMPEPGRating(INT subIndex, RatingPairs* pairs, INT* count, INT* region) override;

 private:
  void ReleaseInterfaces();

  IATSCProgramControl* m_pAtscControl = nullptr;
  IATSCProgramControl2* m_pAtscControl2 = nullptr;
  IATSCProgramControl3* m_pAtscControl3 = nullptr;
  IATSCProgramControl4* m_pAtscControl4 = nullptr;
  IATSCEPG2* m_pAtscEpg2 = nullptr;
  IATSCEPG3* m_pAtscEpg3 = nullptr;
  IATSCEPG4* m_pAtscEpg4 = nullptr;
};

}  // namespace KORVAN::DEVICE
