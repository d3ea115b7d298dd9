// ILiveControl3 of the analog object: still pictures, overscan, renderer aspect and colour key,
// DXVA on the maker's decoder, mute by the mode's sound path, the audio channel.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "graph/analog/catvbasegraph.h"
#include "graph/core/graph_log.h"
#include "platform/dshow/core/mixer_interfaces.h"
#include "platform/win32/utf.h"

namespace {

// The first input pin of a filter, whatever its connection.
ComPtr<IPin> FirstInput(IBaseFilter* filter) {
  // Stays null for a null filter or one without an input pin; callers here pass the result on
  // without testing it.
  ComPtr<IPin> pin;
  if (filter) CBaseGraph::GetPin(filter, PINDIR_INPUT, 0, &pin);
  return pin;
}

}  // namespace

// ---- still pictures ----

HRESULT CATVBaseGraph::CanCaptureImage(LONG* canCapture) {
  // While a time-shift playback object is set, it answers in place of this graph. In the methods
  // that forward, this comes before the argument checks, so those are then left to the playback
  // object.
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->CanCaptureImage(canCapture); });
  if (!canCapture) return E_POINTER;
  *canCapture = (!m_ZelkFilters.IsSnapshotNull() || !m_ZelkFilters.IsVideoDecoderNull() || !m_MSFilters.IsVMRNull()) ? 1 : 0;
  return S_OK;
}

HRESULT CATVBaseGraph::CaptureImage(BYTE** image) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->CaptureImage(image); });
  if (!image) return E_POINTER;
  // The picture source is chosen by order: outside time-shift mode the snapshot filter comes
  // first, then the decoder, then the VMR. In time-shift mode the snapshot filter moves to last
  // place.
  const bool snapshot = !m_ZelkFilters.IsSnapshotNull();
  if (snapshot && m_nGraphMode != kAnalogModeTimeshift) return m_ZelkFilters.GetSnapshotImage(image);
  if (!m_ZelkFilters.IsVideoDecoderNull()) return m_ZelkFilters.GetDecoderSnapshotImage(image, 2500);
  if (!m_MSFilters.IsVMRNull()) return GetCurrentImage(image);
  // Reached with a snapshot filter only in time-shift mode, when there is neither a decoder nor a
  // VMR.
  if (snapshot) return m_ZelkFilters.GetSnapshotImage(image);
  return E_FAIL;
}

HRESULT CATVBaseGraph::CaptureImage2File(const char* path) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->CaptureImage2File(path); });
  if (!path) return E_POINTER;
  // The same order of sources as in CaptureImage, here for a narrow path. SaveSnapshotW repeats it
  // for a wide one, so a change of order has to be made in all three.
  const bool snapshot = !m_ZelkFilters.IsSnapshotNull();
  if (snapshot && m_nGraphMode != kAnalogModeTimeshift) return m_ZelkFilters.SaveSnapshotToFile(path);
  if (!m_ZelkFilters.IsVideoDecoderNull()) return m_ZelkFilters.SaveDecoderSnapshotToFileA(path, 2500);
  if (!m_MSFilters.IsVMRNull()) return SaveCurrentImageA(path);
  if (snapshot) return m_ZelkFilters.SaveSnapshotToFile(path);
  return E_FAIL;
}

HRESULT CATVBaseGraph::SaveSnapshotW(LPCWSTR path) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->SaveSnapshotW(path); });
  if (!path) return E_POINTER;
  const bool snapshot = !m_ZelkFilters.IsSnapshotNull();
  if (snapshot && m_nGraphMode != kAnalogModeTimeshift) return m_ZelkFilters.SaveSnapshotToFileW(path);
  if (!m_ZelkFilters.IsVideoDecoderNull()) return m_ZelkFilters.SaveDecoderSnapshotToFile(path, 2500);
  if (!m_MSFilters.IsVMRNull()) return SaveCurrentImage(path);
  if (snapshot) return m_ZelkFilters.SaveSnapshotToFileW(path);
  return E_FAIL;
}

// ---- overscan ----

