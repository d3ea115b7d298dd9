// Network streaming: the two net modes (transport and format checked, one builder per format),
// the MPEG capabilities and size fitting, the network sender with its call order, and
// INetStreamCtrl, the relay to the sender's RTSP and Windows Media interfaces.
#include <cstdio>
#include <cstring>

#include "graph/analog/atv_net.h"
#include "graph/analog/atv_timeshift.h"
#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "graph/core/video_device.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/record/wm_interfaces.h"

namespace {

// The capture sizes of the capability masks, bit by bit: 525 lines, then 625 lines.
constexpr SIZE kNetSizes[2][7] = {
    {{160, 120}, {320, 240}, {352, 240}, {352, 480}, {480, 480}, {640, 480}, {720, 480}},
    {{176, 144}, {384, 288}, {352, 288}, {352, 576}, {480, 576}, {704, 576}, {720, 576}},
};

// The twelve capability values of the MPEG-1 and MPEG-2 slots.
struct NetCapability {
  // In the order of v1 to v12 of the getters. Index 0 is a mask over the columns of kNetSizes, 1
  // and 2 are the lower and upper limit of one value, and 3 to 11 are masks. The two limits for
  // one value are why twelve capabilities are checked against eleven inputs.
  LONG values[12];
};
// The slot decides the size mask and the limits; the standard changes only the fifth value. Size
// mask 0x07 has bits 0 to 2, which for 525 lines are 160x120, 320x240 and 352x240. Mask 0x76 has
// bits 1, 2, 4, 5 and 6, so 352x480 at bit 3 is in neither.
NetCapability Capabilities(bool mpeg2, LONG standard) {
  NetCapability c{{mpeg2 ? 0x76 : 0x07, mpeg2 ? 2000 : 1000, mpeg2 ? 8000 : 2000, 0x0F, standard == 1 ? 0x1F : 0x07,
                   0x4000, 0x04, 0x3FE0, 0x7C00, 0x07, 0x07, 0x0F}};
  return c;
}

// Null outputs are skipped, which lets GetNetMpegAdaptableVideoBuf ask for the size mask alone.
void WriteCapabilities(const NetCapability& c, LONG* const (&out)[12]) {
  for (int i = 0; i < 12; ++i)
    if (out[i]) *out[i] = c.values[i];
}

// Tests one proposed setting against the capabilities and stops at the first mismatch. A mask test
// passes as soon as one bit is shared; further bits in the input that the mask lacks do not make
// it fail.
HRESULT CheckCapabilities(const NetCapability& c, const LONG (&v)[11]) {
  if (!(v[0] & c.values[0])) return E_FAIL;
  // Both limits are allowed: for MPEG-1, 1000 and 2000 pass while 999 and 2001 fail.
  if (v[1] < c.values[1] || v[1] > c.values[2]) return E_FAIL;
  // From here the capability index runs one ahead of the input index, because the limits used up
  // two entries for v[1]: v[2] is tested against values[3], v[5] against values[6].
  for (int i = 2; i <= 5; ++i)
    if (!(v[i] & c.values[i + 1])) return E_FAIL;
  // v[6] chooses the mask for v[7], and bit 0 wins if both bits are set. With v[7] = 0x4000, v[6]
  // = 2 passes, since 0x7C00 contains that bit, while v[6] = 1 fails against 0x3FE0.
  if (v[6] & 1) {
    if (!(v[7] & c.values[7])) return E_FAIL;
  } else if (v[6] & 2) {
    if (!(v[7] & c.values[8])) return E_FAIL;
  } else {
    return E_FAIL;
  }
  for (int i = 8; i <= 10; ++i)
    if (!(v[i] & c.values[i + 1])) return E_FAIL;
  return S_OK;
}

// Runs call on one interface of the sender and returns its result. A missing sender gives
// E_POINTER and a sender without the interface gives E_FAIL, so callers can tell the two apart.
// The interface is released when the call returns, so call must not keep the bare pointer.
template <class I, class Call>
HRESULT OnSender(IBaseFilter* sender, REFIID iid, Call call) {
  if (!sender) return E_POINTER;
  ComPtr<I> face;
  if (FAILED(sender->QueryInterface(iid, reinterpret_cast<void**>(&face))) || !face) return E_FAIL;
  return call(face.Get());
}

}  // namespace

