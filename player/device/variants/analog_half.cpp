/*
 * Drives one analog TV graph, held in m_pAnalog, and turns the device's requests into calls on the
 * COM interfaces that graph hands out. Initialize creates the graph and must come first;
 * Uninitialize gives it back and ends its use. In between, a request typically asks the graph for
 * the interface it needs, makes one call and reduces the outcome to a BOOL, so no interface
 * pointer other than the graph's own is kept. ReadCapabilities and InitColorControlRange copy what
 * the hardware reports into the card descriptor in m_ctx. The switches in m_rules decide which
 * variant of a step runs, for example whether a setter first compares with the current value.
 */
#include "player/device/variants/analog_half.h"

#include <cstring>

#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/picture_interfaces.h"
#include "interfaces/record_interfaces.h"
#include "platform/com/combase.h"
#include "player/device/variants/graph_call.h"

namespace KORVAN::DEVICE {

// Maps the device's input type to the code the graph's crossbar uses. The first matching row of
// kCrossbarCodes wins, and a type without a row gives 0, which SetInputSource passes on to the
// graph as it is.
INT CrossbarCodeOf(INT type) {
  for (const auto& row : kCrossbarCodes)
    if (row.type == type) return row.code;
  return 0;
}

// The reverse lookup. Without a matching row it returns false and does not touch *type, and
// GetInputSource relies on that to keep its caller's value.
bool InputTypeOf(INT code, INT* type) {
  for (const auto& row : kCrossbarCodes)
    if (row.code == code) {
      *type = row.type;
      return true;
    }
  return false;
}

// The interface is requested under IID_IAnalogControl although the pointer is typed as
// IAnalogControl3. GetDetectTVFormat and SetFMScanRange bypass this helper because they request
// IID_IAnalogControl2 for their calls; check which identifier a method needs before routing it
// through here.
template <class F>
Asked AnalogHalf::Control(F&& call) {
  return Ask<IAnalogControl3>(m_pAnalog, IID_IAnalogControl, std::forward<F>(call));
}

// Overwrites m_pAnalog without releasing an earlier graph, so each call has to be paired with
// Uninitialize before the next one. False can mean two things: no graph was created, or the graph
// exists but refused to initialize. In the second case m_pAnalog stays set and still needs
// Uninitialize.
bool AnalogHalf::Initialize(IBaseFilter** filters) {
  if (CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMasterAnalogGraph,
                       reinterpret_cast<void**>(&m_pAnalog)) < 0 ||
      !m_pAnalog) {
    // Null is the mark for "no graph" that Uninitialize, HasControl and InitColorControlRange
    // test.
    m_pAnalog = nullptr;
    return false;
  }
  const HRESULT hr = m_rules.initializeEx2 ? m_pAnalog->InitializeEx2(filters) : m_pAnalog->InitializeEx(filters);
  return hr >= 0;
}

void AnalogHalf::Uninitialize() {
  if (!m_pAnalog) return;
  // The graph is shut down while the reference is still held, then released. Clearing the pointer
  // makes a repeated call return at the first line instead of releasing twice.
  m_pAnalog->UnInitialize();
  m_pAnalog->Release();
  m_pAnalog = nullptr;
}