HRESULT CATVBaseGraph::ApplyOverScan(LONG left, LONG top, LONG right, LONG bottom, bool skipZeroOnBasicVideo) {
  // Crops the picture by margins given on a 640 x 480 scale. Through IBasicVideo they are
  // converted to source pixels, through the EVR display control to fractions of the picture;
  // IBasicVideo is preferred when both exist. Without either the result is E_FAIL and nothing is
  // changed.
  if (m_pBasicVideo) {
    LONG x = 0, y = 0, width = 0, height = 0;
    LONG overlay = 0;
    IsOverlay(&overlay);
    HRESULT hr;
    if (overlay && !m_ZelkFilters.IsZoomingNull()) {
      RECT zoom{};
      GetSourcePosition(&zoom);
      // With a zoom active on the overlay path the crop starts from the zoomed area. The
      // rectangle's right and bottom members are used as width and height.
      x = zoom.left, y = zoom.top, width = zoom.right, height = zoom.bottom;
      hr = m_pBasicVideo->SetSourcePosition(x, y, width, height);
    } else {
      // Going back to the default first makes the margins count from the full picture; otherwise
      // repeated calls would crop what is already cropped.
      m_pBasicVideo->SetDefaultSourcePosition();
      hr = m_pBasicVideo->GetSourcePosition(&x, &y, &width, &height);
    }
    // The full or zoomed area has been set by now, so zero margins need no second call.
    // SetOverScanSize takes this exit, SetOverScanSizeEx does not.
    if (skipZeroOnBasicVideo && left == 0 && top == 0 && right == 0 && bottom == 0) return hr;
    // For a 720 x 576 source and margins of 8, the sides give 720 / 640 * 8 = 9 and top and bottom
    // 9.6, cut to 9. The area becomes 702 x 558, starting 9 pixels in from the left and top.
    const LONG dl = static_cast<LONG>(width / 640.0 * left), dr = static_cast<LONG>(width / 640.0 * right);
    const LONG dt = static_cast<LONG>(height / 480.0 * top), db = static_cast<LONG>(height / 480.0 * bottom);
    return m_pBasicVideo->SetSourcePosition(x + dl, y + dt, width - dl - dr, height - dt - db);
  }
  if (m_pDisplayControl) {
    MFVideoNormalizedRect source{0, 0, 1, 1};
    RECT destination{};
    // Read for the destination, which is handed back unchanged below so that only the source area
    // moves.
    m_pDisplayControl->GetVideoPosition(&source, &destination);
    BOOL fullScreen = 0;
    EVRGetFullScreen(&fullScreen);
    // Full screen shows the whole picture and ignores the margins. Otherwise margins of 24 give a
    // source from 0.0375, 0.05 to 0.9625, 0.95.
    if (fullScreen)
      source = {0, 0, 1, 1};
    else
      source = {left / 640.0f, top / 480.0f, 1 - right / 640.0f, 1 - bottom / 480.0f};
    return m_pDisplayControl->SetVideoPosition(&source, &destination);
  }
  return E_FAIL;
}

HRESULT CATVBaseGraph::SetOverScanSize(UINT size) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->SetOverScanSize(size); });
  // A crop of 240 or more on each side leaves no picture (the margins are in 640 x 480 pixels).
  if (size >= 240) return E_INVALIDARG;
  const LONG n = static_cast<LONG>(size);
  HRESULT hr = ApplyOverScan(n, n, n, n, true);
  // Without a renderer the call fails and the stored margins stay as they were. If a renderer
  // exists but refuses the crop, they are stored all the same and its error is returned.
  if (hr == E_FAIL && !m_pBasicVideo && !m_pDisplayControl) return E_FAIL;
  m_nOverScanSize = n;
  // Filled together with m_nOverScanSize, so that GetOverScanSizeEx reports the same size on the
  // four sides.
  std::fill(std::begin(m_rcOverScan), std::end(m_rcOverScan), n);
  return hr;
}

HRESULT CATVBaseGraph::GetOverScanSize(UINT* size) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->GetOverScanSize(size); });
  if (!size) return E_POINTER;
  *size = static_cast<UINT>(m_nOverScanSize);
  return S_OK;
}