// ---- checks shared by both modes ----

bool NetTransportFormatAccepted(LONG transport, LONG format, bool* logRefusal) {
  *logRefusal = true;
  switch (transport) {
    case 1: return (format >= 0 && format <= 4) || format == 7;
    // Refuses only format 6, so numbers beyond the known formats also pass here. NetMode's switch
    // then ends them with E_FAIL.
    case 2: return format != 6;
    case 3: return format == 8 || format == 10;
    // An unknown transport is refused without a log line; a known transport with an unsuitable
    // format is refused with one.
    default: *logRefusal = false; return false;
  }
}

// 0xFFFFFFFF is the answer when no split size is given and for formats 0 and 2 regardless of the
// size. The cast comes before the multiplication because the product can exceed 32 bits: 4194304 *
// 1024 is 4294967296, which would wrap to 0.
ULONGLONG NetSplitValue(ULONG splitSize, LONG format) {
  if (splitSize == 0 || format == 0 || format == 2) return 0xFFFFFFFFull;
  return static_cast<ULONGLONG>(splitSize) * 1024;
}

// Starts from the template row of the format and overwrites it with the caller's choices and the
// values that depend on the TV standard. The check at the top also keeps params.format a valid row
// index; when it refuses, v is not written.
HRESULT NetMpegValues(const NetStreamParams& params, BOOL ntsc, LONG (&v)[21]) {
  if ((params.transport != 1 && params.transport != 2) || params.format < 0 || params.format > 4)
    return E_NOTIMPL;
  static constexpr LONG kTemplates[5][21] = {
      {320, 240, 3, 1, 2, 1, 2000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 1, 0, 0, 1, 2000},
      {640, 480, 3, 1, 2, 0, 4000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 2, 0, 0, 1, 8000},
      {352, 240, 3, 1, 2, 1, 1152, 1, 15, 3, 2, 44100, 11, 1, 2, 2324, 3, 1, 0, 1, 1152},
      {480, 480, 3, 1, 2, 0, 2200, 1, 15, 3, 2, 44100, 11, 1, 2, 2324, 2, 1, 0, 1, 2200},
      {720, 480, 3, 1, 2, 0, 6000, 1, 15, 3, 2, 48000, 11, 1, 2, 2048, 4, 1, 0, 1, 8000},
  };
  LONG u[13];
  // Here formatParams is read as thirteen LONGs. ConnectAmsSender reads the same bytes as a GUID
  // or a pointer for the Windows Media formats, so the layout depends on params.format.
  std::memcpy(u, params.formatParams, sizeof u);
  std::memcpy(v, kTemplates[params.format], sizeof v);
  const LONG full = ntsc ? 480 : 576, half = ntsc ? 240 : 288;
  LONG w = u[0], h = u[1];
  // Maps a size of either standard to its counterpart in the current one: 320x240 with ntsc 0
  // becomes 384x288. Width 352 exists in two heights, so the requested height decides: 480 or more
  // gives the full one. Other widths pass unchanged.
  switch (w) {
    case 160: case 176: w = ntsc ? 160 : 176, h = ntsc ? 120 : 144; break;
    case 320: case 384: w = ntsc ? 320 : 384, h = half; break;
    case 352: h = h >= 480 ? full : half; break;
    case 480: case 720: h = full; break;
    case 640: case 704: w = ntsc ? 640 : 704, h = full; break;
    default: break;
  }
  static constexpr LONG kAudioRates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
  // The code is the position in the list counted from 1: 128 is the eighth entry and gives 8. A
  // rate that is not listed keeps 11, the code of 224.
  LONG audioCode = 11;
  for (LONG i = 0; i < 18; ++i)
    if (kAudioRates[i] == u[11]) audioCode = i + 1;
  v[2] = ntsc ? 3 : 2;
  v[4] = ntsc ? 2 : 1;
  // Formats 0 and 1 take their size and most other values from the caller. Formats 2, 3 and 4 keep
  // the width of the template and only adjust the height to the standard.
  if (params.format == 0 || params.format == 1) {
    v[0] = w, v[1] = h, v[3] = u[7], v[6] = u[4], v[11] = u[10], v[12] = audioCode, v[13] = u[12] + 1;
    v[8] = u[8], v[9] = u[9];
    if (params.format == 0) {
      // Held between 1000 and 2000: a request of 2500 gives v[6] = 2000, and 500 gives 1000. v[20]
      // stays at 2000 either way.
      v[6] = v[6] < 1000 ? 1000 : v[6] > 2000 ? 2000 : v[6];
      v[20] = 2000;
    } else {
      // Format 1 applies no limits to the caller's value, and v[20] follows it.
      v[20] = v[6];
    }
  } else if (params.format == 2) {
    v[1] = half;
  } else if (params.format == 3) {
    v[1] = full;
  } else {
    v[1] = full;
    // Held between 2000 and 8000: 1500 becomes 2000 and 9000 becomes 8000.
    v[6] = u[4] < 2000 ? 2000 : u[4] > 8000 ? 8000 : u[4];
    v[12] = audioCode;
    v[20] = 8000;
  }
  // The sense is inverted: zero in u[6] gives 1, anything else gives 0. This replaces the template
  // value for all five formats.
  v[19] = u[6] == 0 ? 1 : 0;
  return S_OK;
}

