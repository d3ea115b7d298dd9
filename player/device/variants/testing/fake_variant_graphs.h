// Graph objects for the device-class tests: the traced analog and digital objects of the device
// core, answering also the tuner, program-control, DTV-system, modulation, filter-setting, live,
// TS-dump, CA, stream-mute, AC-3, sub-program, H.264-capability and guide interfaces. Every call is traced as "Name(values)" (out-pointers as "&",
// null ones as "0", records by value as their size); values the test sets in `outs` are written
// through the out-pointers; `failing` names fail, `results` names answer the given HRESULT;
// refused interfaces are not handed out.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "interfaces/analog_graph_interfaces.h"
#include "interfaces/ca_module_interfaces.h"
#include "interfaces/digital_feature_interfaces.h"
#include "interfaces/digital_graph_interfaces.h"
#include "interfaces/graph_option_interfaces.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/guide_interfaces.h"
#include "interfaces/program_control_interfaces.h"
#include "interfaces/record_interfaces.h"
#include "interfaces/satellite_interfaces.h"
#include "player/device/testing/fake_graph_objects.h"
#include "player/device/variants/device_half.h"

namespace variant_testing {

using device_testing::Trace;

// What every traced call shares: the trace, the out-values and the answers.
struct Calls {
  // Borrowed from the graph fake and set by the WithSides constructor; Call uses it without a null
  // check.
  Trace* trace = nullptr;
  // Keyed by call name, not by argument, so one value goes to every LONG or BOOL out-pointer of
  // that call. With outs["GetH264RecordCaps"] = 5, all nine capability values become 5.
  std::map<std::string, LONG> outs;
  // Useful for success codes other than S_OK: with S_FALSE here, Asked::ok() is true while
  // Asked::sok() is false.
  std::map<std::string, HRESULT> results;
  // Raw bytes, overwritten by the next record passed by value, so a test has to look at them
  // before a further such call.
  std::vector<uint8_t> lastRecord;  // the last record passed by value