// Needs a graph from Initialize, and writes straight into the shared card descriptor. The TV
// format masks come first, then the connector counts, which m_rules may rule out for cards lacking
// the relevant kind of input.
void AnalogHalf::ReadCapabilities() {
  CardInfo& card = *m_ctx.card;
  // These start at -1, so with readAllCaps a query that fails without writing its result stores -1
  // for that capability.
  LONG decoder = -1, tuner = -1, modes = -1;
  if (m_rules.readAllCaps) {
    Control([&](IAnalogControl3* c) { return c->GetDecoderAvailableTVFormats(&decoder); });
    Control([&](IAnalogControl3* c) { return c->GetTunerAvailableTVFormats(&tuner); });
    Control([&](IAnalogControl3* c) { return c->GetTunerAvailableModes(&modes); });
    card.SetAnalogCaps(decoder, tuner, modes);
  } else if (Control([&](IAnalogControl3* c) { return c->GetDecoderAvailableTVFormats(&decoder); }).ok()) {
    // Only the decoder's formats were asked for, so the card's other two capabilities are read
    // back and stored unchanged. If the query fails, all three stay as they were.
    card.SetAnalogCaps(decoder, card.GetAnalogCaps2(), card.GetAnalogCaps3());
  }
  using When = AnalogRules::CountsWhen;
  if (m_rules.countsWhen == When::VideoInput && !card.HasVideoInput()) return;
  if (m_rules.countsWhen == When::ExternalInput && !card.HasExternalInput()) return;
  // Each row joins the card's own flag for a connector, the code the graph counts it by, and the
  // kind the card stores it under. A card with HDMI, for instance, asks the graph for code 11 and
  // stores the answer under kConnectorHdmi. The code and the kind are separate numberings and must
  // not be swapped.
  struct Count {
    BOOL present;
    INT code;
    ConnectorKind kind;
  } counts[] = {{card.HasSVideo(), 3, kConnectorSVideo},
                {card.HasComposite(), 2, kConnectorComposite},
                {card.HasComponent(), 9, kConnectorComponent},
                {card.HasHDMI(), 11, kConnectorHdmi},
                {card.HasDSub(), 12, kConnectorDSub}};
  // The whole loop runs inside a single Control call, so the interface is requested once rather
  // than per connector. A count that cannot be read leaves the card's earlier count in place, and
  // the remaining connectors are still asked.
  Control([&](IAnalogControl3* c) {
    for (const Count& n : counts) {
      if (!n.present) continue;
      LONG value = card.GetConnectorCount(n.kind);
      if (c->GetInputSourceCount(n.code, &value) >= 0) card.SetConnectorCount(n.kind, value);
    }
    return S_OK;
  });
}

// Only probes for the interface: the reference it receives is released at once and no control call
// is made. A success code with a null pointer also counts as having no control.
bool AnalogHalf::HasControl() const {
  IAnalogControl3* p = nullptr;
  if (!m_pAnalog || m_pAnalog->GetInterface(IID_IAnalogControl, reinterpret_cast<void**>(&p)) < 0 || !p) return false;
  p->Release();
  return true;
}

BOOL AnalogHalf::SetInputSource(INT type, INT index) {
  return Control([&](IAnalogControl3* c) { return c->SetInputSource(CrossbarCodeOf(type), index); }).ok();
}

// index works in both directions: its value on entry is passed to the graph as the starting
// connector, and it may be null. type must not be null, since it is written whenever the code is
// in the table. The result says whether the graph answered, not whether the code was recognized.
BOOL AnalogHalf::GetInputSource(INT* type, INT* index) {
  LONG code = 0, connector = index ? *index : 0;
  const Asked a = Control([&](IAnalogControl3* c) { return c->GetInputSource(&code, &connector); });
  if (!a.ok()) return 0;
  if (index) *index = connector;
  InputTypeOf(code, type);  // a code outside the table leaves the type as it was
  return 1;
}

bool AnalogHalf::GetInputCount(INT type, INT* count) {
  // The count goes through a LONG copy that starts from the caller's value, so *count must be
  // initialized; it changes only on success.
  LONG n = *count;
  const bool ok = Control([&](IAnalogControl3* c) { return c->GetInputSourceCount(type, &n); }).ok();
  if (ok) *count = n;
  return ok;
}

// Getters of one value through IAnalogControl.
#define CORVEXA_ANALOG_GET(Method, Slot)                                             \
  BOOL AnalogHalf::Method(INT* out) {                                                \
    LONG v = *out;                                                                   \
    const BOOL r = Control([&](IAnalogControl3* c) { return c->Slot(&v); }).ok();    \
    if (r) *out = v;                                                                 \
    return r;                                                                        \
  }
// Every getter generated here reads *out before the call, so out must point to an initialized
// value, and it writes back only on success. The second name is the interface method called, which
// differs for the country and the audio mode. The comparing setters depend on the return value:
// when the current value cannot be read, they go on and set the new one.
CORVEXA_ANALOG_GET(GetDecoderTVFormat, GetDecoderTVFormat)
CORVEXA_ANALOG_GET(GetTunerTVFormat, GetTunerTVFormat)
CORVEXA_ANALOG_GET(GetFrequency, GetFrequency)
CORVEXA_ANALOG_GET(GetCountry, GetTunerCountryCode)
CORVEXA_ANALOG_GET(GetAvailableTVAudioModes, GetAvailableTVAudioModes)
CORVEXA_ANALOG_GET(GetHardwareSupportedTVAudioModes, GetHardwareSupportedTVAudioModes)
CORVEXA_ANALOG_GET(GetAudioCurrentIndex, GetTVAudioMode)
#undef CORVEXA_ANALOG_GET

