// Graph objects for device tests: the broker's analog, digital, playback and DVD objects, each
// also answering the graph library's interfaces, recording every call ("Name" or "Name(args)")
// in a trace and failing the calls or refusing the interfaces a test names.
//
// Each class is a template of one defaulted parameter only so that a test executable can compile
// the hundreds of generated slots once: it adds fake_graph_objects.cpp and its files include
// fake_graph_objects_made.h, which declares those instantiations made there. Included alone, this
// header makes them in every file that uses them, as before.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "interfaces/graph_option_interfaces.h"
#include "platform/com/object.h"

namespace device_testing {

struct Trace {
  std::vector<std::string> calls;
  std::set<std::string> failing;  // call names answered with E_FAIL
  // The call is recorded before the failure check, so a failed call still shows in the trace.
  // Failures match on the bare name: with "SetMute" in failing, SetMute(1) returns E_FAIL and
  // leaves "SetMute(1)" in calls, while putting "SetMute(1)" in failing has no effect.
  HRESULT Hit(const std::string& call, const std::string& name) {
    calls.push_back(call);
    return failing.count(name) ? E_FAIL : S_OK;
  }
  // A generated slot, traced by its name alone: one call per slot keeps the hundreds of slots
  // cheap to compile.
  HRESULT Slot(const char* name) {
    const std::string call(name);
    return Hit(call, call);
  }
  // Compares whole strings, so a call traced with arguments must be asked for with them: after
  // SetMute(1), Count("SetMute") is 0 and Count("SetMute(1)") is 1.
  size_t Count(const std::string& call) const {
    size_t n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
  bool Has(const std::string& call) const { return Count(call) > 0; }
};

// The generated defaults ignore their arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define DEVICE_TESTING_SLOT(name, params) \
  HRESULT name params override { return trace.Slot(#name); }

// Every slot of the graph library's interfaces, traced by name.
#define DEVICE_TESTING_LIBRARY_SLOTS                            \
  CORVEXA_IBASEGRAPH_SLOTS(DEVICE_TESTING_SLOT)                 \
  CORVEXA_IBASEVIDEOCTRL_SLOTS(DEVICE_TESTING_SLOT)             \
  CORVEXA_IBASEEVRCONTROL_SLOTS(DEVICE_TESTING_SLOT)            \
  CORVEXA_ILIVECONTROL_SLOTS(DEVICE_TESTING_SLOT)               \
  CORVEXA_IRECORDCONTROL_SLOTS(DEVICE_TESTING_SLOT)             \
  CORVEXA_ITIMESHIFTCONTROL_SLOTS(DEVICE_TESTING_SLOT)                \
  CORVEXA_ICLOSEDCAPTIONCONTROL_SLOTS(DEVICE_TESTING_SLOT)           \
  CORVEXA_ICLOSEDCAPTIONCONTROL2_SLOTS(DEVICE_TESTING_SLOT)          \
  CORVEXA_ICLOSEDCAPTIONCONTROL3_SLOTS(DEVICE_TESTING_SLOT)          \
  CORVEXA_IDVBSUBTITLECONTROL_SLOTS(DEVICE_TESTING_SLOT)             \
  CORVEXA_IMHEGCONTROL_SLOTS(DEVICE_TESTING_SLOT)                    \
  CORVEXA_IANALOGVIDEOQUALITYCONTROL_SLOTS(DEVICE_TESTING_SLOT)      \
  CORVEXA_IDTVSUBPROGRAMEVRCTRL_SLOTS(DEVICE_TESTING_SLOT)           \
  CORVEXA_IRDSCONTROL_SLOTS(DEVICE_TESTING_SLOT)                     \
  CORVEXA_IDXVAMODEEX_SLOTS(DEVICE_TESTING_SLOT)                     \
  CORVEXA_IAC3AUDIOCFG_SLOTS(DEVICE_TESTING_SLOT)

// The slot list also covers IClosedCaptionControl and IClosedCaptionControl2, which are not named
// here. Each slot is declared override, so it compiles only if one of the bases brings in a
// matching virtual; keep the two lists in step.
#define DEVICE_TESTING_LIBRARY_INTERFACES                                                                  \
  IBaseGraph, IBaseVideoCtrl, IBaseEVRControl, ILiveControl, IRecordControl, ITimeshiftControl,             \
      IClosedCaptionControl3, IDVBSubtitleControl, IMHEGControl, IAnalogVideoQualityControl,                \
      IDTVSubProgramEVRCtrl, IRdsControl, IDXVAModeEx, IAC3AudioCfg

// A generated slot returns S_OK, or E_FAIL when its name is in failing, and leaves its output
// arguments untouched. Code that reads an output after such a call sees whatever it put there
// beforehand.
template <class = void>
class AnalogDefaultsOf
    : public ComObject<IGraphMasterAnalogGraph, IGraphMasterAnalogPreview, IGraphMasterAnalogGraphEx,
                       DEVICE_TESTING_LIBRARY_INTERFACES> {
 public:
  // Held at this level because the generated slots below write to it; the fakes built on top share
  // this same trace.
  Trace trace;
  CORVEXA_IGRAPHMASTERANALOGGRAPH_SLOTS(DEVICE_TESTING_SLOT)
  CORVEXA_IGRAPHMASTERANALOGPREVIEW_SLOTS(DEVICE_TESTING_SLOT)
  CORVEXA_IGRAPHMASTERANALOGGRAPHEX_SLOTS(DEVICE_TESTING_SLOT)
  DEVICE_TESTING_LIBRARY_SLOTS
};

template <class = void>
class DigitalDefaultsOf
    : public ComObject<IGraphMasterDigitalGraph, IGraphMasterDigitalGraph2, DEVICE_TESTING_LIBRARY_INTERFACES> {
 public:
  Trace trace;
  CORVEXA_IGRAPHMASTERDIGITALGRAPH_SLOTS(DEVICE_TESTING_SLOT)
  CORVEXA_IGRAPHMASTERDIGITALGRAPH2_SLOTS(DEVICE_TESTING_SLOT)
  DEVICE_TESTING_LIBRARY_SLOTS
};

template <class = void>
class PlaybackDefaultsOf
    : public ComObject<IGraphMasterPlaybackGraph, IGraphMasterPlaybackGraph2, DEVICE_TESTING_LIBRARY_INTERFACES> {
 public:
  Trace trace;
  CORVEXA_IGRAPHMASTERPLAYBACKGRAPH_SLOTS(DEVICE_TESTING_SLOT)
  CORVEXA_IGRAPHMASTERPLAYBACKGRAPH2_SLOTS(DEVICE_TESTING_SLOT)
  DEVICE_TESTING_LIBRARY_SLOTS
};

template <class = void>
class DvdDefaultsOf : public ComObject<IGraphMasterDvdGraph, DEVICE_TESTING_LIBRARY_INTERFACES> {
 public:
  Trace trace;
  CORVEXA_IGRAPHMASTERDVDGRAPH_SLOTS(DEVICE_TESTING_SLOT)
  DEVICE_TESTING_LIBRARY_SLOTS
};

#pragma GCC diagnostic pop

using AnalogDefaults = AnalogDefaultsOf<>;
using DigitalDefaults = DigitalDefaultsOf<>;
using PlaybackDefaults = PlaybackDefaultsOf<>;
using DvdDefaults = DvdDefaultsOf<>;

// What every fake adds: interfaces it refuses (to QueryInterface and GetInterface), the live
// control's mute kept, the free space and pause support to report, and the traced arguments.
template <class Defaults>
class FakeGraph : public Defaults {
 public:
  // Matched by exact interface id, so refusing one interface does not refuse another that derives
  // from it or that it derives from.
  std::vector<GUID> refused;
  bool Refuses(REFIID iid) const {
    for (const GUID& g : refused)
      if (g == iid) return true;
    return false;
  }
  // Holds the value of the last SetMute that succeeded, and 0 before that.
  LONG mute = 0;
  // Zero until a test sets it, so free-space checks see a full disk by default.
  ULONGLONG freeBytes = 0;
  LONG pauseSupport = 0;

  // A refusal nulls the output and accepts a null output pointer. Queries arriving here directly
  // leave nothing in the trace, whether refused or not.
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override {
    if (Refuses(iid)) {
      if (out) *out = nullptr;
      return E_NOINTERFACE;
    }
    return Defaults::NonDelegatingQueryInterface(iid, out);
  }
  // Does not go through Hit because its success result has to be the query's own, which may be
  // E_NOINTERFACE. The trace holds the bare name without the interface id, and a forced failure
  // returns before the output is written.
  HRESULT GetInterface(REFIID iid, void** out) override {
    this->trace.calls.push_back("GetInterface");
    if (this->trace.failing.count("GetInterface")) return E_FAIL;
    return this->QueryInterface(iid, out);
  }
  HRESULT SetColorControlValues(LONG property, LONG value, LONG flags) override {
    return Hit("SetColorControlValues", std::to_string(property) + "," + std::to_string(value) + "," +
                                            std::to_string(flags));
  }
  HRESULT SetAspectRatioMode(LONG mode) override { return Hit("SetAspectRatioMode", std::to_string(mode)); }
  // The kept value changes only on success, as a real control's would. With mute at 1 and
  // "SetMute" failing, SetMute(0) returns E_FAIL, traces "SetMute(0)", and GetMute still reports
  // 1.
  HRESULT SetMute(LONG value) override {
    const HRESULT hr = Hit("SetMute", std::to_string(value));
    if (hr >= 0) mute = value;
    return hr;
  }
  // The output is filled before the failure check, so it is written even when the call returns
  // E_FAIL, and the pointer must not be null. The two getters below work the same way.
  HRESULT GetMute(LONG* value) override {
    *value = mute;
    return this->trace.Hit("GetMute", "GetMute");
  }
  HRESULT GetRecordDiskFreeSpace(ULONGLONG* bytes) override {
    *bytes = freeBytes;
    return this->trace.Hit("GetRecordDiskFreeSpace", "GetRecordDiskFreeSpace");
  }
  HRESULT GetRecordStatus(LONG* support) override {
    *support = pauseSupport;
    return this->trace.Hit("GetRecordStatus", "GetRecordStatus");
  }
  // The window handle is traced as a decimal number: handle 0x10, visible 1 and style 0 give
  // "SetParentWindow(16,1,0)".
  HRESULT SetParentWindow(HWND window, BOOL visible, DWORD style) override {
    return Hit("SetParentWindow", std::to_string(reinterpret_cast<uintptr_t>(window)) + "," +
                                      std::to_string(visible) + "," + std::to_string(style));
  }
  HRESULT SetVideoRect(LONG l, LONG t, LONG r, LONG b) override {
    return Hit("SetVideoRect", std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                                   std::to_string(b));
  }

 protected:
  // Builds the traced text and passes the bare name along for the failure lookup. Empty arguments
  // give "Name()", which differs from the "Name" a generated slot leaves.
  HRESULT Hit(const std::string& name, const std::string& args) {
    return this->trace.Hit(name + "(" + args + ")", name);
  }
};

template <class = void>
class FakeAnalogGraphOf : public FakeGraph<AnalogDefaultsOf<>> {
 public:
  // Stays -1 until a record call arrives, which tells "never called" apart from a split of 0.
  INT lastSplit = -1;
  // Recording and time-shift share these two blocks, so each holds whatever the latest call of
  // either mode passed: the narrow one from the plain methods, the wide one from the Ex methods.
  GraphNarrowRecordBlock lastNarrow{};
  RecordFormatParams lastBlock{};
  HRESULT PreviewMode(INT inputType, INT third, BOOL is525, BOOL graphAudio) override {
    return Hit("PreviewMode", Join({inputType, third, is525, graphAudio}));
  }
  HRESULT PreviewModeEx(INT audioInput, INT inputType, INT third, BOOL is525, BOOL graphAudio) override {
    return Hit("PreviewModeEx", Join({audioInput, inputType, third, is525, graphAudio}));
  }
  // The split and block are stored before the failure check, so a test can inspect what was passed
  // even when the call is made to fail. The block does not appear in the traced text; read it from
  // lastNarrow.
  HRESULT RecordMode(INT audioInput, INT inputType, BOOL is525, BOOL graphAudio, INT split,
                     GraphNarrowRecordBlock block, INT zero) override {
    lastSplit = split;
    lastNarrow = block;
    return Hit("RecordMode", Join({audioInput, inputType, is525, graphAudio, split, zero}));
  }
  HRESULT RecordModeEx(INT audioInput, INT inputType, BOOL is525, BOOL graphAudio, INT split, RecordFormatParams block,
                       INT zero) override {
    lastSplit = split;
    lastBlock = block;
    return Hit("RecordModeEx", Join({audioInput, inputType, is525, graphAudio, split, zero}));
  }
  // Only the first settings value reaches the trace, as the last argument; the others are not
  // kept.
  HRESULT TimeshiftMode(INT audioInput, INT inputType, BOOL is525, BOOL graphAudio, GraphNarrowRecordBlock block,
                        GraphTimeShiftSettings settings) override {
    lastNarrow = block;
    return Hit("TimeshiftMode", Join({audioInput, inputType, is525, graphAudio, settings.values[0]}));
  }
  HRESULT TimeshiftModeEx(INT audioInput, INT inputType, BOOL is525, BOOL graphAudio, RecordFormatParams block,
                          GraphTimeShiftSettings settings) override {
    lastBlock = block;
    return Hit("TimeshiftModeEx", Join({audioInput, inputType, is525, graphAudio, settings.values[0]}));
  }
  // Puts a comma before every value but the first: {0,1,-1} gives "0,1,-1". Testing for empty text
  // is enough, because any number adds at least one character. An empty list gives empty text.
  static std::string Join(std::initializer_list<INT> values) {
    std::string out;
    for (INT v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
  }
};

template <class = void>
class FakeDigitalGraphOf : public FakeGraph<DigitalDefaultsOf<>> {
 public:
  INT lastSplit = -1;
  // Written by TimeshiftMode alone; the record calls leave it as it was.
  std::string lastPath;
  GraphNarrowRecordBlock lastNarrow{};
  HRESULT RecordMode(GraphNarrowRecordBlock block, INT split, INT) override {
    lastSplit = split;
    lastNarrow = block;
    return Hit("RecordMode", std::to_string(split));
  }
  // The wide block is dropped here, unlike in the analog fake, so lastNarrow still shows the block
  // of an earlier RecordMode, if there was one.
  HRESULT RecordModeEx(RecordFormatParams, INT split, INT) override {
    lastSplit = split;
    return Hit("RecordModeEx", std::to_string(split));
  }
  // The path is copied, so it outlives the caller's buffer, and it must not be null. It goes into
  // the trace as given: "a.ts" leaves "TimeshiftMode(a.ts)".
  HRESULT TimeshiftMode(GraphTimeShiftSettings, const char* path) override {
    lastPath = path;
    return Hit("TimeshiftMode", path);
  }
};

template <class = void>
class FakePlaybackGraphOf : public FakeGraph<PlaybackDefaultsOf<>> {
 public:
  // Paths from both initialise calls in call order, including those of calls that were made to
  // fail.
  std::vector<std::string> opened;
  HRESULT PlaybackInitialize(IBaseFilter**, const char* path) override {
    opened.push_back(path);
    return Hit("PlaybackInitialize", path);
  }
  // Each character is cut to its low byte, so only ASCII paths come out as written: U+0141 would
  // be recorded as 0x41, "A". The path must be non-null and zero-terminated, since the loop stops
  // at the terminator.
  HRESULT PlaybackInitializeW(IBaseFilter**, const WCHAR* path) override {
    std::string narrow;
    for (const WCHAR* p = path; *p; ++p) narrow.push_back(static_cast<char>(*p));
    opened.push_back(narrow);
    return Hit("PlaybackInitializeW", narrow);
  }
};

// Adds no overrides of its own, so the DVD graph's calls are traced by name alone, without
// arguments, unless the shared layer overrides them.
template <class = void>
class FakeDvdGraphOf : public FakeGraph<DvdDefaultsOf<>> {};

using FakeAnalogGraph = FakeAnalogGraphOf<>;
using FakeDigitalGraph = FakeDigitalGraphOf<>;
using FakePlaybackGraph = FakePlaybackGraphOf<>;
using FakeDvdGraph = FakeDvdGraphOf<>;

#undef DEVICE_TESTING_SLOT

}  // namespace device_testing
