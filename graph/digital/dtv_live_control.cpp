/*
 * Answers the live-control calls for the main picture and its sound: still images, overscan
 * margins, colour, aspect ratio, hardware decoding, mute and channel. Methods that use the FORWARD
 * macro hand the call to the playback object when the graph has one, and work on the graph's own
 * filters otherwise. The colour methods choose their target in one fixed order, EVR, MPEG-2
 * decoder, Overlay Mixer, VMR, and speak to callers in hundredths for both the EVR and the VMR.
 * Margins and mode flags are kept in the graph.
 */
#include "graph/digital/dtv_live_control.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/digital/dtv_subprogram_chain.h"
#include "platform/dshow/core/mixer_interfaces.h"
#include "platform/dshow/core/vmr_interfaces.h"

namespace {

// A plain cast would cut towards zero. Here 2.5 gives floor(3.0) = 3 and -2.5 gives ceil(-3.0) =
// -3, so both signs behave alike.
LONG RoundHalfAway(double value) { return static_cast<LONG>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5)); }

// Value is the signed whole part and Fraction adds 65536ths upwards from it, also for negative
// numbers: -0.5 is stored as Value -1 and Fraction 32768.
double FixedToFloat(DXVA2_Fixed32 value) { return value.Value + value.Fraction / 65536.0; }

// DDCOLORCONTROL's field of a property (0 to 6), and the flag of each.
LONG* DDField(DDCOLORCONTROL& controls, LONG property) {
  LONG* fields[] = {&controls.lBrightness, &controls.lContrast, &controls.lHue, &controls.lSaturation,
                    &controls.lSharpness, &controls.lGamma, &controls.lColorEnable};
  // The array's order is the property numbering, and the same number is the bit position in
  // dwFlags. Changing the order would make values and flags disagree.
  return property >= 0 && property <= 6 ? fields[property] : nullptr;
}
DXVA2_Fixed32* EvrField(DXVA2_ProcAmpValues& values, LONG property) {
  DXVA2_Fixed32* fields[] = {&values.Brightness, &values.Contrast, &values.Hue, &values.Saturation};
  // The first four numbers mean the same as in DDField; the EVR has no field for 4 to 6, which
  // give null.
  return property >= 0 && property <= 3 ? fields[property] : nullptr;
}
float* VmrField(VMR9ProcAmpControl& values, LONG property) {
  float* fields[] = {&values.Brightness, &values.Contrast, &values.Hue, &values.Saturation};
  return property >= 0 && property <= 3 ? fields[property] : nullptr;
}

// The records the renderers read, sized and flagged for one property, the rest zero.
template <class Record>
Record RecordFor(LONG property) {
  Record record{};
  record.dwSize = sizeof(Record);
  // The VMR's range record names the property in dwProperty, the other records in dwFlags. Callers
  // make sure that property is in range first, since a shift by a negative count is undefined;
  // property 3 gives the bit 8.
  if constexpr (std::is_same_v<Record, VMR9ProcAmpControlRange>)
    record.dwProperty = 1u << property;
  else
    record.dwFlags = 1u << property;
  return record;
}

// The Overlay Mixer's fixed ranges (minimum, maximum, step, default) per property.
constexpr LONG kOverlayRanges[7][4] = {{-10000, 10000, 10, 750}, {0, 20000, 10, 10000}, {-180, 180, 1, 0},
                                       {0, 20000, 10, 10000},    {0, 10, 1, 5},         {1, 500, 1, 1},
                                       {0, 1, 1, 1}};

void LogRange(HRESULT hr, LONG minimum, LONG maximum, LONG step, LONG defaultValue, LONG flags) {
  LogMessage(1, "[DTVBuildGraph][GetColorControlRange][DEBUG]: hr = 0x%X", static_cast<unsigned>(hr));
  LogMessage(1, "[DTVBuildGraph][GetColorControlRange][DEBUG]: Range:%d - %d ", minimum, maximum);
  LogMessage(1, "[DTVBuildGraph][GetColorControlRange][DEBUG]: pSteppingDelta:%d ", step);
  LogMessage(1, "[DTVBuildGraph][GetColorControlRange][DEBUG]: pDefault:%d ", defaultValue);
  LogMessage(1, "[DTVBuildGraph][GetColorControlRange][DEBUG]: pCapsFlags:%d ", flags);
}

}  // namespace

// Turns the EVR's fixed-point range into whole hundredths. Limits are moved inwards when rounding
// would put them outside the real range, so that a limit reported to the caller is one the
// renderer accepts.
HundredthsRange EvrRangeInHundredths(const DXVA2_ValueRange& range) {
  HundredthsRange out{};
  const double step = FixedToFloat(range.StepSize) * 100;
  out.step = RoundHalfAway(step);
  // A step finer than half a hundredth rounds to 0, which would disable the inward moves below. A
  // step of 0.001 becomes 0.1 hundredths, rounds to 0 and is raised to 1.
  if (out.step == 0 && step > 0) out.step = 1;
  if (out.step == 0 && step < 0) out.step = -1;
  const double minimum = FixedToFloat(range.MinValue) * 100, maximum = FixedToFloat(range.MaxValue) * 100;
  out.minimum = RoundHalfAway(minimum);
  // With step 1, a minimum of 0.123 is 12.3, rounds to 12 and becomes 13; a maximum of 1.997 is
  // 199.7, rounds to 200 and becomes 199.
  if (minimum > out.minimum) out.minimum += out.step;
  out.maximum = RoundHalfAway(maximum);
  if (maximum < out.maximum) out.maximum -= out.step;
  // The inward moves can leave the minimum above the maximum, and std::clamp is undefined for
  // crossed limits, so they are sorted for this call. ColourRange refuses such a range afterwards.
  out.defaultValue = std::clamp(RoundHalfAway(FixedToFloat(range.DefaultValue) * 100), std::min(out.minimum, out.maximum),
                                std::max(out.minimum, out.maximum));
  return out;
}