BOOL AnalogHalf::GetCurrentChannel(INT* channel) {
  // The interface reports two values for the channel; only the first is passed on.
  LONG v = *channel, second = 0;
  const BOOL r = Control([&](IAnalogControl3* c) { return c->GetTunerChannel(&v, &second); }).ok();
  if (r) *channel = v;
  return r;
}

// A format of 0 or below is refused before the graph is involved. With compareDecoderFormat on,
// asking for format 2 while the decoder already reports 2 returns 1 and raises unchanged without a
// set call. Setters of this kind only raise that flag; a call that reaches the graph leaves it as
// it was.
BOOL AnalogHalf::SetDecoderTVFormat(INT format) {
  if (format <= 0) return 0;
  INT current = 0;
  if (m_rules.compareDecoderFormat && GetDecoderTVFormat(&current) && current == format) {
    unchanged = true;
    return 1;
  }
  return Control([&](IAnalogControl3* c) { return c->SetDecoderTVFormat(format); }).ok();
}

// Compared with the tuner's current format; comparing with the tuner type, a different kind of
// value, skipped a format change whenever the two numbers happened to match.
BOOL AnalogHalf::SetTunerTVFormat(INT format) {
  // Unlike the decoder's setter there is no lower limit here, so 0 and negative formats go to the
  // graph as well.
  INT current = 0;
  if (m_rules.compareTunerFormat && GetTunerTVFormat(&current) && current == format) {
    unchanged = true;
    return 1;
  }
  return Control([&](IAnalogControl3* c) { return c->SetTunerTVFormat(format); }).ok();
}

// The outcome is judged with sok() rather than the ok() of the other getters, and *format is
// written under that same test, so a return of 0 means the caller's value still stands.
BOOL AnalogHalf::GetDetectTVFormat(INT* format) {
  LONG v = *format;
  const Asked a = Ask<IAnalogControl3>(m_pAnalog, IID_IAnalogControl2, [&](IAnalogControl3* c) {
    return c->GetDetectTVFormat(&v);
  });
  if (a.sok()) *format = v;
  return a.sok();
}

BOOL AnalogHalf::SetAnalogChannel(INT channel) {
  INT current = 0;
  if (m_rules.compareChannel && GetCurrentChannel(&current) && current == channel) {
    unchanged = true;
    return 1;
  }
  return Control([&](IAnalogControl3* c) { return c->SetTunerChannel(channel); }).ok();
}

// Has no comparison with the current frequency, so a repeated request for the same one is sent to
// the tuner again.
BOOL AnalogHalf::SetFrequency(INT frequency) {
  return Control([&](IAnalogControl3* c) { return c->SetTunerFrequency(frequency); }).ok();
}
CORVEXA_VARIANT_H264_DEFINE(AnalogHalf, m_pAnalog)
CORVEXA_VARIANT_GRAPH_FEATURES_DEFINE(AnalogHalf, m_pAnalog)
#define CORVEXA_ANALOG_OSD(X, name, params, args, words) CORVEXA_VARIANT_OSD_DEFINE(AnalogHalf, m_pAnalog, name, params, words)
CORVEXA_VARIANT_OSD_CALLS(CORVEXA_ANALOG_OSD, _)
#undef CORVEXA_ANALOG_OSD

// ---- record formats, V-chip, compressors, audio renderer ----

namespace {
// The queries built on this hand the caller's pointers directly to the graph, without the LONG
// copies used by the getters above. What the outputs hold after a failure is therefore up to the
// graph.
template <class F>
BOOL RecordFormats(IGraphMasterAnalogGraph* graph, F&& call) {
  return Ask<IRecordSupportFormat>(graph, IID_IRecordSupportFormat, call).ok();
}
// A task-memory list of `count` names of 128 UTF-16 characters, appended and freed.
void TakeNames(LONG count, WCHAR* names, CodecNames* out) {
  for (LONG i = 0; i < count && names; ++i) {
    // The extra element stays zero, so a name that fills all 128 characters is still terminated.
    // Entries have a fixed width: name 2 starts at character 256, however short the names before
    // it are.
    WCHAR name[129] = {};
    std::memcpy(name, names + static_cast<size_t>(i) * 128, 128 * sizeof(WCHAR));
    if (out) out->push_back(CString(name));
  }
  CoTaskMemFree(names);  // also an empty list the graph handed out
}
}  // namespace