  // Appends one argument to the trace text and, for a number out-pointer, also writes the prepared
  // value. The branches are chosen at compile time because most of these expressions would not
  // compile for the other kinds of argument.
  template <class T>
  void Describe(const std::string& name, std::string& text, T value) {
    if constexpr (std::is_pointer_v<T>) {
      // Null ends the description here, before anything is written. In the trace it looks the same
      // as the integer 0.
      if (!value) {
        text += "0";
        return;
      }
    }
    if constexpr (std::is_same_v<T, LONG*> || std::is_same_v<T, BOOL*>) {
      text += "&";
      // Without a prepared value the caller's variable stays untouched, so a test can also see
      // that nothing was delivered.
      if (value && outs.count(name)) *value = static_cast<std::remove_pointer_t<T>>(outs[name]);
    } else if constexpr (std::is_integral_v<T>) {
      // BYTE and BOOL arguments also print as numbers, so a BYTE of 65 appears as 65 and not as a
      // letter.
      text += std::to_string(value);
    } else if constexpr (std::is_class_v<T>) {
      // The bytes are copied as they lie in memory, padding included; a test that needs single
      // fields has to copy them back into the record type.
      const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
      lastRecord.assign(bytes, bytes + sizeof value);
      text += std::to_string(sizeof value) + "B";
    } else {
      // Other non-null pointers, such as texts and records, end here, so the trace shows that one
      // was given but not its content.
      text += "?";
    }
  }
  // Traces the call, then picks the answer. Call("SetFMScanRange", 87, 108) adds
  // "SetFMScanRange(87,108)", and a call without arguments adds the name with empty brackets.
  template <class... A>
  HRESULT Call(const std::string& name, A... args) {
    std::string text = name + "(";
    // The fold runs from left to right, so the comma goes before each argument except the first.
    // Out-values are written in this step too, before the failure check, so a call set to fail
    // still delivers them.
    bool first = true;
    ((text += first ? "" : ",", first = false, Describe(name, text, args)), ...);
    text += ")";
    trace->calls.push_back(text);
    // Looked up before `results`, so a name present in both fails with E_FAIL.
    if (trace->failing.count(name)) return E_FAIL;
    const auto r = results.find(name);
    return r == results.end() ? S_OK : r->second;
  }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Turns a bracketed argument list into a continuation of the Call arguments: (low, high) becomes
// ", low, high", while an empty list adds nothing, not even the comma.
#define VARIANT_TESTING_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
// For slots whose arguments matter to tests: each one is traced, and out-pointers of a handled
// type are filled from `outs`.
#define VARIANT_TESTING_SLOT3(name, params, args) \
  HRESULT name params override { return calls->Call(#name VARIANT_TESTING_ARGS args); }
// Adapts slot lists that supply a fourth item, which is dropped here.
#define VARIANT_TESTING_SLOT4(name, params, args, target) VARIANT_TESTING_SLOT3(name, params, args)
// For slots where only the fact of the call matters. The arguments are ignored, so the trace shows
// empty brackets whatever was passed, and out-pointers are never written.
#define VARIANT_TESTING_SLOT2(name, params) \
  HRESULT name params override { return calls->Call(#name); }

// Mixes both kinds of slot: AllFreqScan with 1, 2 and 3 traces as "AllFreqScan(1,2,3)", but
// MultiSystemCallA with 5 traces as "MultiSystemCallA()".
class AnalogControl : public ComObject<IAnalogControl3> {
 public:
  explicit AnalogControl(Calls* c) : calls(c) {}
  // Not owned: it points into the graph fake that created this object, so interfaces obtained from
  // that fake must be released and no longer used once it is gone. The same holds for the other
  // classes below.
  Calls* calls;
  CORVEXA_IANALOGCONTROL_DEVICE_SLOTS(VARIANT_TESTING_SLOT4)
  VARIANT_TESTING_SLOT3(AllFreqScan, (LONG a, LONG b, LONG c), (a, b, c))
  VARIANT_TESTING_SLOT3(SetFMScanRange, (LONG low, LONG high), (low, high))
  VARIANT_TESTING_SLOT2(TunerExtCallA, (LONG a, LONG b, LONG c, LONG d))
  VARIANT_TESTING_SLOT2(TunerExtCallB, (LONG a))
  VARIANT_TESTING_SLOT2(MultiSystemCallA, (LONG a))
  VARIANT_TESTING_SLOT3(GetDetectTVFormat, (LONG * standard), (standard))
  VARIANT_TESTING_SLOT2(MultiSystemCallB, (LONG a))
  VARIANT_TESTING_SLOT2(SetMultiSystemAutoManual, (LONG value))
  VARIANT_TESTING_SLOT2(DeviceExtCallA, (LONG a, LONG b))
  VARIANT_TESTING_SLOT2(DeviceExtCallB, (LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g))
};

// Fills in the whole interface with name-only slots. It is a class of its own because a slot
// cannot be defined twice in one class; the derived class can then override single ones.
class FilterSettingSlots : public ComObject<IGraphFilterSetting2> {
 public:
  explicit FilterSettingSlots(Calls* c) : calls(c) {}
  Calls* calls;
  CORVEXA_IGRAPHFILTERSETTING_SLOTS(VARIANT_TESTING_SLOT2)
  CORVEXA_IGRAPHFILTERSETTING2_SLOTS(VARIANT_TESTING_SLOT2)
};

// Traces the value for the three settings below; the slots it does not override still leave just
// their name.
class FilterSetting : public FilterSettingSlots {
 public:
  using FilterSettingSlots::FilterSettingSlots;
  HRESULT SetVideoRender(LONG choice) override { return calls->Call("SetVideoRender", choice); }
  HRESULT SetTimeshiftMode(LONG mode) override { return calls->Call("SetTimeshiftMode", mode); }
  HRESULT SetOSDMode(LONG mode) override { return calls->Call("SetOSDMode", mode); }
};

// Split from LiveControl for the same reason as the filter settings: the list defines every slot,
// and the derived class replaces two.
class LiveControlSlots : public ComObject<ILiveControl> {
 public:
  explicit LiveControlSlots(Calls* c) : calls(c) {}
  Calls* calls;
  CORVEXA_ILIVECONTROL_SLOTS(VARIANT_TESTING_SLOT2)
};

// The overlay flag from outs["IsOverlay"]; every range is (property, property + 100, 1, 50).
class LiveControl : public LiveControlSlots {
 public:
  using LiveControlSlots::LiveControlSlots;
  HRESULT IsOverlay(LONG* overlay) override { return calls->Call("IsOverlay", overlay); }
  // All five pointers must be valid, as they are written unchecked and even when the call is set
  // to fail. Property 3 gives the range 3 to 103 and the trace text "GetColorControlRange(3)",
  // without the pointers.
  HRESULT GetColorControlRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* value,
                               LONG* flags) override {
    *minimum = property;
    *maximum = property + 100;
    *step = 1;
    *value = 50;
    *flags = 0;
    return calls->Call("GetColorControlRange", property);
  }
};

// One object serves all three versions, so a test steers the code to an older version by refusing
// the newer identifiers, not by swapping the object.
class DvbtControl : public ComObject<IDVBTProgramControl3> {
 public:
  explicit DvbtControl(Calls* c) : calls(c) {}
  Calls* calls;
  CORVEXA_IDTVCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IDVBTPROGRAMCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IDVBTPROGRAMCONTROL2_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IDVBTPROGRAMCONTROL3_SLOTS(VARIANT_TESTING_SLOT3)
};

// Shares its trace and `outs` with the other program controls. Text for a slot common to them
// carries no interface name, so it does not tell which control was called.
class DvbcControl : public ComObject<IDVBCProgramControl> {
 public:
  explicit DvbcControl(Calls* c) : calls(c) {}
  Calls* calls;
  CORVEXA_IDTVCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IDVBCPROGRAMCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
};

// Also receives the calls made through plain IDTVControl on the digital fake.
class AtscControl : public ComObject<IATSCProgramControl4> {
 public:
  explicit AtscControl(Calls* c) : calls(c) {}
  Calls* calls;
  CORVEXA_IDTVCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IATSCPROGRAMCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IATSCPROGRAMCONTROL2_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IATSCPROGRAMCONTROL3_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IATSCPROGRAMCONTROL4_SLOTS(VARIANT_TESTING_SLOT3)
};

class DvbsControl : public ComObject<IDVBSProgramControl2> {
 public:
  explicit DvbsControl(Calls* c) : calls(c) {}
  Calls* calls;
  CORVEXA_IDTVCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IDVBSPROGRAMCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
  CORVEXA_IDVBSPROGRAMCONTROL2_SLOTS(VARIANT_TESTING_SLOT3)
};

// The blind scans and the DiSEqC commands; the last packet sent is kept.
class SatelliteControl : public ComObject<IDVBSBlindScanControl3, IDiseqcCmd> {
 public:
  explicit SatelliteControl(Calls* c) : calls(c) {}
  Calls* calls;
  // Holds the whole packet, because the trace shows only two of its fields. It is zeroed until the
  // first send and is stored even when the send is set to fail.
  DiseqcPacket sent{};
// The callback and its context are neither traced nor kept, so a test cannot play scan results
// back; it sees the run flag and the six parameters.
#define VARIANT_TESTING_SCAN(name, Callback)                                                                \
  HRESULT name(Callback, INT run, INT p1, INT p2, INT p3, INT p4, INT p5, INT p6, void*) override {         \
    return calls->Call(#name, run, p1, p2, p3, p4, p5, p6);                                                  \
  }
  VARIANT_TESTING_SCAN(StartBlindScan, BlindScanCallbackA)
  VARIANT_TESTING_SCAN(StartBlindScan2, BlindScanCallbackW)
  VARIANT_TESTING_SCAN(StartBlindScan3, BlindScanCallbackWEx)
#undef VARIANT_TESTING_SCAN
  HRESULT SetDiSEqCToneBurst(LONG burst) override { return calls->Call("SetDiSEqCToneBurst", burst); }
  HRESULT SetDiSEqCRepeats(LONG repeats) override { return calls->Call("SetDiSEqCRepeats", repeats); }
  HRESULT SendDiSEqCCommand(DiseqcPacket packet) override {
    sent = packet;
    // The casts give Describe a plain integer whatever type the fields have. A packet with
    // sequence 2 and length 4 traces as "SendDiSEqCCommand(2,4)".
    return calls->Call("SendDiSEqCCommand", static_cast<LONG>(packet.sequence), static_cast<LONG>(packet.length));
  }
  HRESULT ReceiveDiSEqCCommand(DiseqcPacket* packet) override {
    // The fixed 9 lets a test recognise that this packet came back. The other fields stay as the
    // caller left them, and the pointer must not be null.
    packet->sequence = 9;
    return calls->Call("ReceiveDiSEqCCommand");
  }
};

class Modulation : public ComObject<IDTVModulationControl> {
 public:
  explicit Modulation(Calls* c) : calls(c) {}
  Calls* calls;
  CORVEXA_IDTVMODULATIONCONTROL_SLOTS(VARIANT_TESTING_SLOT3)
};

class DtvSystem : public ComObject<IDtvSystem> {
 public:
  explicit DtvSystem(Calls* c) : calls(c) {}
  Calls* calls;
  CORVEXA_IDTVSYSTEM_SLOTS(VARIANT_TESTING_SLOT3)
};

// Keeps no mute state: a set does not change what a later get reports. The answer comes from
// `outs` under the getter's name, and is the same for each sub-stream index.
class StreamMute : public ComObject<IDTVStreamCtrl> {
 public:
  explicit StreamMute(Calls* c) : calls(c) {}
  Calls* calls;
  HRESULT DTVSetStreamMute(BOOL mute) override { return calls->Call("DTVSetStreamMute", mute); }
  HRESULT DTVGetStreamMute(INT* mute) override { return calls->Call("DTVGetStreamMute", mute); }
  HRESULT DTVSetSubStreamMute(INT index, BOOL mute) override { return calls->Call("DTVSetSubStreamMute", index, mute); }
  HRESULT DTVGetSubStreamMute(INT index, INT* mute) override { return calls->Call("DTVGetSubStreamMute", index, mute); }
};

// Sub-programs: the pass-through slots traced, the language written as "deu" (or `language`).
class SubProgram : public ComObject<IDTVSubProgram2, IDTVSubProgramVideoCtrl> {
 public:
  explicit SubProgram(Calls* c) : calls(c) {}
  Calls* calls;
  // A test may replace it before the call to try other codes or lengths.
  std::string language = "deu";
// The first parameter only satisfies the shape of the shared slot list, which passes a placeholder
// there.
#define VARIANT_TESTING_SUBPROGRAM(X, name, params, args) \
  HRESULT name params override { return calls->Call(#name VARIANT_TESTING_ARGS args); }
  CORVEXA_VARIANT_SUBPROGRAM_PASS(_, VARIANT_TESTING_SUBPROGRAM)
#undef VARIANT_TESTING_SUBPROGRAM
  HRESULT Capture1TMPImage2File(INT index, const char*) override { return calls->Call("Capture1TMPImage2File", index); }
  HRESULT Get1TMPAudioPID(INT index, INT track, INT* pid, INT* ac3, BYTE* code) override {
    // Copies at most 10 bytes and adds no terminator: "deu" writes three bytes and leaves the rest
    // as the caller prepared them. The buffer must have room for what is copied.
    std::memcpy(code, language.data(), std::min<size_t>(language.size(), 10));
    // Both pointers are filled from the one `outs` entry of this name, so pid and ac3 get equal
    // values.
    return calls->Call("Get1TMPAudioPID", index, track, pid, ac3);
  }
  // Only the count can be delivered; the caller's array pointer is left as it was.
  HRESULT Get1TMPServiceInfoW(INT* count, SubProgramInfoW**) override { return calls->Call("Get1TMPServiceInfoW", count); }
  // The record appears in the trace as its size, and its bytes can be checked in `lastRecord`.
  HRESULT Set1TMPServiceW(INT index, SubProgramInfoW info) override { return calls->Call("Set1TMPServiceW", index, info); }
  HRESULT Capture1TMPImage2FileW(INT index, LPCWSTR) override { return calls->Call("Capture1TMPImage2FileW", index); }
  HRESULT Set1TMPDefaultDestPos(INT index) override { return calls->Call("Set1TMPDefaultDestPos", index); }
  // The rectangle is left unwritten, so a caller sees its own starting values.
  HRESULT Get1TMPSourcePos(INT index, RECT*) override { return calls->Call("Get1TMPSourcePos", index); }
  HRESULT Set1TMPVideoDestPos(INT index, INT left, INT top, INT right, INT bottom) override {
    return calls->Call("Set1TMPVideoDestPos", index, left, top, right, bottom);
  }
  HRESULT Get1TMPVideoDestPos(INT index, RECT*) override { return calls->Call("Get1TMPVideoDestPos", index); }
};

// A profile query can return only equal numbers in its out-values, since they share one `outs`
// entry; the input values are traced separately.
class H264Caps : public ComObject<IH264RecordSupportFormat> {
 public:
  explicit H264Caps(Calls* c) : calls(c) {}
  Calls* calls;
  HRESULT GetH264RecordCaps(LONG standard, LONG profile, LONG level, LONG* m1, LONG* m2, LONG* m3, LONG* m4, LONG* m5,
                            LONG* m6, LONG* m7, LONG* m8, LONG* m9) override {
    return calls->Call("GetH264RecordCaps", standard, profile, level, m1, m2, m3, m4, m5, m6, m7, m8, m9);
  }
  HRESULT IsH264RecordParamSupported(LONG standard, LONG profile, LONG level, LONG x1, LONG x2, LONG x3, LONG x4,
                                     LONG x5, LONG x6, LONG x7, LONG x8, LONG x9) override {
    return calls->Call("IsH264RecordParamSupported", standard, profile, level, x1, x2, x3, x4, x5, x6, x7, x8, x9);
  }
  HRESULT GetH264RecordProfileCaps(LONG ignored, LONG* m1, LONG* m2, LONG* m3) override {
    return calls->Call("GetH264RecordProfileCaps", ignored, m1, m2, m3);
  }
};

class Ac3Config : public ComObject<IAC3AudioCfg> {
 public:
  explicit Ac3Config(Calls* c) : calls(c) {}
  Calls* calls;
  HRESULT EnableAC3Support(BOOL enable) override { return calls->Call("EnableAC3Support", enable); }
};

// The ATSC guide: counts and events; `event` is what the version-4 getters hand out.
class AtscGuide : public ComObject<IATSCEPG4> {
 public:
  explicit AtscGuide(Calls* c) : calls(c) {}
  Calls* calls;
  // Zeroed until a test fills it. The same record is returned for each index, with no check
  // against the count.
  ATSCEPGServiceWEx2 event{};
  // The forms that return E_NOTIMPL add nothing to the trace, so a call that falls back to one of
  // them shows only through its result.
  HRESULT ScanAtscEPGService(EPGScanCallback<ATSCEPGService>, BOOL, LONG, void*) override { return E_NOTIMPL; }
  HRESULT GetEPGServiceCount(LONG* count) override { return calls->Call("GetEPGServiceCount", count); }
  HRESULT GetAtscEPGService(LONG, ATSCEPGService*) override { return E_NOTIMPL; }
  HRESULT GetCurrentEPGService(ATSCEPGService*, ATSCEPGService*) override { return E_NOTIMPL; }
  HRESULT ScanAtscEPGServiceW(EPGScanCallback<ATSCEPGServiceW>, BOOL, LONG, void*) override { return E_NOTIMPL; }
  HRESULT GetEPGServiceCountW(LONG* count) override { return calls->Call("GetEPGServiceCountW", count); }
  // Traces the index but leaves the record unwritten, unlike the version-4 getter.
  HRESULT GetAtscEPGServiceW(LONG index, ATSCEPGServiceW*) override { return calls->Call("GetAtscEPGServiceW", index); }
  HRESULT GetCurrentEPGServiceW(ATSCEPGServiceW*, ATSCEPGServiceW*) override { return E_NOTIMPL; }
  HRESULT ScanAtscEPGServiceWEx(EPGScanCallback<ATSCEPGServiceWEx>, BOOL, LONG, void*) override { return E_NOTIMPL; }
  HRESULT GetAtscEPGServiceCountWEx(LONG* count) override {
    return calls->Call("GetAtscEPGServiceCountWEx", count);
  }
  HRESULT GetAtscEPGServiceWEx(LONG index, ATSCEPGServiceWEx*) override {
    return calls->Call("GetAtscEPGServiceWEx", index);
  }
  // Separate from `event` because this older getter uses another record type; a test of the
  // fallback has to fill this one.
  ATSCEPGServiceWEx textEvent{};
  HRESULT GetCurrentEPGServiceWEx(ATSCEPGServiceWEx* now, ATSCEPGServiceWEx*) override {
    *now = textEvent;
    return calls->Call("GetCurrentEPGServiceWEx");
  }
  // Kept together with its context so that a test can deliver an event by calling it with that
  // same context.
  EPGScanCallback<ATSCEPGServiceWEx2> callback = nullptr;
  void* context = nullptr;
  HRESULT ScanAtscEPGServiceWEx2(EPGScanCallback<ATSCEPGServiceWEx2> cb, BOOL start, LONG number,
                                 void* ctx) override {
    // Replaced on each call whatever `start` says, so after a stop call this holds what the stop
    // call passed.
    callback = cb;
    context = ctx;
    return calls->Call("ScanAtscEPGServiceWEx2", start, number);
  }
  HRESULT GetEPGServiceCountWEx2(LONG* count) override { return calls->Call("GetEPGServiceCountWEx2", count); }
  // The record is copied before the result is chosen, so it arrives even when the call is set to
  // fail; the pointer must be valid.
  HRESULT GetAtscEPGServiceWEx2(LONG index, ATSCEPGServiceWEx2* record) override {
    *record = event;
    return calls->Call("GetAtscEPGServiceWEx2", index);
  }
  // Fills only the current event; the second record stays as the caller left it.
  HRESULT GetCurrentEPGServiceWEx2(ATSCEPGServiceWEx2* now, ATSCEPGServiceWEx2*) override {
    *now = event;
    return calls->Call("GetCurrentEPGServiceWEx2");
  }
};

// The DVB guide: `event` is what the version-3 getters hand out; the registered callback is kept.
class DvbGuide : public ComObject<IDVBEPG3> {
 public:
  explicit DvbGuide(Calls* c) : calls(c) {}
  Calls* calls;
  // Zeroed until a test fills it, and returned for each index as well as for the present event.
  DVBEPGServiceWEx event{};
  EPGScanCallback<DVBEPGServiceWEx> callback = nullptr;
  void* context = nullptr;
  HRESULT ScanEPGService(EPGScanCallback<DVBEPGService>, BOOL, LONG, LONG, void*) override { return E_NOTIMPL; }
  HRESULT GetEPGServiceCount(LONG*) override { return E_NOTIMPL; }
  HRESULT GetEPGService(LONG, DVBEPGService*) override { return E_NOTIMPL; }
  HRESULT GetPresentFollowingEPG(DVBEPGService*, DVBEPGService*) override { return E_NOTIMPL; }
  HRESULT ScanEPGServiceW(EPGScanCallback<DVBEPGServiceW>, BOOL, LONG, LONG, void*) override { return E_NOTIMPL; }
  HRESULT GetEPGServiceCountW(LONG* count) override { return calls->Call("GetEPGServiceCountW", count); }
  // Only the index is recorded here; the older record is not filled.
  HRESULT GetEPGServiceW(LONG index, DVBEPGServiceW*) override { return calls->Call("GetEPGServiceW", index); }
  HRESULT GetPresentFollowingEPGW(DVBEPGServiceW*, DVBEPGServiceW*) override { return E_NOTIMPL; }
  // The trace holds the three numbers. The callback and context are stored instead, and each call,
  // a stop included, replaces them.
  HRESULT ScanEPGServiceWEx(EPGScanCallback<DVBEPGServiceWEx> cb, BOOL start, LONG scope, LONG service,
                            void* ctx) override {
    callback = cb;
    context = ctx;
    return calls->Call("ScanEPGServiceWEx", start, scope, service);
  }
  HRESULT GetEPGServiceCountWEx(LONG* count) override { return calls->Call("GetEPGServiceCountWEx", count); }
  HRESULT GetEPGServiceWEx(LONG index, DVBEPGServiceWEx* record) override {
    *record = event;
    return calls->Call("GetEPGServiceWEx", index);
  }
  // The following event is not written, so a caller sees whatever it put there beforehand.
  HRESULT GetPresentFollowingEPGWEx(DVBEPGServiceWEx* present, DVBEPGServiceWEx*) override {
    *present = event;
    return calls->Call("GetPresentFollowingEPGWEx");
  }
};

class CaControl : public ComObject<IZelkCaCtrl> {
 public:
  explicit CaControl(Calls* c) : calls(c) {}
  Calls* calls;
  HRESULT ZelkCaInit() override { return calls->Call("ZelkCaInit"); }
  HRESULT ZelkCaClose() override { return calls->Call("ZelkCaClose"); }
  HRESULT ZelkCaSetStatusCallback(ZelkCaCallback callback, LONG user) override {
    return calls->Call("ZelkCaSetStatusCallback", callback, user);
  }
  HRESULT ZelkCaEnterMenu(BYTE slot) override { return calls->Call("ZelkCaEnterMenu", slot); }
  HRESULT ZelkCaCloseMenu(BYTE slot) override { return calls->Call("ZelkCaCloseMenu", slot); }
  // The answer text itself is not visible in the trace: slot 1 with a four-character text gives
  // "ZelkCaSendCurrentAnswerText(1,?,4)".
  HRESULT ZelkCaSendCurrentAnswerText(BYTE slot, const char* text, BYTE length) override {
    return calls->Call("ZelkCaSendCurrentAnswerText", slot, text, length);
  }
  HRESULT ZelkCaSendSelectedChoice(BYTE slot, BYTE choice) override {
    return calls->Call("ZelkCaSendSelectedChoice", slot, choice);
  }
  HRESULT ZelkCaSetMmiDataCallback(ZelkCaCallback callback, LONG user) override {
    return calls->Call("ZelkCaSetMmiDataCallback", callback, user);
  }
};

class TsDump : public ComObject<ITSDump> {
 public:
  explicit TsDump(Calls* c) : calls(c) {}
  Calls* calls;
  // The file name is kept here because it is not part of the trace; it remains after the dump is
  // stopped.
  std::string path;
  HRESULT StartTSDump(const char* fileName, LONG a, LONG b) override {
    // Builds a string from the pointer, so the name must not be null.
    path = fileName;
    return calls->Call("StartTSDump", a, b);
  }
  HRESULT StopTSDump() override { return calls->Call("StopTSDump"); }
  HRESULT SetTSDumpParams(LONG a, LONG b) override { return calls->Call("SetTSDumpParams", a, b); }
};

#undef VARIANT_TESTING_SLOT2
#undef VARIANT_TESTING_SLOT3
#undef VARIANT_TESTING_SLOT4
#undef VARIANT_TESTING_ARGS
#pragma GCC diagnostic pop

// Hands the interfaces of `sides` out through GetInterface, after the refusals.
template <class Base>
class WithSides : public Base {
 public:
  // Must exist as long as the sides do, since each of them holds its address.
  Calls calls;
  // One entry per identifier, and each entry owns one reference. An object serving three
  // identifiers therefore appears three times.
  std::vector<std::pair<GUID, IUnknown*>> sides;
  // The trace belongs to the base class, which is already built at this point, so its address is
  // valid.
  WithSides() { calls.trace = &this->trace; }
  ~WithSides() override {
    // Runs before the members are destroyed, so `calls` is still there while the objects let go of
    // it.
    for (auto& s : sides) s.second->Release();
  }
  // Takes over the caller's reference to `side`. With three identifiers the count goes from 1 to 4
  // and then back to 3, one for each entry. The pointer must be the interface that those
  // identifiers stand for, because it is handed out without conversion.
  void Answer(std::initializer_list<GUID> iids, IUnknown* side) {
    for (const GUID& iid : iids) {
      side->AddRef();
      sides.emplace_back(iid, side);
    }
    side->Release();
  }
  // Refusals win over everything, then the registered objects are searched, and the base fake
  // answers the rest. A registered object thus hides a base answer for the same identifier.
  HRESULT GetInterface(REFIID iid, void** out) override {
    if (this->Refuses(iid)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    for (auto& s : sides)
      if (s.first == iid) {
        // Each side answers its newest interface for every older identifier it serves.
        IUnknown* p = s.second;
        // This reference belongs to the caller, which has to release it, as Ask does after its
        // call.
        p->AddRef();
        *out = p;
        return S_OK;
      }
    return Base::GetInterface(iid, out);
  }
  // The calls other than the interface requests.
  std::vector<std::string> Calls_() const {
    std::vector<std::string> out;
    // Removes only entries that are exactly this text, so the order of the remaining calls can be
    // compared directly.
    for (const auto& c : this->trace.calls)
      if (c != "GetInterface") out.push_back(c);
    return out;
  }
};

class FakeAnalog : public WithSides<device_testing::FakeAnalogGraph> {
 public:
  // Out of line: the one object that builds the sides (and holds the tables of their virtual
  // operations) is fake_variant_graphs.cpp's, not every test file's.
  FakeAnalog();
  ~FakeAnalog() override;
};

class FakeDigital : public WithSides<device_testing::FakeDigitalGraph> {
 public:
  // This and the pointers below are set by the constructor so that tests can prepare or inspect
  // the objects. The references belong to `sides`; a test must not release them or use them after
  // the fake is gone.
  AtscGuide* guide = nullptr;
  DvbGuide* dvbGuide = nullptr;
  TsDump* dump = nullptr;
  SatelliteControl* satellite = nullptr;
  SubProgram* subProgram = nullptr;
  FakeDigital();
  ~FakeDigital() override;
};

}  // namespace variant_testing