// ---- the modes ----

namespace {

// The common body of NetPreviewModeW and NetRecordModeW. A refused transport or format returns
// before anything is stored, so the object keeps its earlier state. After that point any failure,
// including a format without a builder, goes through CloseVideo.
HRESULT NetMode(CATVCtrl& object, bool record, LONG device, LONG source, LONG ntsc, LONG directSound,
                ULONG splitSize, const NetStreamParams& params) {
  bool log = false;
  if (!NetTransportFormatAccepted(params.transport, params.format, &log)) {
    if (log) LogMessage(0, "[ATV][NetPreviewdModeW][ERROR]: stream format is not support.");
    return E_NOTIMPL;
  }
  object.m_nInputSource = source;
  object.m_bNTSC = ntsc;
  object.m_bDirectSound = directSound;
  const BOOL fm = source == kInputSourceFmRadio;
  const ULONG split = record ? splitSize : 0;
  HRESULT hr;
  switch (params.format) {
    case 0: case 1: case 2: case 3: case 4:
      hr = object.NetStreamZelkMPEG(device, fm, ntsc, directSound, record, split, params);
      break;
    case 7:
      hr = object.NetStreamPCM(device, fm, ntsc, directSound, record, split, params);
      break;
    case 8: case 10:
      hr = object.NetStreamWMF(device, fm, ntsc, directSound, record, split, params);
      break;
    case 5:  // AVI streams without a record file
      hr = record ? E_NOTIMPL : object.NetStreamAVI(device, ntsc, directSound, FALSE, split, params);
      break;
    // Formats 5 and 9 get this far only with transport 2, since the other transports refuse them
    // in the first check.
    case 9:
      hr = E_NOTIMPL;
      break;
    default:
      hr = E_FAIL;
      break;
  }
  if (FAILED(hr)) {
    object.CloseVideo();
    return hr;
  }
  // The mode is set only after the builder succeeded, so a failed start never leaves the object
  // marked as streaming.
  object.m_nGraphMode = kAnalogModeNetStream;
  object.RebuildFilterNames(record ? "NetRecordModeW" : "NetPreviewModeW",
                            record ? "ATV_RecordNetStream.grf" : "ATV_NetStream.grf");
  return hr;
}

}  // namespace

HRESULT CATVCtrl::NetPreviewModeW(LONG audioDevice, LONG source, LONG ntsc, LONG directSound, NetStreamParams params) {
  return NetMode(*this, false, audioDevice, source, ntsc, directSound, 0, params);
}

HRESULT CATVCtrl::NetRecordModeW(LONG audioDevice, LONG source, LONG ntsc, LONG directSound, ULONG splitSize,
                                 NetStreamParams params) {
  return NetMode(*this, true, audioDevice, source, ntsc, directSound, splitSize, params);
}

