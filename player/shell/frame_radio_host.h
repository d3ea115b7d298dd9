// What the radio pages ask of the main window (IRadioHost): the current device's inputs, the
// current window's program list, tuning by frequency and the channel operations of the radio
// pages, and the current device's RDS (IRadioRdsHost) through the control layer. CMainFrame
// derives from it.
#pragma once

#include "player/pages/media/radio/radio_host.h"
#include "player/pages/media/radio/radio_rds_device.h"

class CMainFrame;

class CFrameRadioHost : public IRadioHost, public IRadioRdsHost {
 public:
  std::vector<RadioInput> GetRadioInputs() override;
  bool GetCurrentInput(RadioInput* input) override;
  KORVAN::PROGRAM::ProgramInfos* GetCurrentProgramList() override;
  bool SelectSourceList(const CString& deviceName, int source) override;
  void MakeChannelCurrent(int uid) override;
  int StartRadioTimeshift(const RECT& deviceRect) override;
  bool TuneFrequency(int kiloHertz) override;
  bool GetCurrentFrequency(int* kiloHertz) override;
  bool GetSignalPresent(bool* present) override;
  int GetProgramListId() override;
  KORVAN::PROGRAM::BaseProgramInfo* GetCurrentProgramInfo() override;
  bool ShowsScrambledPrograms() override;
  int ClosePipOf(int owner) override;
  int CloseCurrentPipWindow() override;
  bool IsWindowAudioOnly(int index) override;
  bool IsRdsSupported(int device) override;
  bool SetNotifyRdsEvent(int device, HWND window, UINT message) override;
  bool ActiveRds(int device, bool on) override;

 private:
  CMainFrame& Frame();
  // The current device's number; -1 without a device or before the devices are ready.
  int Device();
};
