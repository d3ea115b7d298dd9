// The terrestrial digital scan pages (DVB-T 48/54, DMB-TH 115/116): a program scan over the
// country's plan and a 500 kHz sweep over its band. The TV page keeps television services and
// puts radio services into the device's radio list; the radio page does the reverse.
#pragma once

#include "player/data/native_selector.h"
#include "player/pages/scan/freq_scan_page.h"

class CSettingDtvFreqScanPage : public CFreqScanPage {
 public:
  // What one probe of a plan channel found.
  struct ChannelProbe {
    KORVAN::PROGRAM::BaseProgramInfo* pProgram = nullptr;
    int nParsePollMs = 0;
    int64_t nSignalTimeLimit = 0;  // 100-ns units
    int nSignalTries = 0;
    int nSignalPolls = 0;
    int nProgramCount = 0;
    int bParseDone = 0;
    int bSignalPresent = 0;
  };

  CSettingDtvFreqScanPage(int pageId, CPageLinker* linker, int sourceType, bool radio = false);

  bool CanCreateProgramList() override;
  void OnScan() override;
  void OnAllFreqScan() override;
  void PlayFoundProgram(int row) override;
  bool CreateProgramList(const CString& fileName) override;
  // The found programs go to disk (replaced whole) as the scan ends, so a player killed later
  // keeps them.
  void OnScanFinished() override;

  bool ProbeChannel(ChannelProbe& probe);
  KORVAN::PROGRAM::ProgramInfos* GetOtherPrograms() const { return otherPrograms_; }

 protected:
  // Fetches or creates the device's list of the other service kind and empties it.
  bool PrepareOtherList();
  void LogScanHead(bool allFrequencies, INT device);
  // Keeps a parsed program in the list its service type belongs to; `running` numbers a
  // program whose channel text is "0" (false: the list's count).
  void KeepProgram(const KORVAN::PROGRAM::BaseProgramInfo& parsed, bool countAll, bool sweepLine);
  // Reads the parsed programs after a lock.
  void CollectPrograms(int count, bool countAll, bool sweepLine, bool trace);
  void ProgramScanTv(const KORVAN::PROGRAM::PlanChannelList& plan);
  void ProgramScanRadio(const KORVAN::PROGRAM::PlanChannelList& plan);

  KORVAN::PROGRAM::ProgramInfos* otherPrograms_ = nullptr;
  int runningOwn_ = 0, runningOther_ = 0;
  int zeroOwn_ = 0, zeroOther_ = 0;
};

class CSettingDtvRadioFreqScanPage : public CSettingDtvFreqScanPage {
 public:
  CSettingDtvRadioFreqScanPage(int pageId, CPageLinker* linker, int sourceType)
      : CSettingDtvFreqScanPage(pageId, linker, sourceType, true) {}
  void PlayFoundProgram(int) override {}
};