// These lists repeat the parameter names that the CORVEXA_VARIANT_RECORD_ macros in the signatures
// declare, so names and order must be kept in step with them.
#define CORVEXA_ANALOG_M12 m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12
#define CORVEXA_ANALOG_X11 x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11
BOOL AnalogHalf::GetCardSupportFormat(INT* formats) {
  // The card's formats do not depend on the standard.
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->GetCardSupportFormat(0, formats); });
}
BOOL AnalogHalf::GetMPEG1SupportFormat(INT standard, CORVEXA_VARIANT_RECORD_OUTS12) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->GetMPEG1SupportFormat(standard, CORVEXA_ANALOG_M12); });
}
BOOL AnalogHalf::GetMPEG2SupportFormat(INT standard, CORVEXA_VARIANT_RECORD_OUTS12) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->GetMPEG2SupportFormat(standard, CORVEXA_ANALOG_M12); });
}
BOOL AnalogHalf::GetVCDSupportFormat(INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->GetVCDSupportFormat(standard, m1, m2, m3, m4, m5); });
}
BOOL AnalogHalf::GetSVCDSupportFormat(INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->GetSVCDSupportFormat(standard, m1, m2, m3, m4, m5); });
}
BOOL AnalogHalf::GetDVDSupportFormat(INT standard, CORVEXA_VARIANT_RECORD_OUTS12) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->GetDVDSupportFormat(standard, CORVEXA_ANALOG_M12); });
}
BOOL AnalogHalf::GetCapturePinSupportFormat(INT standard, INT* resolutions, INT* rates) {
  return RecordFormats(m_pAnalog,
                       [&](IRecordSupportFormat* f) { return f->GetCapturePinSupportFormat(standard, resolutions, rates); });
}
BOOL AnalogHalf::IsMPEG1SupportFormat(INT standard, CORVEXA_VARIANT_RECORD_VALUES11) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->IsMPEG1SupportFormat(standard, CORVEXA_ANALOG_X11); });
}
BOOL AnalogHalf::IsMPEG2SupportFormat(INT standard, CORVEXA_VARIANT_RECORD_VALUES11) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->IsMPEG2SupportFormat(standard, CORVEXA_ANALOG_X11); });
}
BOOL AnalogHalf::IsVCDSupportFormat(INT standard, INT x1, INT x2, INT x3, INT x4, INT x5) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->IsVCDSupportFormat(standard, x1, x2, x3, x4, x5); });
}
BOOL AnalogHalf::IsSVCDSupportFormat(INT standard, INT x1, INT x2, INT x3, INT x4) {
  // The slot takes one value more than the query passes.
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->IsSVCDSupportFormat(standard, x1, x2, x3, x4, 0); });
}
BOOL AnalogHalf::IsDVDSupportFormat(INT standard, CORVEXA_VARIANT_RECORD_VALUES11) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->IsDVDSupportFormat(standard, CORVEXA_ANALOG_X11); });
}
BOOL AnalogHalf::IsCapturePinSupportFormat(INT standard, INT x1, INT x2) {
  return RecordFormats(m_pAnalog, [&](IRecordSupportFormat* f) { return f->IsCapturePinSupportFormat(standard, x1, x2); });
}

// The Ex queries add a source ahead of the standard and use an interface of their own, so an
// answer from the plain queries does not imply one from these.
template <class F>
BOOL RecordFormatsEx(IGraphMasterAnalogGraph* graph, F&& call) {
  return Ask<IRecordSupportFormatEx>(graph, IID_IRecordSupportFormatEx, call).ok();
}
BOOL AnalogHalf::GetMPEG2SupportFormatEx(INT source, INT standard, CORVEXA_VARIANT_RECORD_OUTS12) {
  return RecordFormatsEx(m_pAnalog, [&](IRecordSupportFormatEx* f) {
    return f->GetMPEG2SupportFormatEx(source, standard, CORVEXA_ANALOG_M12);
  });
}
BOOL AnalogHalf::GetCapturePinSupportFormatEx(INT source, INT standard, INT* resolutions, INT* rates) {
  return RecordFormatsEx(m_pAnalog, [&](IRecordSupportFormatEx* f) {
    return f->GetCapturePinSupportFormatEx(source, standard, resolutions, rates);
  });
}
BOOL AnalogHalf::GetTimeShiftSupportFormatEx(INT source, INT standard, CORVEXA_VARIANT_RECORD_OUTS12) {
  return RecordFormatsEx(m_pAnalog, [&](IRecordSupportFormatEx* f) {
    return f->GetTimeShiftSupportFormatEx(source, standard, CORVEXA_ANALOG_M12);
  });
}
BOOL AnalogHalf::IsMPEG2SupportFormatEx(INT source, INT standard, CORVEXA_VARIANT_RECORD_VALUES11) {
  return RecordFormatsEx(m_pAnalog, [&](IRecordSupportFormatEx* f) {
    return f->IsMPEG2SupportFormatEx(source, standard, CORVEXA_ANALOG_X11);
  });
}
BOOL AnalogHalf::IsCapturePinSupportFormatEx(INT source, INT standard, INT x1, INT x2) {
  return RecordFormatsEx(m_pAnalog, [&](IRecordSupportFormatEx* f) {
    return f->IsCapturePinSupportFormatEx(source, standard, x1, x2);
  });
}
BOOL AnalogHalf::IsTimeShiftSupportFormatEx(INT source, INT standard, CORVEXA_VARIANT_RECORD_VALUES11) {
  return RecordFormatsEx(m_pAnalog, [&](IRecordSupportFormatEx* f) {
    return f->IsTimeShiftSupportFormatEx(source, standard, CORVEXA_ANALOG_X11);
  });
}
#undef CORVEXA_ANALOG_M12
#undef CORVEXA_ANALOG_X11