DXVA2_Fixed32 HundredthsToFixed(LONG value) {
  // The value as the renderer's float, then 16.16 truncated towards zero (never rounded), so a
  // value read back is never above the one set.
  const float real = static_cast<float>(value) / 100.0f;
  // 150 becomes 1.5, then 98304, which splits into Value 1 and Fraction 32768. For -50 the number
  // is -32768: the shift keeps the sign and gives Value -1, and the low half gives Fraction 32768,
  // again -1 + 0.5.
  const LONG fixed = static_cast<LONG>(static_cast<double>(real) * 65536.0);
  DXVA2_Fixed32 out;
  out.Value = static_cast<SHORT>(fixed >> 16);
  out.Fraction = static_cast<USHORT>(fixed & 0xFFFF);
  return out;
}

// Rounding makes up for the truncation in HundredthsToFixed: 1 is stored as 655 of 65536, reads as
// about 0.9995 hundredths and comes back as 1.
LONG FixedToHundredths(DXVA2_Fixed32 value) { return RoundHalfAway(FixedToFloat(value) * 100); }

// Stores the flag without touching a decoder. A later SetDXVAMode overwrites it with bit 1 of its
// argument.
HRESULT CDTVBuildGraph::SetCLDXVAMode(BOOL on) {
  LogMessage(1, "[CDTVBuildGraph][SetCLDXVAMode][ENTRY]: %s", on ? "Enable" : "Disable");
  m_bCLDXVA = on;
  return S_OK;
}

HRESULT CDTVBuildGraph::SetSubNotifyWindow(HWND window, UINT message) {
  m_hSubNotifyWnd = window;
  m_uSubNotifyMsg = message;
  return S_OK;
}

// Identity and lifetime are the graph's: a reference taken on this interface keeps the whole graph
// object alive.
HRESULT CDtvLiveControl::QueryInterface(REFIID riid, void** ppv) { return m_graph.QueryInterface(riid, ppv); }
ULONG CDtvLiveControl::AddRef() { return m_graph.AddRef(); }
ULONG CDtvLiveControl::Release() { return m_graph.Release(); }

// True means the playback object exists and its answer is final, even if it lacks the interface:
// then face is null, result holds the error, and the macro returns that instead of falling back to
// the live filters. On success face carries a reference, which the macro releases after the call.
template <class I>
bool CDtvLiveControl::Forwarded(REFIID iid, HRESULT* result, I** face) {
  *face = nullptr;
  if (!m_graph.m_spTimeshiftPlayback) return false;
  *result = m_graph.m_spTimeshiftPlayback->QueryInterface(iid, reinterpret_cast<void**>(face));
  if (FAILED(*result)) *face = nullptr;
  return true;
}