HRESULT CATVBaseGraph::SetOverScanSizeEx(UINT top, UINT left, UINT bottom, UINT right) {
  // Crops that meet or cross leave an empty or inverted picture: refused before anything moves.
  if (static_cast<uint64_t>(left) + right >= 640 || static_cast<uint64_t>(top) + bottom >= 480) return E_INVALIDARG;
  // The parameters arrive as top, left, bottom, right, but ApplyOverScan and the plug-in notice
  // take left, top, right, bottom. Both are LONG lists, so the compiler would not catch a mix-up.
  const LONG l = static_cast<LONG>(left), t = static_cast<LONG>(top), r = static_cast<LONG>(right),
             b = static_cast<LONG>(bottom);
  // Fills four consecutive fields at offsets 188, 192, 196 and 200. It is sent before the crop is
  // tried, so the plug-in hears of margins that the renderer may still refuse.
  NoticePlugIn(188, {l, t, r, b}, 0x78000);
  HRESULT hr = ApplyOverScan(l, t, r, b, false);
  if (hr == E_FAIL && !m_pBasicVideo && !m_pDisplayControl) return E_FAIL;
  // Stored as left, right, top, bottom, which is not the order of a RECT; GetOverScanSizeEx reads
  // the array back in this same order.
  m_rcOverScan[0] = l;
  m_rcOverScan[1] = r;
  m_rcOverScan[2] = t;
  m_rcOverScan[3] = b;
  // The single size becomes the largest margin: top 10, left 20 and the rest 0 make
  // GetOverScanSize answer 20.
  m_nOverScanSize = static_cast<LONG>(std::max({left, right, top, bottom}));
  return hr;
}

HRESULT CATVBaseGraph::GetOverScanSizeEx(UINT* top, UINT* left, UINT* bottom, UINT* right) {
  if (!top || !left || !bottom || !right) return E_POINTER;
  *left = static_cast<UINT>(m_rcOverScan[0]);
  *right = static_cast<UINT>(m_rcOverScan[1]);
  *top = static_cast<UINT>(m_rcOverScan[2]);
  *bottom = static_cast<UINT>(m_rcOverScan[3]);
  return S_OK;
}

// ---- colour: the card's own controls ----

HRESULT CATVBaseGraph::GetColorControlRange(LONG property, LONG* minimum, LONG* maximum, LONG* step,
                                            LONG* defaultValue, LONG* flags) {
  // E_POINTER here means that the card's control object is missing, whatever the arguments are.
  if (!m_spDeviceCtrl) return E_POINTER;
  return m_spDeviceCtrl->GetColorControlRange(property, minimum, maximum, step, defaultValue, flags);
}

HRESULT CATVBaseGraph::GetColorControlValues(LONG property, LONG* value, LONG* flags) {
  if (!m_spDeviceCtrl) return E_POINTER;
  return m_spDeviceCtrl->GetColorControlValues(property, value, flags);
}

// Writes the values as consecutive 32-bit fields from the byte offset on, then sends the whole
// buffer with the event bits. Fields not written keep what earlier calls left there. The caller
// must choose an offset at which the values fit inside the buffer.
void CATVBaseGraph::NoticePlugIn(size_t offset, std::initializer_list<LONG> values, LONG events) {
  if (m_ZelkFilters.IsPlugInNull()) return;
  for (LONG value : values) {
    // Fixes the field at four bytes whatever the size of LONG, since the offsets in the notice
    // count on it.
    const int32_t field = static_cast<int32_t>(value);
    std::memcpy(m_PlugInNotice.data() + offset, &field, sizeof field);
    offset += sizeof field;
  }
  // The filter's answer changes nothing here.
  NotifyPlugIn(events, reinterpret_cast<LONG_PTR>(m_PlugInNotice.data()));
}

