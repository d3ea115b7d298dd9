// A digital graph stand-in for the program parts: answers from its fields and records every
// call that changes the graph, in order, as text ("map H.264 video 512", "stop", ...).
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "graph/psi/program_host.h"
#include "platform/win32/utf.h"

// Holds plain fields, which the test sets and some overrides update, and two lists of text guarded
// by lock_. Because StopGraph, PauseGraph and RunGraph write state, a later GetGraphState answers
// as a real graph would. The plain fields have no lock, so set them before another thread uses the
// host.
class RecordingHost : public IDtvProgramHost {
 public:
  RecordingHost() {
    // The records have no initializers here, so without this a test would hand out undefined
    // values for fields it did not set.
    std::memset(&dvbt, 0, sizeof dvbt);
    std::memset(&dvbs, 0, sizeof dvbs);
    std::memset(&atsc, 0, sizeof atsc);
  }

  // Fields the test sets.
  ComPtr<IPSIParserFilter> psi;
  LONG networkType = 2;
  DVBTProgramInfoWEx dvbt;
  DVBSProgramInfoWEx dvbs;
  ATSCProgramInfoWEx2 atsc;
  std::atomic<bool> parseTimer{false};
  GraphState state = GraphState::Running;
  bool haveTimeShift = false;
  BYTE timeShiftEnabled = 0;
  std::u16string bufferName;
  LONG refuseBufferAbove = 0;  // SetTimeShiftBufferFile fails above this size (0: never)
  bool restart = false;
  BYTE deviceText[260] = {};
  LONG modulation = 0;

  // Returns a copy made under the lock, so the caller can walk the list while other threads add
  // calls.
  std::vector<std::string> Calls() {
    std::lock_guard guard(lock_);
    return calls_;
  }
  std::vector<std::string> Logs() {
    std::lock_guard guard(lock_);
    return logs_;
  }
  // Empties both lists in one step. Fields and the timer counter stay, so timer numbers go on from
  // where they were.
  void ClearCalls() {
    std::lock_guard guard(lock_);
    calls_.clear();
    logs_.clear();
  }
  // Compares whole lines, not parts of them. It must run without lock_ held, since Logs() takes
  // that non-recursive mutex.
  bool Logged(const std::string& line) {
    for (const std::string& l : Logs())
      if (l == line) return true;
    return false;
  }

  void Log(int, const char* line) override {
    std::lock_guard guard(lock_);
    logs_.push_back(line);
  }
  ComPtr<IPSIParserFilter> PsiParser() override { return psi; }
  LONG NetworkType() override { return networkType; }
  DVBTProgramInfoWEx CurrentDVBT() override { return dvbt; }
  DVBSProgramInfoWEx CurrentDVBS() override { return dvbs; }
  ATSCProgramInfoWEx2 CurrentATSC() override { return atsc; }
  bool ParseTimerRunning() override { return parseTimer.load(); }
  // The call is recorded before the flag drops, so a thread that sees the timer stopped will also
  // find the entry in Calls().
  void KillParseTimer() override {
    Record("kill parse timer");
    parseTimer = false;
  }
  GraphState GetGraphState() override { return state; }
  HRESULT StopGraph() override {
    Record("stop");
    state = GraphState::Stopped;
    return S_OK;
  }
  HRESULT PauseGraph() override {
    Record("pause");
    state = GraphState::Paused;
    return S_OK;
  }
  HRESULT RunGraph() override {
    Record("run");
    state = GraphState::Running;
    return S_OK;
  }
  HRESULT MapPinPid(DemuxPin pin, LONG pid) override {
    Record(std::string("map ") + DemuxPinName(pin) + " " + std::to_string(pid));
    return S_OK;
  }
  // With haveTimeShift false the output is left untouched, so the caller must look at the result
  // first.
  bool GetTimeShiftEnable(BYTE* enabled) override {
    if (!haveTimeShift) return false;
    *enabled = timeShiftEnabled;
    return true;
  }
  // Any nonzero value is stored as 1. haveTimeShift is not changed, so GetTimeShiftEnable can
  // still answer false after this.
  HRESULT SetTimeShiftEnable(BOOL enable) override {
    Record(enable ? "time-shift on" : "time-shift off");
    timeShiftEnabled = enable ? 1 : 0;
    return S_OK;
  }
  std::u16string TimeShiftBufferName() override { return bufferName; }
  // A refused size is recorded too, so a test can follow the retries. With a limit of 1000, 1000
  // MB succeeds and 1001 MB fails.
  HRESULT SetTimeShiftBufferFile(const std::u16string& path, LONG megabytes) override {
    Record("buffer " + Utf16ToUtf8(path) + " " + std::to_string(megabytes) + " MB");
    return refuseBufferAbove && megabytes > refuseBufferAbove ? E_FAIL : S_OK;
  }
  void StartRateTimer() override { Record("rate timer"); }
  HRESULT SwitchVideoDec(BOOL h264) override {
    Record(h264 ? "switch video H.264" : "switch video MPEG-2");
    return S_OK;
  }
  HRESULT SwitchAudioDec(BOOL aac) override {
    Record(aac ? "switch audio AAC" : "switch audio MPEG");
    return S_OK;
  }
  void SetMHEGProgram(LONG pmtPid, LONG programNumber) override {
    Record("MHEG " + std::to_string(pmtPid) + " " + std::to_string(programNumber));
  }
  void RefreshSubtitles() override { Record("subtitles"); }
  void ResetTeletext() override { Record("teletext"); }
  bool RestartRequested() override { return restart; }
  // The first id is 1, and the atomic counter gives two threads different ids.
  UINT StartTimer(UINT ms) override {
    const UINT id = ++lastTimer_;
    Record("start timer " + std::to_string(id) + " " + std::to_string(ms) + " ms");
    return id;
  }
  void KillTimer(UINT id) override { Record("kill timer " + std::to_string(id)); }
  HRESULT SetModulationType(LONG modulation) override {
    Record("modulation " + std::to_string(modulation));
    // The parameter hides the field, hence this->. GetModulationType hands the value back.
    this->modulation = modulation;
    return S_OK;
  }
  HRESULT GetModulationType(LONG* out) override {
    if (!out) return E_POINTER;
    *out = modulation;
    return S_OK;
  }
  // Sets only the region and the description. The copy takes its size from the target, so the
  // source array must be at least that large, and the text ends at index 18 at the latest.
  void RenderRatingBlock(const RatingRawBlock& raw, RatingTextBlock& text) override {
    text.RatingRegion = raw.RatingRegion;
    std::memcpy(text.Description, raw.Description, sizeof text.Description);
    text.Description[18] = 0;
  }
  IUnknown* DeviceFilter() override { return nullptr; }
  // The caller gets the host's own 260 bytes, valid as long as the host lives; what it writes
  // there shows up in deviceText.
  BYTE* DeviceTextArea() override { return deviceText; }

 private:
  // Takes lock_ itself, so it must not be called with the lock held.
  void Record(std::string call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
  }
  std::mutex lock_;
  std::vector<std::string> calls_, logs_;
  std::atomic<UINT> lastTimer_{0};
};
