// What the radio pages ask of the main window beyond the page frame and the TV host: the current
// device's inputs, its program list, frequency tuning and signal, and the few channel operations
// the radio pages need. The program's main window implements it beside IPageFrame; without it
// the pages show their layout and act on nothing they cannot reach.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CVylPage;
namespace KORVAN::PROGRAM {
class BaseProgramInfo;
class ProgramInfos;
}  // namespace KORVAN::PROGRAM

// One input of the current device: its source type (4 FM radio, 5 DVB-T ...) and place among the
// device's inputs of that type.
struct RadioInput {
  int type = 0;
  int index = 0;
  CString name;
};

class IRadioHost {
 public:
  virtual ~IRadioHost() = default;

  // The current device's inputs, in the device's order.
  virtual std::vector<RadioInput> GetRadioInputs() = 0;
  // The input the current device plays; false without one.
  virtual bool GetCurrentInput(RadioInput* input) = 0;
  // The current video window's program list; null without one.
  virtual KORVAN::PROGRAM::ProgramInfos* GetCurrentProgramList() = 0;
  // Takes the device's list of that source up as the current window's and tunes its last program.
  virtual bool SelectSourceList(const CString& deviceName, int source) = 0;
  virtual void MakeChannelCurrent(int uid) = 0;
  // 1 when time-shift runs on the current window.
  virtual int StartRadioTimeshift(const RECT& deviceRect) = 0;
  // The current device tuned by frequency (kHz for FM); true when tuned.
  virtual bool TuneFrequency(int kiloHertz) = 0;
  virtual bool GetCurrentFrequency(int* kiloHertz) = 0;
  // False when the device cannot tell.
  virtual bool GetSignalPresent(bool* present) = 0;
  // The country identifier of the current device's lists.
  virtual int GetProgramListId() = 0;
  // The program the current device plays; null without one.
  virtual KORVAN::PROGRAM::BaseProgramInfo* GetCurrentProgramInfo() = 0;
  virtual bool ShowsScrambledPrograms() = 0;
  // The picture-in-picture window of window `owner` (playback) or the current one closed; 1 when
  // it was.
  virtual int ClosePipOf(int owner) = 0;
  virtual int CloseCurrentPipWindow() = 0;
  // True when video window `index` plays without pictures (radio); false for no such window.
  virtual bool IsWindowAudioOnly(int index) = 0;
};

// The frame's own host, else one over the wrapper of the page's player (no program lists);
// null without either.
IRadioHost* RadioHostOf(const CVylPage& page);