namespace {

// Colour property (as VideoProcAmpProperty numbers it) -> its field in the plug-in notice.
struct ColourNotice {
  LONG property;
  // Byte position in m_PlugInNotice, not an index.
  size_t offset;
  LONG events;
};
// Rows follow the notice's offsets, which rise by 4, and not the property numbers: saturation (3)
// comes before hue (2). A property without a row, such as gamma (5), causes no notice.
constexpr ColourNotice kColourNotices[] = {
    {0, 152, 0x40}, {1, 156, 0x80}, {3, 160, 0x100}, {2, 164, 0x200}, {4, 168, 0x400}, {9, 172, 0x800},
};

}  // namespace

HRESULT CATVBaseGraph::SetColorControlValues(LONG property, LONG value, LONG flags) {
  if (!m_spDeviceCtrl) return E_POINTER;
  LogMessage(1, "[CATVBaseGraph][SetColorControlValues][ENTRY]: lProperty = 0x%X", property);
  LogMessage(1, "[CATVBaseGraph][SetColorControlValues][ENTRY]: lValue:%d", value);
  LogMessage(1, "[CATVBaseGraph][SetColorControlValues][ENTRY]: Flags:%d", flags);
  // The plug-in is told before the card is set, and its notice does not depend on the card
  // accepting the value. The returned result is the card's alone.
  for (const ColourNotice& notice : kColourNotices)
    if (notice.property == property) NoticePlugIn(notice.offset, {value}, notice.events);
  return m_spDeviceCtrl->SetColorControlValues(property, value, flags);
}

// ---- renderer ----

HRESULT CATVBaseGraph::IsOverlay(LONG* overlay) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->IsOverlay(overlay); });
  if (!overlay) return E_POINTER;
  *overlay = m_bOverlayMixer;
  return S_OK;
}

HRESULT CATVBaseGraph::GetColorKey(DWORD* colour) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->GetColorKey(colour); });
  // A missing overlay mixer and a null argument give the same code. Only the overlay mixer is
  // asked for a colour key here.
  if (!colour || m_MSFilters.IsOverlayMixerNull()) return E_POINTER;
  COLORKEY key{};
  DWORD value = 0;
  // The key starts zeroed, so a query that fails without writing it yields colour 0 along with the
  // error.
  HRESULT hr = m_MSFilters.GetOverlayColorKey(FirstInput(m_MSFilters.GetOverlayMixer().Get()).Get(), &key, &value);
  *colour = key.HighColorValue;
  return hr;
}

HRESULT CATVBaseGraph::CanKeepAspectRatio(LONG* canKeep) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->CanKeepAspectRatio(canKeep); });
  if (!canKeep) return E_POINTER;
  if (!m_MSFilters.IsOverlayMixerNull() || !m_MSFilters.IsVMRNull() || !m_MSFilters.IsEVRNull()) *canKeep = 1;
  return S_OK;
}

// Applies the mode to the renderers present. A VMR or EVR answer replaces the overlay mixer's, and
// with none of the three the result stays E_FAIL.
HRESULT CATVBaseGraph::SetAspectRatioMode(LONG keep) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->SetAspectRatioMode(keep); });
  if (!m_pGraphBuilder) return E_FAIL;
  HRESULT hr = E_FAIL;
  if (!m_MSFilters.IsOverlayMixerNull())
    hr = m_MSFilters.SetOverlayAspectRatioMode(FirstInput(m_MSFilters.GetOverlayMixer().Get()).Get(), keep ? 1 : 0);
  if (!m_MSFilters.IsVMRNull()) {
    // The image mixer in front of the VMR gets the mode too, but its result is overwritten by the
    // VMR's in the next step.
    if (!m_ZelkFilters.IsImageMixerNull()) hr = m_ZelkFilters.SetImageMixerAspectMode(keep ? 1 : 0);
    hr = m_MSFilters.SetVMRAspectRatioMode(keep ? 1 : 0);
  } else if (!m_MSFilters.IsEVRNull()) {
    // The EVR takes 3 for "keep" where the others take 1, so GetKeepAspectRatio tests its mode for
    // nonzero instead of comparing it with 1.
    hr = m_MSFilters.SetEVRAspectRatioMode(keep ? 3 : 0);
  }
  return hr;
}