BOOL AnalogHalf::GetVChipRatingLevel(INT* system, INT* level, INT* attributes) {
  return Ask<IAtvVChip>(m_pAnalog, IID_IAtvVChip, [&](IAtvVChip* v) {
           return v->GetVChipRatingLevel(system, level, attributes);
         }).ok();
}

// Names are appended to what the vector already holds, so pass an empty one for a fresh list. A
// null vector is accepted: the list is then freed without being copied.
BOOL AnalogHalf::GetAviSupportVideoCodec(CodecNames* names) {
  return Ask<I3PartyCodec>(m_pAnalog, IID_I3PartyCodec, [&](I3PartyCodec* c) {
           LONG count = 0;
           WCHAR* list = nullptr;
           const HRESULT hr = c->GetVideoCodecList(&count, &list);
           // The list is taken over, and with it the duty to free it, only on exactly S_OK; any
           // other success code leaves count and list unused.
           if (hr == S_OK) TakeNames(count, list, names);
           return hr;
         }).sok();
}
BOOL AnalogHalf::GetAviSupportAudioCodec(CodecNames* names) {
  return Ask<I3PartyCodec>(m_pAnalog, IID_I3PartyCodec, [&](I3PartyCodec* c) {
           LONG count = 0;
           WCHAR* list = nullptr;
           const HRESULT hr = c->GetAudioCodecList(5, &count, &list);  // 5: the AVI record kind
           if (hr == S_OK) TakeNames(count, list, names);
           return hr;
         }).sok();
}
BOOL AnalogHalf::GetAviAudioCodecAttribute(const WCHAR* codec, std::vector<WaveFormatRecord>* formats) {
  return Ask<I3PartyCodec>(m_pAnalog, IID_I3PartyCodec, [&](I3PartyCodec* c) {
           LONG count = 0;
           BYTE* list = nullptr;
           const HRESULT hr = c->GetAudioCodecFormats(codec, &count, &list);
           if (hr == S_OK) TakeRecords(count, list, formats);
           return hr;
         }).sok();
}

BOOL AnalogHalf::SetAudioRender(INT choice) {
  return Ask<IAtvAudioRenderCfg>(m_pAnalog, IID_IAtvAudioRenderCfg, [&](IAtvAudioRenderCfg* r) {
           return r->SetAudioRender(choice);
         }).ok();
}

BOOL AnalogHalf::SetCountry(INT code) {
  return Control([&](IAnalogControl3* c) { return c->SetTunerCountryCode(code); }).ok();
}
BOOL AnalogHalf::SetTunerMode(INT mode) {
  return Control([&](IAnalogControl3* c) { return c->SetTunerMode(mode); }).ok();
}
// The device counts tuner inputs from 1, the interface from 0.
BOOL AnalogHalf::SetTunerInputType(INT index, INT type) {
  return Control([&](IAnalogControl3* c) { return c->SetTunerInputType(index - 1, type); }).ok();
}
// Applies the same shift as the setter: index 2 reads the interface's input 1. *type must be
// initialized and is kept on failure.
BOOL AnalogHalf::GetTunerInputType(INT index, INT* type) {
  LONG v = *type;
  const BOOL r = Control([&](IAnalogControl3* c) { return c->GetTunerInputType(index - 1, &v); }).ok();
  if (r) *type = v;
  return r;
}
// The lambda names its interface p because c is already the third scan value here.
BOOL AnalogHalf::AutoScan(INT a, INT b, INT c) {
  return Control([&](IAnalogControl3* p) { return p->AllFreqScan(a, b, c); }).ok();
}
BOOL AnalogHalf::SetFMScanRange(INT low, INT high) {
  return Ask<IAnalogControl3>(m_pAnalog, IID_IAnalogControl2, [&](IAnalogControl3* c) {
           return c->SetFMScanRange(low, high);
         }).ok();
}

