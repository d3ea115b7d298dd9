// Network streaming: the AMS sender's settings and ASF profile, the accepted network-stream
// formats, and the network modes' MPEG parameter block.
#include <cstdio>
#include <cstring>

#include "graph/core/graph_log.h"
#include "graph/digital/dtv_feature_faces.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/dshow/core/codes.h"
#include "platform/win32/utf.h"

namespace {

// Runs `call` on one interface of the AMS sender and hands back the call's own result, success
// codes included. Without a sender the answer is E_POINTER; a sender that lacks the interface
// gives E_FAIL. The local pointers hold their references until the call has returned, so `call`
// must not keep the raw pointer it is given.
template <class I, class Call>
HRESULT OnSender(CCorvexaFilters& filters, Call call) {
  ComPtr<IBaseFilter> sender = filters.GetAmsSender();
  if (!sender) return E_POINTER;
  ComPtr<I> face;
  if (FAILED(sender->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face))) || !face) return E_FAIL;
  return call(face.Get());
}

// The entry the sender takes: text of at most 19 characters, terminated, zero-filled.
bool MakeAddress(LPCWSTR text, LONG value1, LONG value2, RtspEntry* entry) {
  // Zeroing comes before the checks, so a refused text still leaves a zeroed entry, and a copied
  // text needs no terminator written after it.
  std::memset(entry, 0, sizeof(*entry));
  if (!text) return false;
  size_t length = std::char_traits<char16_t>::length(text);
  // A longer text is refused, not cut. At 19 characters the copy takes 38 bytes and the next
  // character stays zero as the terminator.
  if (length > 19) return false;
  std::memcpy(entry->name, text, length * sizeof(WCHAR));
  entry->value1 = value1;
  entry->value2 = value2;
  return true;
}

}  // namespace

using NS = CDTVBuildGraph::NetStreamFace;

// Builds one entry slot. The sender is looked up before the text is checked, so a graph without a
// sender answers E_POINTER even for a bad text; a null text or one over 19 characters then gives
// E_INVALIDARG and the sender is not called.
#define DTV_SENDER_ADDRESS_SLOT(Slot, Method)                                                         \
  HRESULT NS::Slot(LPCWSTR text, LONG value1, LONG value2) {                                          \
    if (g_.m_ZelkFilters.GetAmsSender() == nullptr) return E_POINTER;                                 \
    RtspEntry entry;                                                                                  \
    if (!MakeAddress(text, value1, value2, &entry)) return E_INVALIDARG;                              \
    return OnSender<IAmsRtspControl>(g_.m_ZelkFilters, [&](IAmsRtspControl* a) { return a->Method(entry); }); \
  }
// The four slots share the checks and differ only in the sender method they reach: 1A goes to
// PutEntry4, 1B to PutEntry5, 2A to PutEntry8 and 2B to PutEntry9.
DTV_SENDER_ADDRESS_SLOT(PutRtspEntry1A, PutEntry4)
DTV_SENDER_ADDRESS_SLOT(PutRtspEntry1B, PutEntry5)
DTV_SENDER_ADDRESS_SLOT(PutRtspEntry2A, PutEntry8)
DTV_SENDER_ADDRESS_SLOT(PutRtspEntry2B, PutEntry9)
#undef DTV_SENDER_ADDRESS_SLOT

HRESULT NS::PutRtspValuesA(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7) {
  // The seven values pass in the same order and unchecked, so refusing bad ones is up to the
  // sender. The B form differs only in going to SetValues13.
  return OnSender<IAmsRtspControl>(g_.m_ZelkFilters,
                                   [&](IAmsRtspControl* a) { return a->SetValues12(v1, v2, v3, v4, v5, v6, v7); });
}
HRESULT NS::PutRtspValuesB(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7) {
  return OnSender<IAmsRtspControl>(g_.m_ZelkFilters,
                                   [&](IAmsRtspControl* a) { return a->SetValues13(v1, v2, v3, v4, v5, v6, v7); });
}
// The numbers do not run in step: Value2 goes to the sender's SetValue10, while Value1 goes to
// SetValue6.
HRESULT NS::PassRtspValue2(LONG value) {
  return OnSender<IAmsRtspControl>(g_.m_ZelkFilters, [&](IAmsRtspControl* a) { return a->SetValue10(value); });
}
HRESULT NS::PassRtspValue1(LONG value) {
  return OnSender<IAmsRtspControl>(g_.m_ZelkFilters, [&](IAmsRtspControl* a) { return a->SetValue6(value); });
}
// The sender fills a zeroed entry; only a whole success reaches the caller.
template <class Fill>
HRESULT FillEntry(CCorvexaFilters& filters, RtspEntryInfo* entry, Fill fill) {
  // The shared path of both entry getters: `fill` picks the sender method, and the checks around
  // it decide whether the caller's entry is touched.
  return OnSender<IAmsRtspControl>(filters, [&](IAmsRtspControl* a) {
    RtspEntryInfo filled{};
    HRESULT hr = fill(a, &filled);
    // The test is for S_OK exactly, so a success code such as S_FALSE also goes back to the caller
    // without an entry being copied.
    if (hr != S_OK) return hr;
    // The null check comes after the sender call, so a sender error is reported ahead of a missing
    // entry pointer.
    if (!entry) return E_POINTER;
    *entry = filled;
    return S_OK;
  });
}