HRESULT CATVBaseGraph::GetKeepAspectRatio(LONG* keep) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->GetKeepAspectRatio(keep); });
  if (!m_pGraphBuilder || !keep) return E_FAIL;
  *keep = 0;
  HRESULT hr = E_FAIL;
  if (!m_MSFilters.IsOverlayMixerNull()) {
    int32_t mode = 0;
    hr = m_MSFilters.GetOverlayAspectRatioMode(FirstInput(m_MSFilters.GetOverlayMixer().Get()).Get(), &mode);
    if (SUCCEEDED(hr) && mode == 1) *keep = 1;
  }
  // Whatever the overlay mixer answered is replaced when a VMR or EVR is present, the same
  // precedence as in SetAspectRatioMode.
  if (!m_MSFilters.IsVMRNull()) {
    LONG mode = 0;
    // With an image mixer its mode is the one reported, and the VMR is not asked.
    if (!m_ZelkFilters.IsImageMixerNull()) {
      hr = m_ZelkFilters.GetImageMixerAspectMode(&mode);
    } else {
      DWORD vmrMode = 0;
      hr = m_MSFilters.GetVMRAspectRatioMode(&vmrMode);
      mode = static_cast<LONG>(vmrMode);
    }
    *keep = mode == 1 ? 1 : 0;
  } else if (!m_MSFilters.IsEVRNull()) {
    DWORD mode = 0;
    hr = m_MSFilters.GetEVRAspectRatioMode(&mode);
    *keep = mode != 0 ? 1 : 0;
  }
  return hr;
}

// ---- hardware decoding, video information ----

HRESULT CATVBaseGraph::SetDXVAMode(LONG on) {
  LogMessage(1, "[CATVBaseGraph][SetDXVAMode][ENTRY]: %s", on ? "Enable" : "Disable");
  // Stored before anything can fail, so the wish is remembered without a decoder and during
  // time-shift playback. Only bit 0 counts: 1 and 3 store 1, while 2 stores 0.
  m_bDXVA = (on & 1) ? 1 : 0;
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->SetDXVAMode(on); });
  if (m_ZelkFilters.IsVideoDecoderNull()) return E_POINTER;
  HRESULT hr = m_ZelkFilters.SetDecoderDXVAMode(m_bDXVA);
  if (FAILED(hr)) {
    LogMessage(1, "[CATVBaseGraph][SetDXVAMode][DEBUG]: SetDXVAMode fail");
    return hr;
  }
  LONG current = 0;
  // The mode is read back for the log, and the result of this reading is what the caller gets.
  hr = m_ZelkFilters.GetDecoderDXVAMode(&current);
  LogMessage(1, "[CATVBaseGraph][SetDXVAMode][DEBUG]: Current DXVA: %s", current ? "Enable" : "Disable");
  return hr;
}

HRESULT CATVBaseGraph::GetDXVAMode(LONG* on) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->GetDXVAMode(on); });
  // Past this point the answer is the stored wish, not the mode the decoder is actually running
  // in.
  if (!on) return E_POINTER;
  *on = m_bDXVA ? 1 : 0;
  return S_OK;
}

HRESULT CATVBaseGraph::GetDXVASupportLevel(LONG* level) {
  if (!level) return E_POINTER;
  *level = 0;  // the decoder's resolution check answers no in this library
  return S_OK;
}

HRESULT CATVBaseGraph::GetVideoInfo(BYTE* record) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->GetVideoInfo(record); });
  if (m_ZelkFilters.IsVideoDecoderNull()) return E_FAIL;
  if (!record) return E_POINTER;
  // The caller's buffer must be at least as large as a DecoderStatistics record, since the bytes
  // are filled in as one.
  return m_ZelkFilters.GetDecoderStatistics(reinterpret_cast<DecoderStatistics*>(record));
}

// ---- sound ----

HRESULT CATVBaseGraph::SetMute(LONG mute) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->SetMute(mute); });
  // Mute through this call exists only during time-shift playback; SetAudioPathMute handles the
  // sound path of this graph.
  return E_NOTIMPL;
}