// Forwards the slot to the playback object when there is one.
#define FORWARD(Interface, call)                                     \
  do {                                                               \
    Interface* face = nullptr;                                       \
    HRESULT forwarded = S_OK;                                        \
    if (Forwarded(IID_##Interface, &forwarded, &face)) {             \
      if (!face) return forwarded;                                   \
      forwarded = face->call;                                        \
      face->Release();                                               \
      return forwarded;                                              \
    }                                                                \
  } while (false)

// The Overlay Mixer's first input, once the graph runs (E_FAIL while it is stopped).
HRESULT CDtvLiveControl::OverlayPin(IPin** pin) {
  if (NotStopped() != S_OK) return E_FAIL;
  return CBaseGraph::GetPin(m_graph.m_MSFilters.GetOverlayMixer().Get(), PINDIR_INPUT, 0, pin);
}

// Waits without limit for a pending state change. Paused counts as not stopped; a missing media
// control or a failed query counts as stopped, so the overlay calls are refused.
HRESULT CDtvLiveControl::NotStopped() {
  OAFilterState state = State_Stopped;
  if (!m_graph.m_pMediaControl || FAILED(m_graph.m_pMediaControl->GetState(INFINITE, &state)) || state == State_Stopped)
    return E_FAIL;
  return S_OK;
}

HRESULT CDtvLiveControl::CanCaptureImage(LONG* canCapture) {
  // Forwarding comes before the pointer check, here and in the methods below, so the playback
  // object judges its own arguments.
  FORWARD(ILiveControl, CanCaptureImage(canCapture));
  if (!canCapture) return E_POINTER;
  // Looks at which filters exist, not at whether a picture has arrived, so a later capture can
  // still fail. A decoder counts just for its own kind of video, chosen by m_bH264Video.
  const CCorvexaFilters& z = m_graph.m_ZelkFilters;
  const CMSFilters& m = m_graph.m_MSFilters;
  *canCapture = !z.IsSnapshotNull() || (!z.IsVideoDecoderNull() && !m_graph.m_bH264Video) ||
                        (!z.IsH264DecoderNull() && m_graph.m_bH264Video) || !m.IsVMRNull() || !m.IsEVRNull()
                    ? 1
                    : 0;
  return S_OK;
}

// The first picture source that exists, in the order snapshot, MPEG-2 decoder, H.264 decoder
// (image block only), VMR, EVR.
HRESULT CDtvLiveControl::StillPicture(int slot, BYTE** image, const char* path, LPCWSTR widePath) {
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  const CMSFilters& m = m_graph.m_MSFilters;
  // The slot says which argument is filled in: 4 uses image, 5 the narrow path, and anything else
  // the wide path. The arguments that are not used arrive as null.
  if (!z.IsSnapshotNull())
    return slot == 4 ? z.GetSnapshotImage(image) : slot == 5 ? z.SaveSnapshotToFile(path) : z.SaveSnapshotToFileW(widePath);
  // For an image block of H.264 video this decoder is passed over, so that the H.264 decoder below
  // can answer. File saves take this decoder whenever it exists.
  if (!z.IsVideoDecoderNull() && (slot != 4 || !m_graph.m_bH264Video))
    return slot == 4   ? z.GetDecoderSnapshotImage(image, 2500)
           : slot == 5 ? z.SaveDecoderSnapshotToFileA(path, 2500)
                       : z.SaveDecoderSnapshotToFile(widePath, 2500);
  if (slot == 4 && m_graph.m_bH264Video && !z.IsH264DecoderNull()) return z.GetH264DecoderImage(image, 2500);
  if (!m.IsVMRNull())
    return slot == 4 ? m_graph.GetCurrentImage(image) : slot == 5 ? m_graph.SaveCurrentImageA(path) : m_graph.SaveCurrentImage(widePath);
  if (!m.IsEVRNull())
    return slot == 4   ? m_graph.GetCurrentImageEVR(image)
           : slot == 5 ? m_graph.SaveCurrentImageEVRA(path)
                       : m_graph.SaveCurrentImageEVR(widePath);
  return E_FAIL;
}

HRESULT CDtvLiveControl::CaptureImage(BYTE** image) {
  FORWARD(ILiveControl, CaptureImage(image));
  return StillPicture(4, image, nullptr, nullptr);
}

HRESULT CDtvLiveControl::CaptureImage2File(const char* path) {
  FORWARD(ILiveControl, CaptureImage2File(path));
  if (!path) return E_POINTER;
  return StillPicture(5, nullptr, path, nullptr);
}

HRESULT CDtvLiveControl::SaveSnapshotW(LPCWSTR path) {
  FORWARD(ILiveControl2, SaveSnapshotW(path));
  if (!path) return E_POINTER;
  return StillPicture(24, nullptr, nullptr, path);
}

// Margins in pixels of a 640 x 480 picture. Crops that meet or cross would leave an empty or
// inverted picture: refused, nothing stored.
HRESULT CDtvLiveControl::Overscan(UINT top, UINT left, UINT bottom, UINT right, bool uniform) {
  // The sums are made in 64 bits: in 32 bits a left of 0xFFFFFFFF plus a right of 1 would wrap to
  // 0 and pass. 320 and 320 add up to 640 and are refused, as no column would be left.
  if (static_cast<ULONGLONG>(left) + right >= 640 || static_cast<ULONGLONG>(top) + bottom >= 480) return E_INVALIDARG;
  HRESULT hr = E_FAIL;
  if (m_graph.m_pBasicVideo) {
    IBasicVideo* video = m_graph.m_pBasicVideo.Get();
    // Back to the whole picture first, so the size read next is the full one. Otherwise a second
    // call would crop what the first had already cropped.
    video->SetDefaultSourcePosition();
    LONG left0 = 0, top0 = 0, width = 0, height = 0;
    video->GetSourcePosition(&left0, &top0, &width, &height);
    // Margins are scaled from the 640 x 480 grid to the real picture: at a width of 1920 a left of
    // 16 cuts 48 pixels, at a height of 1080 a top of 12 cuts 27.
    const LONG dl = static_cast<LONG>(width / 640.0 * left), dr = static_cast<LONG>(width / 640.0 * right);
    const LONG dt = static_cast<LONG>(height / 480.0 * top), db = static_cast<LONG>(height / 480.0 * bottom);
    // Uniform margins are all equal, so a top of 0 means no crop, and the reset above has already
    // done the work.
    hr = uniform && top == 0 ? S_OK : video->SetSourcePosition(left0 + dl, top0 + dt, width - dl - dr, height - dt - db);
  } else if (m_graph.m_pDisplayControl) {
    if (!uniform) LogMessage(1, "[DTV][SetOverScanSizeEx][DEBUG]");
    MFVideoNormalizedRect source{0, 0, 1, 1};
    RECT target{};
    // The current target is read so that it can be passed back unchanged below; just the source
    // rectangle is replaced. The margins become fractions of the frame: a left of 64 and a right
    // of 32 show the part from 0.1 to 0.95.
    m_graph.m_pDisplayControl->GetVideoPosition(&source, &target);
    // Full screen shows the whole frame; the margins are kept for its end.
    BOOL fullScreen = FALSE;
    m_graph.EVRGetFullScreen(&fullScreen);
    if (fullScreen)
      source = {0, 0, 1, 1};
    else
      source = {left / 640.0f, top / 480.0f, 1 - right / 640.0f, 1 - bottom / 480.0f};
    hr = m_graph.m_pDisplayControl->SetVideoPosition(&source, &target);
    if (!uniform) LogMessage(1, "[DTV][SetOverScanSizeEx][DEBUG] Return");
  } else {
    return E_FAIL;
  }
  // Stored in the order left, right, top, bottom, which is not the order of the parameters, and
  // whatever hr says. Without a display interface the method has already returned and the old
  // margins stay.
  m_graph.m_rcOverScan[0] = left;
  m_graph.m_rcOverScan[1] = right;
  m_graph.m_rcOverScan[2] = top;
  m_graph.m_rcOverScan[3] = bottom;
  // The single size is the largest margin: after 10, 20, 5 and 5 GetOverScanSize reports 20.
  m_graph.m_nOverScanSize = std::max({left, right, top, bottom});
  return hr;
}

HRESULT CDtvLiveControl::ReapplyOverscan() {
  const UINT* margins = m_graph.m_rcOverScan;  // left, right, top, bottom
  // The indices turn the stored order back into top, left, bottom, right. Passing uniform as false
  // makes zero margins go through the renderer call too.
  return Overscan(margins[2], margins[0], margins[3], margins[1], false);
}

HRESULT CDtvLiveControl::SetOverScanSize(UINT size) {
  LogMessage(1, "[DTV][SetOverScanSize][ENTRY] %d", static_cast<int>(size));
  FORWARD(ILiveControl, SetOverScanSize(size));
  // The same margin on opposite sides must stay below half of 480, so 239 is the largest size
  // accepted.
  return Overscan(size, size, size, size, true);
}

HRESULT CDtvLiveControl::GetOverScanSize(UINT* size) {
  FORWARD(ILiveControl, GetOverScanSize(size));
  if (!size) return E_POINTER;
  *size = m_graph.m_nOverScanSize;
  return S_OK;
}

// Not forwarded: this pair sets and reads the graph's own margins even while a playback object
// exists.
HRESULT CDtvLiveControl::SetOverScanSizeEx(UINT top, UINT left, UINT bottom, UINT right) {
  LogMessage(1, "[DTV][SetOverScanSizeEx][ENTRY]");
  return Overscan(top, left, bottom, right, false);
}

HRESULT CDtvLiveControl::GetOverScanSizeEx(UINT* top, UINT* left, UINT* bottom, UINT* right) {
  if (!top || !left || !bottom || !right) return E_POINTER;
  *left = m_graph.m_rcOverScan[0];
  *right = m_graph.m_rcOverScan[1];
  *top = m_graph.m_rcOverScan[2];
  *bottom = m_graph.m_rcOverScan[3];
  return S_OK;
}

// Picks the first colour target that exists; ColourValue and SetColorControlValues use the same
// order, so range, value and setting concern the same filter. The outputs are zeroed first, so
// most early failures leave zeros behind. flags may be null, the other pointers may not.
HRESULT CDtvLiveControl::ColourRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                                     LONG* flags) {
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  CMSFilters& m = m_graph.m_MSFilters;
  *minimum = *maximum = *step = *defaultValue = 0;
  if (flags) *flags = 0;
  if (!m.IsEVRNull()) {
    if (property < 0 || property > 3) return E_NOTIMPL;
    DXVA2_ValueRange range{};
    // The EVR takes the property as a bit: 0 to 3 become 1, 2, 4 and 8.
    HRESULT hr = m.GetEVRProcAmpRange(1u << property, &range);
    if (FAILED(hr)) return hr;
    const HundredthsRange r = EvrRangeInHundredths(range);
    *minimum = r.minimum, *maximum = r.maximum, *step = r.step, *defaultValue = r.defaultValue;
    // A range narrower than a hundredth can cross over: 0.121 to 0.124 with step 1 gives a minimum
    // of 13 and a maximum of 12, so there is no value to offer.
    if (*minimum > *maximum) return E_FAIL;
    LogRange(hr, *minimum, *maximum, *step, *defaultValue, flags ? *flags : 0);
    return hr;
  }
  if (!z.IsVideoDecoderNull() && !m_graph.m_bH264Video) {
    // The decoder's colour controls are not offered while a zooming filter is present.
    if (!z.IsZoomingNull()) return E_FAIL;
    // Gives the decoder a place to write when the caller passed no flags pointer.
    LONG unused = 0;
    HRESULT hr = z.GetDecoderColorRange(property, minimum, maximum, step, defaultValue, flags ? flags : &unused);
    LogRange(hr, *minimum, *maximum, *step, *defaultValue, flags ? *flags : 0);
    return *maximum < *minimum ? E_FAIL : hr;
  }
  if (!m.IsOverlayMixerNull()) {
    if (NotStopped() != S_OK) return E_FAIL;
    if (property < 0 || property > 6) return E_NOTIMPL;
    ComPtr<IPin> pin;
    HRESULT hr = OverlayPin(&pin);
    if (FAILED(hr)) return hr;
    DDCOLORCONTROL controls = RecordFor<DDCOLORCONTROL>(property);
    if (FAILED(hr = m.GetOverlayColorControls(pin.Get(), &controls))) return hr;
    // The record went in with this property's bit set. If the bit is missing when it comes back,
    // the mixer does not offer the property. The limits then come from the table, as
    // DDCOLORCONTROL carries values but no ranges.
    if (!(controls.dwFlags & (1u << property))) return E_NOTIMPL;
    *minimum = kOverlayRanges[property][0], *maximum = kOverlayRanges[property][1];
    *step = kOverlayRanges[property][2], *defaultValue = kOverlayRanges[property][3];
    return hr;
  }
  if (!m.IsVMRNull()) {
    if (property < 0 || property > 3) return E_NOTIMPL;
    // The VMR reports floats, which are rounded to hundredths without the inward correction the
    // EVR range gets.
    VMR9ProcAmpControlRange range = RecordFor<VMR9ProcAmpControlRange>(property);
    HRESULT hr = m.GetVMRProcAmpRange(&range);
    if (FAILED(hr)) return hr;
    *minimum = RoundHalfAway(range.MinValue * 100.0), *maximum = RoundHalfAway(range.MaxValue * 100.0);
    *step = RoundHalfAway(range.StepSize * 100.0), *defaultValue = RoundHalfAway(range.DefaultValue * 100.0);
    if (*minimum > *maximum) return E_FAIL;
    LogRange(hr, *minimum, *maximum, *step, *defaultValue, flags ? *flags : 0);
    return hr;
  }
  return E_FAIL;
}