// ---- INetStreamingSupportFormat ----

HRESULT CATVCtrl::get_NetCardSupportFormat(LONG standard, LONG* value) {
  if (!value) return E_POINTER;
  // Standards 1 and 2 answer 0. For any other standard the output is left unwritten.
  if (standard != 1 && standard != 2) return E_NOTIMPL;
  *value = 0;
  return S_OK;
}

// Every standard is accepted and the result is S_OK; a caller may pass null for values it does not
// need.
HRESULT CATVCtrl::get_NetMPEG1SupportFormat(LONG standard, LONG* v1, LONG* v2, LONG* v3, LONG* v4, LONG* v5,
                                            LONG* v6, LONG* v7, LONG* v8, LONG* v9, LONG* v10, LONG* v11, LONG* v12) {
  WriteCapabilities(Capabilities(false, standard), {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12});
  return S_OK;
}

HRESULT CATVCtrl::get_NetMPEG2SupportFormat(LONG standard, LONG* v1, LONG* v2, LONG* v3, LONG* v4, LONG* v5,
                                            LONG* v6, LONG* v7, LONG* v8, LONG* v9, LONG* v10, LONG* v11, LONG* v12) {
  WriteCapabilities(Capabilities(true, standard), {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12});
  return S_OK;
}

// Takes eleven values where the getter gives twelve: v2 here is one number that must lie between
// the getter's v2 and v3.
HRESULT CATVCtrl::IsNetMPEG1SupportFormat(LONG standard, LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6,
                                          LONG v7, LONG v8, LONG v9, LONG v10, LONG v11) {
  return CheckCapabilities(Capabilities(false, standard), {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11});
}

HRESULT CATVCtrl::IsNetMPEG2SupportFormat(LONG standard, LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6,
                                          LONG v7, LONG v8, LONG v9, LONG v10, LONG v11) {
  return CheckCapabilities(Capabilities(true, standard), {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11});
}

// Keeps the given size if it can be encoded and sets scaler to 0; otherwise replaces it with the
// largest supported size and sets scaler to 1. For NTSC, 640x480 stays as it is, while 352x480
// becomes 720x480.
HRESULT CATVCtrl::GetNetMpegAdaptableVideoBuf(BOOL ntsc, LONG* width, LONG* height, BYTE* scaler) {
  if (!width || !height || !scaler) return E_POINTER;
  const LONG standard = ntsc ? 1 : 2;
  LONG mask1 = 0, mask2 = 0;
  HRESULT hr = get_NetMPEG1SupportFormat(standard, &mask1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][GetNetMpegAdaptableVideoBuf][ERROR]: get_NetMPEG1SupportFormat fail, 0x%X", hr);
    return hr;
  }
  hr = get_NetMPEG2SupportFormat(standard, &mask2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][GetNetMpegAdaptableVideoBuf][ERROR]: get_NetMPEG2SupportFormat fail, 0x%X", hr);
    return hr;
  }
  // The two masks join to 0x07 | 0x76 = 0x77, every size except bit 3.
  const LONG mask = mask1 | mask2;
  const auto& sizes = kNetSizes[ntsc ? 0 : 1];
  for (int bit = 0; bit < 7; ++bit) {
    if (sizes[bit].cx == *width && sizes[bit].cy == *height && (mask & (1 << bit))) {
      *scaler = 0;
      return S_OK;
    }
  }
  // Walks down from bit 6, so the first hit is the last size in the table that is allowed. With
  // the present masks that is bit 6, 720x480 or 720x576; E_FAIL below would need an empty mask.
  for (int bit = 6; bit >= 0; --bit) {
    if (mask & (1 << bit)) {
      *scaler = 1;
      *width = sizes[bit].cx;
      *height = sizes[bit].cy;
      return S_OK;
    }
  }
  return E_FAIL;
}

// ---- the network sender ----