HRESULT CATVBaseGraph::GetMute(LONG* mute) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->GetMute(mute); });
  return E_NOTIMPL;
}

// Mutes at the first control available. For sound path 1 that is the audio mixer, then the wave
// effect, then the volume; path 2 uses the volume directly. Unmuting by volume sets 100, whatever
// the level was before.
HRESULT CATVBaseGraph::SetAudioPathMute(LONG mute) {
  HRESULT hr = E_FAIL;
  if (m_nAudioRenderInUse == 1) {
    if (!m_ZelkFilters.IsAudioMixerNull())
      hr = m_ZelkFilters.SetAudioMixerMute(mute ? 1 : 0);
    else if (!m_ZelkFilters.IsWaveEffectNull())
      hr = m_ZelkFilters.SetWaveEffectMute(mute ? 1 : 0);
    else
      hr = SetVolume(mute ? 0 : 100);
  } else if (m_nAudioRenderInUse == 2) {
    hr = SetVolume(mute ? 0 : 100);
  }
  // Sound in the graph stays silent while the card itself is muted: lift that too.
  if (!mute && m_spDeviceCtrl) {
    // From here the card's answer replaces the result of the sound path. The card is unmuted only
    // if bit 0 of its mute state is set and the stream is not paused; a paused stream keeps the
    // card muted.
    LONG deviceMute = 0;
    hr = m_spDeviceCtrl->GetMute(&deviceMute);
    if (SUCCEEDED(hr) && (deviceMute & 1) && !m_bStreamPaused) hr = m_spDeviceCtrl->SetMute(0);
  }
  return hr;
}

HRESULT CATVBaseGraph::GetAudioPathMute(LONG* mute) {
  if (!mute) return E_POINTER;
  // Looks for the state in the same order in which SetAudioPathMute sets it, so both speak to the
  // same control.
  if (m_nAudioRenderInUse == 1) {
    if (!m_ZelkFilters.IsAudioMixerNull()) {
      BOOL muted = 0;
      HRESULT hr = m_ZelkFilters.GetAudioMixerMute(&muted);
      *mute = muted ? 1 : 0;
      return hr;
    }
    if (!m_ZelkFilters.IsWaveEffectNull()) return m_ZelkFilters.GetWaveEffectMute(mute);
  }
  // Path 1 gets here only without an audio mixer and a wave effect. Muted then means volume 0, so
  // a user who turned the volume fully down is reported as muted too.
  if (m_nAudioRenderInUse == 1 || m_nAudioRenderInUse == 2) {
    LONG volume = 0;
    HRESULT hr = GetVolume(&volume);
    *mute = volume == 0 ? 1 : 0;
    return hr;
  }
  return E_FAIL;
}

HRESULT CATVBaseGraph::SetAudioChannel(LONG channel) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->SetAudioChannel(channel); });
  // Maps -1 to 0 and 1 to 1; any other value, 0 included, becomes 2.
  const LONG value = channel == -1 ? 0 : channel == 1 ? 1 : 2;
  // Only the Audio Mixer has a channel control; the Wave Effect's volume would take the code as
  // per cent and silence the sound.
  if (!m_ZelkFilters.IsAudioMixerNull()) return m_ZelkFilters.SetAudioMixerChannel(value);
  return E_NOTIMPL;
}

HRESULT CATVBaseGraph::GetAudioChannel(LONG* channel) {
  if (m_spTimeshiftPlayback) return ForwardLive([&](ILiveControl2* l) { return l->GetAudioChannel(channel); });
  if (!channel) return E_POINTER;
  // Starts at the code that is reported as 0, so a failed reading that writes nothing does not
  // name a single channel. The mapping back mirrors SetAudioChannel: setting 5 stores 2 and reads
  // as 0.
  LONG value = 2;
  HRESULT hr;
  if (!m_ZelkFilters.IsAudioMixerNull())
    hr = m_ZelkFilters.GetAudioMixerChannel(&value);
  else
    return E_NOTIMPL;
  *channel = value == 0 ? -1 : value == 1 ? 1 : 0;
  return hr;
}