BOOL AnalogHalf::GetSignalPresent(INT* present, INT* strength) {
  // With signalByInput the current input decides first. Type 13 is answered as "no signal" with a
  // return of 1 and without asking the tuner, while an input that cannot be read returns 0 and
  // leaves both outputs alone. A crossbar code outside the table leaves type at 0, so the tuner is
  // asked as usual.
  if (m_rules.signalByInput) {
    INT type = 0, index = 0;
    if (!GetInputSource(&type, &index)) return 0;
    if (type == 13) {
      *present = 0;
      if (strength) *strength = 0;
      return 1;
    }
  }
  LONG p = *present;
  LONG value = 0;
  const Asked a = Control([&](IAnalogControl3* c) { return c->GetSignalPresent(0, &p); });
  if (!a.obtained) return 0;
  if (a.ok()) *present = p;
  if (strength) *strength = value;  // written once the interface was obtained, also on failure
  return a.ok();
}

BOOL AnalogHalf::SetTVAudioMode(INT mode) {
  INT current = 0;
  if (m_rules.compareAudioMode && GetAudioCurrentIndex(&current) && current == mode) {
    unchanged = true;
    return 1;
  }
  // audioModeTrace is both the switch and the tag: null turns tracing off, and a tag of "Dev" with
  // mode 2 prints "[Debug][Dev] lAudioMode 2". A request that ended as unchanged above leaves no
  // trace.
  if (m_rules.audioModeTrace) DebugTrace(u"[Debug][%s] %s %d\n", m_rules.audioModeTrace, u"lAudioMode", mode);
  const BOOL result = Control([&](IAnalogControl3* c) { return c->SetTVAudioMode(mode); }).ok();
  if (m_rules.audioModeTrace) DebugTrace(u"[Debug][%s] %s %d\n", m_rules.audioModeTrace, u"bRetval", result);
  return result;
}

// -1 asks the graph for the next mode.
BOOL AnalogHalf::SetNextAudio() {
  // Calls the interface directly instead of going through the method above, so neither the
  // comparison nor the trace applies.
  return Control([&](IAnalogControl3* c) { return c->SetTVAudioMode(-1); }).ok();
}

BOOL AnalogHalf::SetTimeshiftMode(INT mode) { return SetTimeshiftModeOn(m_pAnalog, mode); }
BOOL AnalogHalf::SetVideoRender(INT choice) { return SetVideoRenderOn(m_pAnalog, choice); }
BOOL AnalogHalf::SetOSDMode(INT mode) { return SetOSDModeOn(m_pAnalog, mode); }

// Copies the graph's color ranges into the card once per object; the argument is ignored. Without
// a graph it returns 0 and a later call can still do the reading.
BOOL AnalogHalf::InitColorControlRange(INT) {
  if (!m_pAnalog) return 0;
  if (m_bRangesRead) return 1;
  Ask<ILiveControl>(m_pAnalog, IID_ILiveControl, [&](ILiveControl* live) {
    for (INT property = 0; property <= 8; ++property) {
      LONG minimum = 0, maximum = 0, step = 0, value = 0, flags = 0;
      // A property the graph does not answer is skipped, leaving the card's entry for it
      // untouched.
      if (live->GetColorControlRange(property, &minimum, &maximum, &step, &value, &flags) < 0) continue;
      // The order changes here: the graph reports minimum before maximum, while ColorRange takes
      // the maximum first. A report of minimum 0, maximum 255, step 1 and value 128 becomes {1,
      // 255, 0, 1, 128}. The reported flags are dropped.
      const ColorRange range{1, maximum, minimum, step, value};
      // The graph gives one range per property, and the card receives it under each of these three
      // kinds.
      for (INT kind : {1, 3, 4}) m_ctx.card->SetColorRange(false, kind, property, range);
    }
    return S_OK;
  });
  // Set whatever the graph answered, so later calls return 1 without asking again. Uninitialize
  // does not clear it.
  m_bRangesRead = true;
  return 1;
}

}  // namespace KORVAN::DEVICE
