// What the guide needs of the digital graph object that holds it: the PSI parser filter, the
// front end's network type and signal, the graph state, the program lists and current
// programs, the sub-program streams, a periodic timer, the rating-table file's path and the
// host window's message queue.
#pragma once

#include <string>
#include <vector>

#include "interfaces/program_records.h"
#include "platform/com/unknown.h"
#include "platform/win32/types.h"

struct HWND__;
using HWND = HWND__*;

class IDtvGuideHost {
 public:
  virtual ~IDtvGuideHost() = default;

  // 0 generic, 1 ATSC, 2 DVB-T, 3 DVB-S, 4 DVB-C.
  virtual LONG NetworkType() = 0;
  // The graph's PSI parser filter with one reference for the caller, or null.
  virtual IUnknown* PSIParserFilter() = 0;
  virtual bool SignalPresent() = 0;
  // The filter graph's state (0 stopped, 1 paused, 2 running); stopped when there is no graph.
  virtual LONG GraphState() = 0;

  // Parsed program lists, the programs last tuned, and the list rebuild.
  virtual std::vector<DVBTProgramInfoWEx> DVBTPrograms() = 0;
  virtual std::vector<DVBSProgramInfoWEx> DVBSPrograms() = 0;
  virtual std::vector<ATSCProgramInfoWEx2> ATSCPrograms() = 0;
  virtual DVBTProgramInfoWEx CurrentDVBTProgram() = 0;
  virtual DVBSProgramInfoWEx CurrentDVBSProgram() = 0;
  virtual ATSCProgramInfoWEx2 CurrentATSCProgram() = 0;
  virtual bool PSIParseTimerRunning() = 0;
  virtual void RebuildProgramLists() = 0;

  // Sub-program streams of the multi-program view: their number (0 when none are set up)
  // and the program number of the record that stream `index` shows.
  virtual LONG SubProgramStreamCount() = 0;
  virtual bool SubProgramNumber(LONG index, LONG* programNumber) = 0;

  // A periodic timer whose ticks the host's timer dispatcher hands to the guide's
  // OnRRTTimer; returns its id, 0 when it could not be made.
  virtual UINT StartRRTTimer(UINT periodMs) = 0;
  // Full path of the rating-table file "RRT.dat" as the player set it (SetRRTStoragePath of
  // the program controls); empty until then.
  virtual std::u16string RRTStoragePath() = 0;
  virtual void PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};
