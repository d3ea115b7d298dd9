// IDtvProgramHost: what the program list, the demultiplexer mapping, the program-control
// getters and the conditional-access parts need of the digital graph object that owns them.
// The graph object implements it; tests use a recording host.
#pragma once

#include <string>

#include "interfaces/program_records.h"
#include "interfaces/psi_parser_filter.h"
#include "platform/com/comptr.h"
#include "platform/win32/types.h"

// The demultiplexer output pins the mapping uses. The "any" kinds match a pin of that major
// type whatever its subtype.
enum class DemuxPin { AnyVideo, Mpeg2Video, H264Video, AnyAudio, Mpeg2Audio, AacAudio, Teletext, Subtitle };
const char* DemuxPinName(DemuxPin pin);
// What the PMT says the "Audio" output carries (AAC has an output of its own).
enum class AudioCoding { Mpeg, Ac3, Eac3 };

class IDtvProgramHost;
// Formats one line (at most 511 bytes) and hands it to the host's log.
void HostLog(IDtvProgramHost& host, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Graph states as the media control reports them.
enum class GraphState { Stopped = 0, Paused = 1, Running = 2 };

class IDtvProgramHost {
 public:
  // One finished log line at a level (0 errors, 1 entry and debug).
  virtual void Log(int level, const char* line) = 0;

  // The PSI parser filter's interface; null without the filter.
  virtual ComPtr<IPSIParserFilter> PsiParser() = 0;
  // 0 generic, 1 ATSC, 2 DVB-T, 3 DVB-S, 4 DVB-C.
  virtual LONG NetworkType() = 0;
  // The stored current records of the tuning setters.
  virtual DVBTProgramInfoWEx CurrentDVBT() = 0;
  virtual DVBSProgramInfoWEx CurrentDVBS() = 0;
  virtual ATSCProgramInfoWEx2 CurrentATSC() = 0;

  // The PSI parse timer of the tuning setters.
  virtual bool ParseTimerRunning() = 0;
  virtual void KillParseTimer() = 0;

  // Media control.
  virtual GraphState GetGraphState() = 0;
  virtual HRESULT StopGraph() = 0;
  virtual HRESULT PauseGraph() = 0;
  virtual HRESULT RunGraph() = 0;

  // Demultiplexer pins: maps `pid` on the pin (0 unmaps it).
  virtual HRESULT MapPinPid(DemuxPin pin, LONG pid) = 0;
  // The media type of the "Audio" output, which the decoder picks its codec from; asked with the
  // graph stopped (or before the chain is built). A host without outputs to type has nothing to do.
  virtual HRESULT SetAudioCoding(AudioCoding) { return S_OK; }

  // The time-shift filter; false without one.
  virtual bool GetTimeShiftEnable(BYTE* enabled) = 0;
  virtual HRESULT SetTimeShiftEnable(BOOL enable) = 0;
  // The buffer file name last set (empty when none) and a new buffer of that size with the
  // object's keep flag.
  virtual std::u16string TimeShiftBufferName() = 0;
  virtual HRESULT SetTimeShiftBufferFile(const std::u16string& path, LONG megabytes) = 0;
  virtual void StartRateTimer() = 0;

  // Decoder chains and the parts that follow the program.
  virtual HRESULT SwitchVideoDec(BOOL h264) = 0;
  virtual HRESULT SwitchAudioDec(BOOL aac) = 0;
  virtual void SetMHEGProgram(LONG pmtPid, LONG programNumber) = 0;
  // Subtitle page count (refilling the list when empty) and the filter's page settings
  // written back.
  virtual void RefreshSubtitles() = 0;
  virtual void ResetTeletext() = 0;
  // The restart request: flag and count both set.
  virtual bool RestartRequested() = 0;

  // Periodic timers on the object's one callback; 0 when none could be made.
  virtual UINT StartTimer(UINT milliseconds) = 0;
  virtual void KillTimer(UINT id) = 0;

  // The demodulator's modulation type (front-end property 0).
  virtual HRESULT SetModulationType(LONG modulation) = 0;
  virtual HRESULT GetModulationType(LONG* modulation) = 0;

  // A raw rating block with its texts looked up in the rating region tables.
  virtual void RenderRatingBlock(const RatingRawBlock& raw, RatingTextBlock& text) = 0;

  // A CI status on its way to the host's callback (the creatable object sets the card's CI mode
  // by it first).
  virtual void OnCIStatus(const BYTE*) {}
  // The front end's device filter and the device text area after it, for the CA module.
  virtual IUnknown* DeviceFilter() = 0;
  virtual BYTE* DeviceTextArea() = 0;

 protected:
  ~IDtvProgramHost() = default;
};