// Entry2 is read through GetEntry11 and Entry1 through GetEntry7; the index goes to the sender
// without a range check.
HRESULT NS::GetRtspEntry2(LONG index, RtspEntryInfo* entry) {
  return FillEntry(g_.m_ZelkFilters, entry,
                   [&](IAmsRtspControl* a, RtspEntryInfo* e) { return a->GetEntry11(index, e); });
}
HRESULT NS::GetRtspEntry1(LONG index, RtspEntryInfo* entry) {
  return FillEntry(g_.m_ZelkFilters, entry,
                   [&](IAmsRtspControl* a, RtspEntryInfo* e) { return a->GetEntry7(index, e); });
}
// This value and the client address use the sender's IAmsStream interface, not the IAmsRtspControl
// one behind the entry slots.
HRESULT NS::PassNetClientValue(LONG value) {
  return OnSender<IAmsStream>(g_.m_ZelkFilters, [&](IAmsStream* b) { return b->SetValue15(value); });
}

// `length` holds the buffer's room in characters on entry; the sender takes the same value and
// may answer through it, so the room is read first.
HRESULT NS::GetNetClientAddress(LONG index, WCHAR* buffer, LONG* length) {
  if (g_.m_ZelkFilters.GetAmsSender() == nullptr) return E_POINTER;
  // A length of zero or less is refused like a null pointer. This keeps the conversion to size_t
  // from wrapping and leaves at least one character for the empty text written on the short-buffer
  // path.
  if (!buffer || !length || *length <= 0) return E_POINTER;
  const size_t room = static_cast<size_t>(*length);
  return OnSender<IAmsStream>(g_.m_ZelkFilters, [&](IAmsStream* b) {
    DWORD address = 0;
    HRESULT hr = b->GetClient(index, &address, length);
    if (hr != S_OK) return hr;
    char dotted[16];
    // The highest byte is printed first: 0xC0A80001 becomes 192.168.0.1.
    std::snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    std::u16string text = Utf8ToUtf16(dotted);
    // A cut address would name another host: too small a buffer gets an empty text and the error.
    if (text.size() + 1 > room) {
      buffer[0] = 0;
      return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return S_OK;
  });
}

// Loads the profile by its id and passes it to SetNetAsfProfile, which does the work on the graph.
// The local reference keeps the profile alive for that whole call.
HRESULT NS::SetNetAsfProfileById(GUID profileId) {
  ComPtr<IWMProfileManager> manager;
  HRESULT hr = WMCreateProfileManager(&manager);
  if (FAILED(hr) || !manager) {
    LogMessage(1, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: WMCreateProfileManager fail 0x%X", static_cast<unsigned>(hr));
    // A success code that came without a manager is turned into E_FAIL, so the caller cannot take
    // it for a set profile.
    return FAILED(hr) ? hr : E_FAIL;
  }
  ComPtr<IWMProfile> profile;
  hr = manager->LoadProfileByID(profileId, &profile);
  if (FAILED(hr)) {
    LogMessage(1, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: LoadProfileByID fail 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  return SetNetAsfProfile(profile.Get());
}

// Swaps the sender's profile in five steps: stop the graph, unlink the video and audio inputs, set
// the profile, link the same pins again, run if it was running. After the opening checks a failed
// step is logged and remembered but does not end the method, so the graph is put back together as
// far as possible.
HRESULT NS::SetNetAsfProfile(IWMProfile* profile) {
  ComPtr<IBaseFilter> sender = g_.m_ZelkFilters.GetAmsSender();
  if (!profile || !g_.m_pGraphBuilder || !sender) return E_POINTER;
  IGraphBuilder* graph = g_.m_pGraphBuilder.Get();
  HRESULT status = S_OK;
  OAFilterState state = State_Stopped;
  if (g_.m_pMediaControl) {
    HRESULT hr = g_.m_pMediaControl->GetState(100, &state);
    if (FAILED(hr)) LogMessage(0, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: GetState fail 0x%X", static_cast<unsigned>(hr));
  }
  // Pins cannot be unlinked while the filters are active, so the graph has to stop first. The
  // earlier state stays in `state` for the decision at the end.
  if (state != State_Stopped) {
    HRESULT hr = g_.Stop();
    if (FAILED(hr)) LogMessage(0, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: Stop Graph fail 0x%X", static_cast<unsigned>(hr));
  }
  struct SenderInput {
    const GUID* major;
    const char* kind;
    // Both ends are kept across the swap, because after the disconnect a pin can no longer tell
    // whom it was linked to.
    ComPtr<IPin> pin, peer;
  } inputs[] = {{&MEDIATYPE_Video, "video", {}, {}}, {&MEDIATYPE_Audio, "audio", {}, {}}};
  for (SenderInput& input : inputs) {
    HRESULT hr = CBaseGraph::GetPinByMediaType(sender.Get(), PINDIR_INPUT, input.major, nullptr, FALSE, &input.pin);
    if (FAILED(hr)) {
      LogMessage(0, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: Find Sender input pin fail 0x%X", static_cast<unsigned>(hr));
      status = hr;
      // The peer stays empty on this path, and that is what makes the relink loop pass over this
      // input.
      continue;
    }
    hr = input.pin->ConnectedTo(&input.peer);
    // VFW_E_NOT_CONNECTED is itself a failure code, so it must be tested before FAILED. A sender
    // fed with video only is a normal case and leaves the status untouched.
    if (hr == VFW_E_NOT_CONNECTED) {
      LogMessage(1, "[CDTVBuildGraph][SetNetAsfProfile][DEBUG]: Sender %s input pin is not connected 0x%X", input.kind,
                 static_cast<unsigned>(hr));
      input.peer.Reset();
      continue;
    }
    if (FAILED(hr)) {
      LogMessage(0, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: find sender %s connected source pin fail 0x%X",
                 input.kind, static_cast<unsigned>(hr));
      status = hr;
      input.peer.Reset();
      continue;
    }
    // IFilterGraph::Disconnect breaks one end only, so a link needs two calls, one for the
    // source's output and one for the sender's input.
    if (FAILED(hr = graph->Disconnect(input.peer.Get()))) {
      LogMessage(0, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: disconnect sender %s connected source pin fail 0x%X",
                 input.kind, static_cast<unsigned>(hr));
      status = hr;
    }
    if (FAILED(hr = graph->Disconnect(input.pin.Get()))) {
      LogMessage(0, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: find sender %s input pin fail 0x%X", input.kind,
                 static_cast<unsigned>(hr));
      status = hr;
    }
  }
  HRESULT hr = OnSender<IAmsStream>(g_.m_ZelkFilters, [&](IAmsStream* b) {
    // The interface pointer travels as an integer. The cast adds no reference, so the caller's
    // profile has to live at least until this call returns.
    return b->SetValue13(reinterpret_cast<LONG_PTR>(profile));
  });
  if (FAILED(hr)) {
    LogMessage(0, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: reset asf profile fail 0x%X", static_cast<unsigned>(hr));
    status = hr;
  }
  for (SenderInput& input : inputs) {
    if (!input.peer) continue;
    // ConnectDirect puts no filter in between, so the old pair is linked as it was or the step
    // fails; the null type leaves the media type to the two pins.
    if (FAILED(hr = graph->ConnectDirect(input.peer.Get(), input.pin.Get(), nullptr))) {
      LogMessage(0, "[CDTVBuildGraph][SetNetAsfProfile][ERROR]: reconnect sender %s pin fail 0x%X", input.kind,
                 static_cast<unsigned>(hr));
      status = hr;
    }
  }
  // Only a running graph runs again.
  if (state == State_Running) g_.Run();
  // S_OK only when no recorded step failed; otherwise the code of the last failure, as later ones
  // overwrite earlier ones.
  return status;
}

// ---- accepted formats ----

namespace {

// The limits in the order the getters return them: m1 and m2 are the lowest and highest value of a
// range, the other ten are bit masks.
struct NetCaps {
  LONG m[12];
};

NetCaps Caps(LONG type, bool video) {
  NetCaps caps = video ? NetCaps{{7, 1000, 2000, 15, 0, 0x4000, 4, 16352, 0x7C00, 7, 7, 15}}
                       : NetCaps{{118, 2000, 8000, 15, 0, 0x4000, 4, 16352, 0x7C00, 7, 7, 15}};
  // The zero in the tables is only a placeholder for this mask. Type 1 gets 31 and every other
  // type 7, so the value 8 fits type 1 (8 & 31 is 8) but no other type (8 & 7 is 0).
  caps.m[4] = type == 1 ? 31 : 7;
  return caps;
}

void WriteCaps(const NetCaps& caps, LONG* const (&outs)[12]) {
  // A null output is skipped, so a caller may ask for just some of the values.
  for (int i = 0; i < 12; ++i)
    if (outs[i]) *outs[i] = caps.m[i];
}

// Each value in its mask (or range); x7 against m7 or m8 by bit 0 or 1 of x6.
bool Fits(const NetCaps& c, const LONG (&x)[11]) {
  // A mask test passes when one bit is shared, not when all bits are allowed: against 7, the value
  // 9 passes, while 8 and 0 fail. As the range takes up two limits, x2 to x5 are held against m3
  // to m6.
  if (!(x[0] & c.m[0]) || x[1] < c.m[1] || x[1] > c.m[2] || !(x[2] & c.m[3]) || !(x[3] & c.m[4]) ||
      !(x[4] & c.m[5]) || !(x[5] & c.m[6]))
    return false;
  // Bit 0 wins when both bits are set. An x7 of 0x4000 fails with x6 at 1 or 3, since it shares no
  // bit with 16352, but passes with x6 at 2 against 0x7C00.
  if (x[6] & 1) {
    if (!(x[7] & c.m[7])) return false;
  } else if (x[6] & 2) {
    if (!(x[7] & c.m[8])) return false;
  } else {
    return false;
  }
  return (x[8] & c.m[9]) && (x[9] & c.m[10]) && (x[10] & c.m[11]);
}

}  // namespace

using NF = CDTVBuildGraph::NetFormatFace;

HRESULT NF::get_NetCardSupportFormat(LONG type, LONG* version) {
  if (!version) return E_POINTER;
  // On this path the caller's version is left as it was; types 1 and 2 get 0.
  if (type != 1 && type != 2) return E_NOTIMPL;
  *version = 0;
  return S_OK;
}

#define DTV_NET_CAPS(Slot, video)                                                                        \
  HRESULT NF::Slot(LONG type, LONG* m0, LONG* m1, LONG* m2, LONG* m3, LONG* m4, LONG* m5, LONG* m6, LONG* m7, \
                   LONG* m8, LONG* m9, LONG* m10, LONG* m11) {                                           \
    WriteCaps(Caps(type, video), {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11});                    \
    return S_OK;                                                                                         \
  }
// MPEG1 takes the table with the range 1000 to 2000, MPEG2 the one with 2000 to 8000. The two
// checks below use the same tables, so what the getters report is what is tested. None of the four
// refuses an unknown type; it gets the limits of a type other than 1.
DTV_NET_CAPS(get_NetMPEG1SupportFormat, true)
DTV_NET_CAPS(get_NetMPEG2SupportFormat, false)
#undef DTV_NET_CAPS

#define DTV_NET_CHECK(Slot, video)                                                                       \
  HRESULT NF::Slot(LONG type, LONG x0, LONG x1, LONG x2, LONG x3, LONG x4, LONG x5, LONG x6, LONG x7, LONG x8, \
                   LONG x9, LONG x10) {                                                                  \
    return Fits(Caps(type, video), {x0, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10}) ? S_OK : E_FAIL;      \
  }
DTV_NET_CHECK(IsNetMPEG1SupportFormat, true)
DTV_NET_CHECK(IsNetMPEG2SupportFormat, false)
#undef DTV_NET_CHECK