HRESULT CATVCtrl::ConnectAmsSender(IPin* video, IPin* audio, IPin* muxed, const NetStreamParams& params) {
  // Creates the sender, sets it up for the transport, adds it to the graph and connects the pins
  // it was given. All settings are made before the filter joins the graph, and a failed setting
  // ends the method before any pin is connected.
  HRESULT hr = m_ZelkFilters.CreateAmsSender();
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> sender = m_ZelkFilters.GetAmsSender();
  const LONG* s = params.senderParams;  // s[0] is sender value 1
  GUID profileId{};
  // Both readings of formatParams are made up front, but only one is used: the GUID for format 8,
  // the pointer for format 10. The copy into four LONGs matches the arguments of SetValues14.
  std::memcpy(&profileId, params.formatParams, sizeof profileId);
  LONG_PTR profileObject = 0;  // an IWMProfile pointer of the calling process
  std::memcpy(&profileObject, params.formatParams, sizeof profileObject);
  LONG g[4];
  std::memcpy(g, &profileId, sizeof g);
  const char* failure = nullptr;
  auto transport = [&](auto call) { return OnSender<IAmsTransport>(sender.Get(), IID_IAmsTransport, call); };
  auto stream = [&](auto call) { return OnSender<IAmsStream>(sender.Get(), IID_IAmsStream, call); };
  auto rtsp = [&](auto call) { return OnSender<IAmsRtspControl>(sender.Get(), IID_IAmsRtspControl, call); };
  // The profile by GUID (format 8) or by object (format 10; none given is E_POINTER).
  auto profile = [&]() -> HRESULT {
    if (params.format == 8) return stream([&](IAmsStream* w) { return w->SetValues14(g[0], g[1], g[2], g[3]); });
    if (!profileObject) return E_POINTER;
    return stream([&](IAmsStream* w) { return w->SetValue13(profileObject); });
  };
  const bool windowsMedia = params.format == 8 || params.format == 10;
  hr = S_OK;
  // Keeps the first failure: once hr has failed, later results no longer replace it. The returned
  // bool stops the && chains, so no further setting is sent after one has failed.
  auto step = [&](HRESULT result) {
    if (SUCCEEDED(hr)) hr = result;
    return SUCCEEDED(hr);
  };
  // The number given to SelectTransport is not params.transport: RTSP is 1 here and 2 there, plain
  // HTTP is 2 here and 3 there, and the Windows Media formats use 1 under both of their
  // transports. The failure text is set before each group, so the log names the group that failed.
  if (params.transport == 1) {
    failure = "[CATVBaseGraph][ConnectAmsSender] set AmsSender filter RTSP param fail. 0x%X";
    step(transport([](IAmsTransport* t) { return t->SelectTransport(2); })) &&
        step(rtsp([&](IAmsRtspControl* r) { return r->SetValues3(s[0], s[1], s[2], s[3]); }));
    if (SUCCEEDED(hr)) {
      failure = "[CATVBaseGraph][ConnectAmsSender] set AmsSender filter RTSP SSRC fail. 0x%X";
      step(rtsp([&](IAmsRtspControl* r) { return r->SetValue14(s[4]); })) &&
          step(rtsp([&](IAmsRtspControl* r) { return r->SetValue16(s[5]); }));
    }
    if (SUCCEEDED(hr)) {
      failure = "[CATVBaseGraph][ConnectAmsSender] set AmsSender filter RTSP Client AP Desc fail. 0x%X";
      // The arguments go in the reverse of their order in senderParams, as they do for SetPair
      // below.
      step(rtsp([&](IAmsRtspControl* r) { return r->SetValues18(s[7], s[6]); }));
    }
  } else if (params.transport == 2 && windowsMedia) {
    failure = "[CATVBaseGraph][ConnectAmsSender] set AmsSender filter mode fail. 0x%X";
    step(transport([](IAmsTransport* t) { return t->SelectTransport(1); })) &&
        step(transport([&](IAmsTransport* t) { return t->SetPair(s[1], s[0]); })) &&
        step(stream([](IAmsStream* w) { return w->Switch(0); })) &&
        step(stream([](IAmsStream* w) { return w->SetValue9(0); })) && step(profile());
  } else if (params.transport == 2) {
    failure = "[CATVBaseGraph][ConnectAmsSender] set AmsSender filter HTTP param fail. 0x%X";
    step(transport([](IAmsTransport* t) { return t->SelectTransport(3); })) &&
        step(transport([&](IAmsTransport* t) { return t->SetPair(s[1], s[0]); }));
  } else if (params.transport == 3 && windowsMedia) {
    failure = "[CATVBaseGraph][ConnectAmsSender] set AmsSender filter mode fail. 0x%X";
    step(transport([](IAmsTransport* t) { return t->SelectTransport(1); })) &&
        step(stream([](IAmsStream* w) { return w->Switch(1); })) &&
        step(stream([&](IAmsStream* w) { return w->SetValue5(s[0]); })) &&
        step(stream([&](IAmsStream* w) { return w->SetValue7(s[1]); })) && step(profile());
  } else {
    // Left for combinations such as transport 3 with an MPEG format, which NetMode already refuses
    // before any builder runs.
    return E_NOTIMPL;
  }
  if (FAILED(hr)) {
    LogMessage(0, failure, hr);
    return hr;  // the sender is made but not in the graph
  }
  hr = m_pGraphBuilder->AddFilter(sender.Get(), CCorvexaFilters::GetAmsSenderName());
  if (FAILED(hr)) return hr;
  // A null pin means that stream is not used. Video and muxed share input 0, so a caller gives one
  // or the other; audio goes to input 1.
  const struct {
    IPin* pin;
    int input;
  } inputs[] = {{video, 0}, {audio, 1}, {muxed, 0}};
  for (const auto& in : inputs) {
    if (!in.pin) continue;
    ComPtr<IPin> input;
    HRESULT found = GetPin(sender.Get(), PINDIR_INPUT, in.input, &input);
    if (FAILED(found) || !input) continue;
    hr = m_pGraphBuilder->ConnectDirect(in.pin, input.Get(), nullptr);
    // Anything but S_OK counts as failure, and a success code other than S_OK is reported as
    // E_FAIL. The sender is taken out of the graph and released, so none is held after a failed
    // connection.
    if (hr != S_OK) {
      m_pGraphBuilder->RemoveFilter(sender.Get());
      m_ZelkFilters.ReleaseAmsSender();
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  return hr;
}

// ---- INetStreamCtrl ----

namespace {

// Builds the fixed-size record for the sender. A null name counts as empty, and zeroing the entry
// first supplies the terminator, because the copy takes only the characters of the name.
HRESULT MakeRtspEntry(LPCWSTR name, LONG value1, LONG value2, RtspEntry* entry) {
  *entry = RtspEntry{};
  const std::u16string text = name ? name : u"";
  if (text.size() > 19) return E_INVALIDARG;  // the field holds 19 characters and a terminator
  std::memcpy(entry->name, text.data(), text.size() * sizeof(WCHAR));
  entry->value1 = value1;
  entry->value2 = value2;
  return S_OK;
}

}  // namespace

// Declares a local and returns, so it has to be the last statement of a method and can appear once
// in it. The IID name is pasted together from the interface name, so both must follow the IID_
// pattern.
#define ATV_SENDER(Interface, call)                                                     \
  ComPtr<IBaseFilter> sender = m_ZelkFilters.GetAmsSender();                           \
  if (!sender) return E_POINTER;                                                        \
  return OnSender<Interface>(sender.Get(), IID_##Interface, [&](Interface* i) { return i->call; });

// The name is checked only when a sender exists. Without one the method answers E_POINTER even for
// a name that is too long, the same answer as the other relays give.
#define ATV_SENDER_ENTRY(slot, method)                                                  \
  HRESULT CATVCtrl::slot(LPCWSTR name, LONG value1, LONG value2) {                      \
    RtspEntry entry;                                                                    \
    if (m_ZelkFilters.HasAmsSender() && FAILED(MakeRtspEntry(name, value1, value2, &entry))) \
      return E_INVALIDARG;                                                              \
    ATV_SENDER(IAmsRtspControl, method(entry))                                          \
  }
// The slots go to PutEntry4, 5, 8 and 9 in this order; the numbers in the slot names are not those
// of the sender's methods.
ATV_SENDER_ENTRY(PutRtspEntry1A, PutEntry4)
ATV_SENDER_ENTRY(PutRtspEntry1B, PutEntry5)
ATV_SENDER_ENTRY(PutRtspEntry2A, PutEntry8)
ATV_SENDER_ENTRY(PutRtspEntry2B, PutEntry9)
#undef ATV_SENDER_ENTRY

HRESULT CATVCtrl::PutRtspValuesA(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7) {
  ATV_SENDER(IAmsRtspControl, SetValues12(v1, v2, v3, v4, v5, v6, v7))
}
HRESULT CATVCtrl::PutRtspValuesB(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7) {
  ATV_SENDER(IAmsRtspControl, SetValues13(v1, v2, v3, v4, v5, v6, v7))
}
HRESULT CATVCtrl::PassRtspValue2(LONG value) { ATV_SENDER(IAmsRtspControl, SetValue10(value)) }
HRESULT CATVCtrl::PassRtspValue1(LONG value) { ATV_SENDER(IAmsRtspControl, SetValue6(value)) }
HRESULT CATVCtrl::PassNetClientValue(LONG value) { ATV_SENDER(IAmsStream, SetValue15(value)) }

// The sender fills a local copy, which reaches the caller only on S_OK. On failure info keeps its
// old content, and a null info is allowed. GetRtspEntry1 works the same way with GetEntry7.
HRESULT CATVCtrl::GetRtspEntry2(LONG index, RtspEntryInfo* info) {
  RtspEntryInfo read{};
  ComPtr<IBaseFilter> sender = m_ZelkFilters.GetAmsSender();
  if (!sender) return E_POINTER;
  HRESULT hr = OnSender<IAmsRtspControl>(sender.Get(), IID_IAmsRtspControl,
                                         [&](IAmsRtspControl* r) { return r->GetEntry11(index, &read); });
  if (hr == S_OK && info) *info = read;
  return hr;
}

HRESULT CATVCtrl::GetRtspEntry1(LONG index, RtspEntryInfo* info) {
  RtspEntryInfo read{};
  ComPtr<IBaseFilter> sender = m_ZelkFilters.GetAmsSender();
  if (!sender) return E_POINTER;
  HRESULT hr = OnSender<IAmsRtspControl>(sender.Get(), IID_IAmsRtspControl,
                                         [&](IAmsRtspControl* r) { return r->GetEntry7(index, &read); });
  if (hr == S_OK && info) *info = read;
  return hr;
}

// The address is written only on S_OK and may be null; value goes straight to the sender's
// GetClient.
HRESULT CATVCtrl::GetNetClientAddress(LONG index, WCHAR* address, LONG* value) {
  ComPtr<IBaseFilter> sender = m_ZelkFilters.GetAmsSender();
  if (!sender) return E_POINTER;
  DWORD ip = 0;
  HRESULT hr = OnSender<IAmsStream>(sender.Get(), IID_IAmsStream,
                                    [&](IAmsStream* w) { return w->GetClient(index, &ip, value); });
  if (hr == S_OK && address) {
    // At most 16 characters with the terminator, the room the caller was told to give.
    char text[16];
    // The highest byte is printed first. The longest result is four groups of three digits with
    // three dots, 15 characters, so the terminator just fits in 16.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    size_t i = 0;
    for (; text[i]; ++i) address[i] = static_cast<WCHAR>(text[i]);
    // The loop stops at the terminator without copying it, so it is written separately.
    address[i] = 0;
  }
  return hr;
}

#undef ATV_SENDER

// Loads the profile and passes it to SetNetAsfProfile. A failure in either loading step returns
// before the running graph is touched.
HRESULT CATVCtrl::SetNetAsfProfileById(GUID profileId) {
  ComPtr<IWMProfileManager> manager;
  HRESULT hr = WMCreateProfileManager(&manager);
  if (FAILED(hr)) {
    LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: WMCreateProfileManager fail 0x%X", hr);
    return hr;
  }
  ComPtr<IWMProfile> profile;
  hr = manager->LoadProfileByID(profileId, &profile);
  if (FAILED(hr)) {
    LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: LoadProfileByID fail 0x%X", hr);
    return hr;
  }
  return SetNetAsfProfile(profile.Get());
}

// Changes the profile of an existing sender: stop the graph if it runs, take both inputs off, set
// the profile, connect the same source pins again, run. It needs a sender that ConnectAmsSender
// has already made.
HRESULT CATVCtrl::SetNetAsfProfile(IWMProfile* profile) {
  ComPtr<IBaseFilter> sender = m_ZelkFilters.GetAmsSender();
  if (!profile || !sender || !m_pGraphBuilder || !m_pMediaControl) return E_POINTER;
  OAFilterState state = State_Stopped;
  // Waits at most 100 milliseconds for a state change in progress, unlike StopForSwitch, which
  // waits without limit.
  HRESULT hr = m_pMediaControl->GetState(100, &state);
  if (FAILED(hr)) {
    LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: GetState fail 0x%X", hr);
    return hr;
  }
  const bool running = state == State_Running;
  // A failed stop is logged and the work goes on; hr is overwritten later, so this code does not
  // reach the caller.
  if (running && FAILED(hr = Stop())) LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: Stop Graph fail 0x%X", hr);
  ComPtr<IPin> inputs[2], upstream[2];
  const char* kinds[2] = {"video", "audio"};
  for (int i = 0; i < 2; ++i) {
    if (FAILED(GetPin(sender.Get(), PINDIR_INPUT, i, &inputs[i])) || !inputs[i])
      LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: Find Sender input pin fail 0x%X", E_FAIL);
  }
  for (int i = 0; i < 2; ++i) {
    if (!inputs[i]) continue;
    // upstream remembers which source pin fed each input. It stays empty for an unconnected input,
    // and that is how the reconnect loop knows to skip it.
    hr = inputs[i]->ConnectedTo(&upstream[i]);
    if (hr == VFW_E_NOT_CONNECTED) {
      LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][DEBUG]: Sender %s input pin is not connected 0x%X", kinds[i], hr);
      continue;
    }
    if (FAILED(hr)) {
      LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: find sender %s connected source pin fail 0x%X", kinds[i], hr);
      continue;
    }
    hr = m_pGraphBuilder->Disconnect(upstream[i].Get());
    if (FAILED(hr))
      LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: disconnect sender %s connected source pin fail 0x%X",
                 kinds[i], hr);
    HRESULT input = m_pGraphBuilder->Disconnect(inputs[i].Get());
    if (FAILED(input)) LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: 0x%X", input);
  }
  ComPtr<IAmsStream> windowsMedia;
  HRESULT reset = S_OK;
  if (SUCCEEDED(sender->QueryInterface(IID_IAmsStream, reinterpret_cast<void**>(&windowsMedia))) && windowsMedia) {
    // The pointer travels as a LONG_PTR, the same call ConnectAmsSender makes for format 10.
    reset = windowsMedia->SetValue13(reinterpret_cast<LONG_PTR>(profile));
    if (FAILED(reset)) LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: reset asf profile fail 0x%X", reset);
  }
  // Whatever the profile change answered, the pins taken off go back: a sender left unconnected
  // would run the graph on with nothing to send.
  hr = reset;
  for (int i = 0; i < 2; ++i) {
    if (!upstream[i]) continue;
    ComPtr<IPin> input;
    // The input is looked up again instead of reusing inputs[i], so the connection goes to the pin
    // the sender offers after the profile change.
    if (FAILED(GetPin(sender.Get(), PINDIR_INPUT, i, &input)) || !input) break;
    HRESULT joined = m_pGraphBuilder->ConnectDirect(upstream[i].Get(), input.Get(), nullptr);
    if (FAILED(joined)) {
      LogMessage(0, "[CATVBaseGraph][SetNetAsfProfile][ERROR]: reconnect sender %s pin fail 0x%X", kinds[i], joined);
      // A failed profile change keeps its own code; a reconnect error is stored only while hr is
      // still a success.
      if (SUCCEEDED(hr)) hr = joined;
    } else if (SUCCEEDED(reset)) {
      hr = joined;
    }
  }
  // Runs again even if the profile change or a reconnect failed. The result of Run is not part of
  // the answer.
  if (running) Run();
  return hr;
}
