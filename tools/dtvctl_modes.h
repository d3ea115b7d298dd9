// dtvctl's record, time-shift and network subcommands: the options they take, the classes they
// need registered before the object is initialised, and the run of the mode on a tuned program.
#pragma once

#include <string>

#include "platform/win32/types.h"

class CDTVCtrl;

struct ModeCommand {
  std::string name;  // "record", "timeshift", "net"; empty: the preview
  std::string out;   // the record, buffer or stream file
  LONG format = 1;   // record and net: the format id
  ULONG split = 0;   // MB
  LONG downScale = 0;  // record format 9: the H.264 down-scale choice
  LONG engine = 3;     // time-shift: 1 kbxts2, 2 stream buffer, 3 TimeShift filter
  bool save = false;   // time-shift: keep the buffer as a recording
  LONG transport = 2;  // net: 1 RTSP, 2 HTTP, 3 Windows Media
  bool netRecord = false;
  LONG width = 0, height = 0;  // net formats 0 and 1: re-encode to this size
};

// True when the subcommand takes arg (reading its value through next when it has one).
bool ParseModeOption(ModeCommand* command, const std::string& arg, const char* (*next)(void*), void* context);

// The filters and objects the subcommand's graph needs, registered in this process.
bool RegisterModeClasses(const ModeCommand& command);

// Reads the graph's pending events; true (said once on stderr) when the graph aborted on an
// error (EC_ERRORABORT), such as a recording file that cannot be written.
bool GraphAborted(CDTVCtrl* graph);

// Builds the mode on the mapped program, runs it for `seconds`, ends it; 0 on success.
int RunModeCommand(CDTVCtrl* graph, const ModeCommand& command, double seconds);