HRESULT CDtvLiveControl::GetColorControlRange(LONG property, LONG* minimum, LONG* maximum, LONG* step,
                                              LONG* defaultValue, LONG* flags) {
  LogMessage(1, "[DTVBuildGraph][GetColorControlRange][ENTRY]: lProperty = 0x%X", static_cast<unsigned>(property));
  FORWARD(ILiveControl, GetColorControlRange(property, minimum, maximum, step, defaultValue, flags));
  // Tested after forwarding, so a playback object can still answer when this flag turns the
  // graph's own colour controls off.
  if (m_graph.m_bWow64) return E_NOTIMPL;
  if (!minimum || !maximum || !step || !defaultValue) return E_POINTER;
  return ColourRange(property, minimum, maximum, step, defaultValue, flags);
}

// Reads the current value from the target ColourRange would choose. EVR and VMR values come back
// in hundredths, so 1.5 reads as 150, while the decoder's and the mixer's are passed on in their
// own units.
HRESULT CDtvLiveControl::ColourValue(LONG property, LONG* value, LONG* flags) {
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  CMSFilters& m = m_graph.m_MSFilters;
  *value = 0;
  if (flags) *flags = 0;
  HRESULT hr = E_FAIL;
  if (!m.IsEVRNull()) {
    if (property < 0 || property > 3) return E_NOTIMPL;
    DXVA2_ProcAmpValues values{};
    if (FAILED(hr = m.GetEVRProcAmpValues(1u << property, &values))) return hr;
    *value = FixedToHundredths(*EvrField(values, property));
  } else if (!z.IsVideoDecoderNull() && !m_graph.m_bH264Video) {
    if (!z.IsZoomingNull()) return E_FAIL;
    LONG unused = 0;
    hr = z.GetDecoderColorValue(property, value, flags ? flags : &unused);
  } else if (!m.IsOverlayMixerNull()) {
    if (NotStopped() != S_OK) return E_FAIL;
    if (property < 0 || property > 6) return E_NOTIMPL;
    ComPtr<IPin> pin;
    if (FAILED(hr = OverlayPin(&pin))) return hr;
    DDCOLORCONTROL controls = RecordFor<DDCOLORCONTROL>(property);
    if (FAILED(hr = m.GetOverlayColorControls(pin.Get(), &controls))) return hr;
    // As for the range: a cleared bit means that the field holds no value for this property.
    if (!(controls.dwFlags & (1u << property))) return E_NOTIMPL;
    *value = *DDField(controls, property);
    return hr;
  } else if (!m.IsVMRNull()) {
    if (property < 0 || property > 3) return E_NOTIMPL;
    VMR9ProcAmpControl values = RecordFor<VMR9ProcAmpControl>(property);
    if (FAILED(hr = m.GetVMRProcAmp(&values))) return hr;
    if (!(values.dwFlags & (1u << property))) return E_NOTIMPL;
    *value = RoundHalfAway(*VmrField(values, property) * 100.0);
  } else {
    return E_FAIL;
  }
  LogMessage(1, "[DTVBuildGraph][GetColorControlValues][DEBUG]: hr = 0x%X", static_cast<unsigned>(hr));
  LogMessage(1, "[DTVBuildGraph][GetColorControlValues][DEBUG]: plValue:%d", *value);
  LogMessage(1, "[DTVBuildGraph][GetColorControlValues][DEBUG]: Flags:%d", flags ? *flags : 0);
  return hr;
}

HRESULT CDtvLiveControl::GetColorControlValues(LONG property, LONG* value, LONG* flags) {
  LogMessage(1, "[DTVBuildGraph][GetColorControlValues][ENTRY]: lProperty = 0x%X", static_cast<unsigned>(property));
  FORWARD(ILiveControl, GetColorControlValues(property, value, flags));
  if (m_graph.m_bWow64) return E_NOTIMPL;
  if (!value) return E_POINTER;
  return ColourValue(property, value, flags);
}

HRESULT CDtvLiveControl::SetColorControlValues(LONG property, LONG value, LONG flags) {
  LogMessage(1, "[DTVBuildGraph][SetColorControlValues][ENTRY]: lProperty = 0x%X", static_cast<unsigned>(property));
  LogMessage(1, "[DTVBuildGraph][SetColorControlValues][ENTRY]: lValue:%d", value);
  LogMessage(1, "[DTVBuildGraph][SetColorControlValues][ENTRY]: Flags:%d", flags);
  FORWARD(ILiveControl, SetColorControlValues(property, value, flags));
  if (m_graph.m_bWow64) return E_NOTIMPL;
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  CMSFilters& m = m_graph.m_MSFilters;
  HRESULT hr;
  if (!m.IsEVRNull()) {
    if (property < 0 || property > 3) return E_NOTIMPL;
    // One field is filled and the mask names just that one, so the zeros in the others are not
    // meant as settings. The EVR path does no range check of its own and does not use flags.
    DXVA2_ProcAmpValues values{};
    *EvrField(values, property) = HundredthsToFixed(value);
    hr = m.SetEVRProcAmpValues(1u << property, &values);
    LogMessage(1, "[DTVBuildGraph][SetColorControlValues][DEBUG]: hr = 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  LONG minimum = 0, maximum = 0, step = 0, defaultValue = 0, rangeFlags = 0, current = 0, currentFlags = 0;
  // Both reads must succeed before anything is set; a failure of either comes back as plain
  // E_FAIL. For the mixer and the VMR they also prove that property is in range before RecordFor
  // shifts by it, and the VMR step below needs the default and the current value. The value itself
  // is not compared with the limits.
  if (FAILED(ColourRange(property, &minimum, &maximum, &step, &defaultValue, &rangeFlags)) ||
      FAILED(ColourValue(property, &current, &currentFlags)))
    return E_FAIL;
  if (!z.IsVideoDecoderNull() && !m_graph.m_bH264Video) {
    hr = z.SetDecoderColorValue(property, value, flags);
    LogMessage(1, "[DTVBuildGraph][SetColorControlValues][DEBUG]: hr = 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  if (!m.IsOverlayMixerNull()) {
    ComPtr<IPin> pin;
    if (FAILED(hr = OverlayPin(&pin))) return hr;
    DDCOLORCONTROL controls = RecordFor<DDCOLORCONTROL>(property);
    if (LONG* field = DDField(controls, property)) *field = value;
    return m.SetOverlayColorControls(pin.Get(), &controls);
  }
  // The VMR keeps a value equal to its default as "unchanged": a step off makes the default stick.
  if (value == defaultValue && current != defaultValue && step != 0) {
    LogMessage(1, "[DTVBuildGraph][SetColorControlValues][DEBUG]: work around for default");
    value += step;
  }
  VMR9ProcAmpControl values = RecordFor<VMR9ProcAmpControl>(property);
  if (float* field = VmrField(values, property)) *field = static_cast<float>(value / 100.0);
  hr = m.SetVMRProcAmp(&values);
  LogMessage(1, "[DTVBuildGraph][SetColorControlValues][DEBUG]: hr = 0x%X", static_cast<unsigned>(hr));
  return hr;
}

HRESULT CDtvLiveControl::IsOverlay(LONG* overlay) {
  FORWARD(ILiveControl, IsOverlay(overlay));
  if (!overlay) return E_POINTER;
  *overlay = m_graph.m_bEVRConnected;
  return S_OK;
}

HRESULT CDtvLiveControl::GetColorKey(DWORD* colour) {
  FORWARD(ILiveControl, GetColorKey(colour));
  CMSFilters& m = m_graph.m_MSFilters;
  // A missing mixer gives the same E_POINTER as a null argument; a stopped graph gives E_FAIL from
  // OverlayPin.
  if (m.IsOverlayMixerNull() || !colour) return E_POINTER;
  ComPtr<IPin> pin;
  HRESULT hr = OverlayPin(&pin);
  if (FAILED(hr)) return hr;
  // Zeroed because colour is written from it whatever the read returns.
  COLORKEY key{};
  DWORD read = 0;
  hr = m.GetOverlayColorKey(pin.Get(), &key, &read);
  *colour = key.HighColorValue;
  return hr;
}

HRESULT CDtvLiveControl::CanKeepAspectRatio(LONG* canKeep) {
  FORWARD(ILiveControl, CanKeepAspectRatio(canKeep));
  if (!canKeep) return E_POINTER;
  const CMSFilters& m = m_graph.m_MSFilters;
  if (!m.IsOverlayMixerNull() || !m.IsVMRNull() || !m.IsEVRNull()) *canKeep = 1;
  return S_OK;
}

HRESULT CDtvLiveControl::SetAspectRatioMode(LONG keep) {
  LogMessage(1, "[CDTVBuildGraph][SetAspectRatioMode][ENTRY]: %d", keep);
  // The sub-program chains first, also while the playback object answers for the main picture.
  for (INT i = 0; i < m_graph.SubProgramCount(); ++i)
    if (DtvSubProgramChain* chain = m_graph.SubProgram(i)) chain->SetAspectRatioMode(keep);
  FORWARD(ILiveControl, SetAspectRatioMode(keep));
  if (!m_graph.GraphBuilder()) return E_FAIL;
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  CMSFilters& m = m_graph.m_MSFilters;
  HRESULT hr = E_FAIL;
  // The mixer's pin can be had just while the graph is not stopped, so with a mixer present a call
  // on a stopped graph ends here, before the other renderers are tried.
  if (!m.IsOverlayMixerNull()) {
    ComPtr<IPin> pin;
    if (OverlayPin(&pin) != S_OK) return E_FAIL;
    hr = m.SetOverlayAspectRatioMode(pin.Get(), keep ? 1 : 0);
  }
  if (!m.IsVMRNull()) {
    // The image mixer is set along with the VMR, but it is the VMR's result that is returned.
    if (!z.IsImageMixerNull()) hr = z.SetImageMixerAspectMode(keep ? 1 : 0);
    hr = m.SetVMRAspectRatioMode(keep ? 1 : 0);
  } else if (!m.IsEVRNull()) {
    LogMessage(1, "[DTVBuildGraph][SetAspectRatioMode][DEBUG]: 1");
    // The EVR takes 3 where the others take 1. GetKeepAspectRatio therefore accepts any nonzero
    // EVR mode as keeping the ratio.
    hr = m.SetEVRAspectRatioMode(keep ? 3 : 0);
    LogMessage(1, "[DTVBuildGraph][SetAspectRatioMode][DEBUG]: 2");
  }
  LogMessage(1, "[DTVBuildGraph][SetAspectRatioMode][DEBUG]: return");
  return hr;
}

HRESULT CDtvLiveControl::GetKeepAspectRatio(LONG* keep) {
  FORWARD(ILiveControl, GetKeepAspectRatio(keep));
  if (!m_graph.GraphBuilder() || !keep) return E_FAIL;
  *keep = 0;
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  CMSFilters& m = m_graph.m_MSFilters;
  HRESULT hr = E_FAIL;
  if (!m.IsOverlayMixerNull()) {
    ComPtr<IPin> pin;
    if (OverlayPin(&pin) != S_OK) return E_FAIL;
    int32_t mode = 0;
    hr = m.GetOverlayAspectRatioMode(pin.Get(), &mode);
    *keep = mode == 1 ? 1 : 0;
  }
  if (!m.IsVMRNull()) {
    LONG mode = 0;
    // When an image mixer exists its mode is the one reported, and the VMR is not asked.
    if (!z.IsImageMixerNull()) {
      hr = z.GetImageMixerAspectMode(&mode);
    } else {
      DWORD vmrMode = 0;
      hr = m.GetVMRAspectRatioMode(&vmrMode);
      mode = static_cast<LONG>(vmrMode);
    }
    *keep = mode == 1 ? 1 : 0;
  } else if (!m.IsEVRNull()) {
    DWORD mode = 0;
    hr = m.GetEVRAspectRatioMode(&mode);
    *keep = mode != 0 ? 1 : 0;
  }
  return hr;
}

HRESULT CDtvLiveControl::SetDXVAMode(LONG on) {
  LogMessage(1, "[CDTVBuildGraph][SetDXVAMode][ENTRY]: %s", on ? "Enable" : "Disable");
  // The argument is two bits: bit 0 for m_bDXVA and the first decoder, bit 1 for m_bCLDXVA and the
  // H.264 decoder. A 2 turns on H.264 alone, a 3 both. The flags and the sub-program chains are
  // updated before forwarding, so they follow the request even when the playback object answers
  // for the main picture.
  m_graph.m_bDXVA = on & 1;
  m_graph.m_bCLDXVA = (on >> 1) & 1;
  for (INT i = 0; i < m_graph.SubProgramCount(); ++i)
    if (DtvSubProgramChain* chain = m_graph.SubProgram(i)) chain->SetDXVAMode(on);
  FORWARD(ILiveControl, SetDXVAMode(on));
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  HRESULT hr = S_OK;
  if (!z.IsVideoDecoderNull()) {
    hr = z.SetDecoderDXVAMode(m_graph.m_bDXVA);
    if (hr != S_OK) {
      LogMessage(1, "[CDTVBuildGraph][SetDXVAMode][DEBUG]: SetDXVAMode fail");
    } else {
      LONG state = 0;
      // Read back because the decoder may report a state other than the one asked for; the result
      // of this read replaces hr.
      hr = z.GetDecoderDXVAMode(&state);
      LogMessage(1, "[CDTVBuildGraph][SetDXVAMode][DEBUG]: Current DXVA: %s", state ? "Enable" : "Disable");
    }
  }
  if (!z.IsH264DecoderNull()) {
    const HRESULT set = z.SetH264DecoderDXVA(m_graph.m_bCLDXVA);
    // The decoder takes the new mode at its next connection.
    ComPtr<IPin> out, peer;
    IGraphBuilder* builder = m_graph.GraphBuilder();
    // The reconnection needs a connected peer; without one there is nothing to redo and the mode
    // waits for the first connection.
    if (builder && SUCCEEDED(CBaseGraph::GetPin(z.GetH264Decoder().Get(), PINDIR_OUTPUT, 0, &out)) && out &&
        out->ConnectedTo(&peer) == S_OK && peer) {
      // Disconnect breaks one pin at a time, so both ends are released before they are joined
      // again. The two ComPtrs keep the pins alive meanwhile, and the null media type lets them
      // negotiate anew.
      builder->Disconnect(out.Get());
      builder->Disconnect(peer.Get());
      hr = builder->ConnectDirect(out.Get(), peer.Get(), nullptr);
    }
    // A refused mode outranks the result of the reconnection. Otherwise hr ends as the result of
    // reading the mode back.
    if (FAILED(set)) {
      LogMessage(1, "[CDTVBuildGraph][SetDXVAMode][DEBUG]: SetH264DXVAMode fail");
      hr = set;
    } else {
      LONG state = 0;
      hr = z.GetH264DecoderDXVA(&state);
      LogMessage(1, "[CDTVBuildGraph][SetDXVAMode][DEBUG]: Current H.264 DXVA: %s", state ? "Enable" : "Disable");
    }
  }
  return hr;
}

HRESULT CDtvLiveControl::GetDXVAMode(LONG* on) {
  FORWARD(ILiveControl, GetDXVAMode(on));
  // Puts the two flags back into the bits SetDXVAMode takes, so 2 means H.264 alone. These are the
  // modes requested, not what the decoders report.
  if (!on) return E_POINTER;
  *on = (m_graph.m_bDXVA ? 1 : 0) + (m_graph.m_bCLDXVA ? 2 : 0);
  return S_OK;
}

HRESULT CDtvLiveControl::GetDXVASupportLevel(LONG* level) {
  if (!level) return E_POINTER;
  // The larger size is asked first: 2 when 1920 x 1080 is supported, 1 when just 768 x 576 is, and
  // 0 for neither.
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  *level = z.IsDecoderResolutionSupported(1920, 1080) ? 2 : z.IsDecoderResolutionSupported(768, 576) ? 1 : 0;
  return S_OK;
}

HRESULT CDtvLiveControl::GetVideoInfo(BYTE* record) {
  FORWARD(ILiveControl, GetVideoInfo(record));
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  if (!record) return E_POINTER;
  // The caller's bytes are filled as a DecoderStatistics, and no size is passed, so the buffer
  // must be at least that large and suitably aligned. The kind of video decides which decoder
  // answers.
  if (!z.IsVideoDecoderNull() && !m_graph.m_bH264Video)
    return z.GetDecoderStatistics(reinterpret_cast<DecoderStatistics*>(record));
  if (m_graph.m_bH264Video && !z.IsH264DecoderNull())
    return z.GetH264DecoderStatistics(reinterpret_cast<DecoderStatistics*>(record));
  return E_FAIL;
}

HRESULT CDtvLiveControl::SetMute(LONG mute) {
  FORWARD(ILiveControl, SetMute(mute));
  // Muting is volume 0 and unmuting sets 100; the volume in force before the mute is not
  // remembered here.
  return m_graph.SetVolume(mute ? 0 : 100);
}

HRESULT CDtvLiveControl::GetMute(LONG* mute) {
  FORWARD(ILiveControl, GetMute(mute));
  if (!mute) return E_POINTER;
  LONG volume = 0;
  // A volume that cannot be read counts as 0, so the caller sees muted and S_OK.
  if (FAILED(m_graph.GetVolume(&volume))) volume = 0;
  *mute = volume == 0 ? 1 : 0;
  return S_OK;
}

HRESULT CDtvLiveControl::SetAudioChannel(LONG channel) {
  FORWARD(ILiveControl, SetAudioChannel(channel));
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  // -1 becomes 0, 1 stays 1 and any other number becomes 2. GetAudioChannel maps back, so a
  // channel set as 5 reads as 0.
  const LONG value = channel == -1 ? 0 : channel == 1 ? 1 : 2;
  // Only the Audio Mixer has a channel control; the Wave Effect's volume would take the code as
  // per cent and silence the sound.
  if (!z.IsAudioMixerNull()) return z.SetAudioMixerChannel(value);
  return E_NOTIMPL;
}

HRESULT CDtvLiveControl::GetAudioChannel(LONG* channel) {
  FORWARD(ILiveControl, GetAudioChannel(channel));
  if (!channel) return E_POINTER;
  CCorvexaFilters& z = m_graph.m_ZelkFilters;
  // Starts at the code that maps to channel 0, since channel is written even if the mixer's read
  // fails.
  LONG value = 2;
  HRESULT hr;
  if (!z.IsAudioMixerNull())
    hr = z.GetAudioMixerChannel(&value);
  else
    return E_NOTIMPL;
  *channel = value == 0 ? -1 : value == 1 ? 1 : 0;
  return hr;
}

#undef FORWARD
