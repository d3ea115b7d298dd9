/*
 * Draws decoded video into a child window of an owner or into a caller's window, and lets
 * applications place, crop, caption and grab the picture. The base class hands each due sample to
 * Render, which keeps it as planar 4:2:0 or turns it into BGRA with overlays blended in; Compose
 * then draws it straight into the window or through an off-screen surface. Picture state is
 * guarded by m_pictureLock. Position setters write "asked" copies under m_placeLock and raise
 * m_placeAsked, and the drawing side takes them over in TakeAskedPlace, so a setter need not wait
 * for a picture being drawn. Where both locks are needed, m_pictureLock is taken first.
 */
#include "platform/dshow/render/cvideorenderer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/com/comptr.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/render/cmixerpinconfig.h"
#include "platform/dshow/render/picture_fit.h"
#include "platform/dshow/render/renderer_controls.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "platform/user/message.h"

namespace {

constexpr char16_t kWindowClass[] = u"VideoRenderer";

// Brightness, contrast, hue and saturation on BGRA pixels, through BT.601 luma and chroma:
// contrast scales luma about black level 16 and chroma with it, brightness adds to luma, hue
// turns chroma, saturation scales it.
void ApplyProcAmp(const CVideoRenderer::ProcAmp& amp, std::vector<BYTE>& bgra) {
  // The neutral settings return before any arithmetic, so an unadjusted picture keeps its exact
  // bytes instead of passing through the rounding of a trip to luma and chroma and back.
  if (amp.brightness == 0 && amp.contrast == 1 && amp.hue == 0 && amp.saturation == 1) return;
  const double angle = amp.hue * 3.14159265358979323846 / 180.0;
  // Hue, saturation and contrast are folded into one pair of factors, so the loop does a single
  // rotation per pixel. With hue 90, saturation 1 and contrast 1, c is 0 and sn is 1: u2 becomes
  // -v and v2 becomes u.
  const double c = std::cos(angle) * amp.saturation * amp.contrast;
  const double sn = std::sin(angle) * amp.saturation * amp.contrast;
  // Rounds first and clamps after, so a result outside the byte range sticks at its end instead of
  // wrapping: 265 becomes 255 and -3 becomes 0.
  auto clip = [](double v) { return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L)); };
  // Steps by whole pixels and leaves the fourth byte, alpha, as it was; an incomplete pixel at the
  // end is not touched.
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    double b = bgra[i], g = bgra[i + 1], r = bgra[i + 2];
    double y = 0.299 * r + 0.587 * g + 0.114 * b;
    // The chroma scales match the factors used on the way back. Pure blue (255, 0, 0 in B, G, R)
    // gives y = 29.07 and u = 127.42, and 29.07 + 1.773 * 127.42 comes back to 255.
    double u = (b - y) * 0.564, v = (r - y) * 0.713;
    // With contrast 1.5 and brightness 10, luma 116 becomes 100 * 1.5 + 16 + 10 = 176, while luma
    // 16 moves only by the brightness.
    y = (y - 16.0) * amp.contrast + 16.0 + amp.brightness;
    double u2 = u * c - v * sn, v2 = v * c + u * sn;
    bgra[i] = clip(y + 1.773 * u2);
    bgra[i + 1] = clip(y - 0.344 * u2 - 0.714 * v2);
    bgra[i + 2] = clip(y + 1.403 * v2);
  }
}

// Finds its renderer in the window's user data, which AttachWindow fills in after the window is
// made. Messages sent during creation therefore see null and fall through to the default handling.
LRESULT VideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* renderer = reinterpret_cast<CVideoRenderer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_PAINT && renderer) {
    // BeginPaint and EndPaint run even when nothing is drawn: they mark the area as painted, and
    // without them Windows would keep sending WM_PAINT.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc && IsWindowVisible(hwnd)) renderer->PaintWindow(dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Keys and the mouse over the picture belong to whoever drains its messages.
  if (renderer && ((message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
                   (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST))) {
    // Input is posted, not sent, so this window does not wait for the drain to handle it. With no
    // drain set, the message goes on to DefWindowProcW.
    OAHWND drain = 0;
    renderer->get_MessageDrain(&drain);
    if (drain) {
      PostMessageW(reinterpret_cast<HWND>(drain), message, wParam, lParam);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The static initialiser runs once even with several renderers starting on different threads,
// because a second registration of the same class name would fail. The first result, failure
// included, is what later calls get.
bool RegisterVideoWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = VideoWindowProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  return registered;
}

// Automation booleans use -1 for true, so any nonzero input is turned into this value before it is
// stored and read back.
constexpr LONG kOaTrue = -1;
constexpr LONG kOaFalse = 0;

// One accepted input type and how libavcodec's libraries name its pixels. YV12 shares the layout
// of I420, so it uses the same pixel format and has its two chroma plane pointers exchanged after
// they are worked out.
struct InputFormat {
  GUID subtype;
  AVPixelFormat pixels;
  bool swapChroma;  // YV12 keeps V before U
};

const InputFormat kInputFormats[] = {
    {MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, false}, {MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, false},
    {MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, true},  {MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, false},
    {MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGRA, false},
};

// Returns an entry of the static table, so the pointer stays good; null means the subtype is not
// supported, which CheckMediaType uses as its test.
const InputFormat* FormatOf(const GUID& subtype) {
  for (const auto& f : kInputFormats)
    if (f.subtype == subtype) return &f;
  return nullptr;
}

// Finds the bitmap header inside either kind of video format block, after checking that the block
// is long enough to hold it. The pointer leads into the media type and lives no longer than it;
// callers copy the header out with memcpy. On a null result frameTime is left unwritten.
const BITMAPINFOHEADER* HeaderOf(const CMediaType& mt, REFERENCE_TIME* frameTime) {
  const BYTE* f = mt.Format();
  if (*mt.FormatType() == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    if (frameTime) std::memcpy(frameTime, f + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), sizeof *frameTime);
    return reinterpret_cast<const BITMAPINFOHEADER*>(f + offsetof(VIDEOINFOHEADER, bmiHeader));
  }
  if (*mt.FormatType() == FORMAT_VideoInfo2 && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
    if (frameTime) std::memcpy(frameTime, f + offsetof(VIDEOINFOHEADER2, AvgTimePerFrame), sizeof *frameTime);
    return reinterpret_cast<const BITMAPINFOHEADER*>(f + offsetof(VIDEOINFOHEADER2, bmiHeader));
  }
  return nullptr;
}

// Rectangles here are half-open, right and bottom being one past the last pixel, so 0 to 720 is
// 720 wide. An inverted rectangle gives a negative number, which is why callers test for <= 0.
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// The input of streams 1 to 3: 32-bit pictures with alpha, kept until the picture they go over.
class COverlayInputPin : public CBaseInputPin {
 public:
  // The stream number is the pin's index on the filter, from 1 up, and is what AddOverlay uses to
  // find the list for this pin's pictures.
  COverlayInputPin(CVideoRenderer* renderer, CCritSec* lock, HRESULT* phr, LPCWSTR name, int stream)
      : CBaseInputPin("COverlayInputPin", renderer, lock, phr, name), m_renderer(renderer), m_stream(stream) {}

  // The renderer is asked first, so the interfaces it offers per stream are found on the pin;
  // whatever it declines goes to the ordinary pin.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv && m_renderer->PinQueryInterface(m_stream, riid, ppv) == S_OK) return S_OK;
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  // Accepts 32-bit pictures up to 8192 on a side. That bound keeps width * height * 4 at no more
  // than 268435456 bytes, well inside an int. The height may be negative, which marks rows stored
  // top first.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (*pmt->Type() != MEDIATYPE_Video ||
        (*pmt->Subtype() != MEDIASUBTYPE_ARGB32 && *pmt->Subtype() != MEDIASUBTYPE_RGB32))
      return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* header = HeaderOf(*pmt, nullptr);
    if (!header) return VFW_E_TYPE_NOT_ACCEPTED;
    BITMAPINFOHEADER h;
    std::memcpy(&h, header, sizeof h);
    return h.biBitCount == 32 && h.biWidth > 0 && h.biWidth <= 8192 && h.biHeight != 0 && std::abs(h.biHeight) <= 8192
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Expects a type that CheckMediaType has accepted, since the header must be there to be copied.
  // A positive height means the bottom row comes first in memory; Receive turns such pictures
  // over.
  HRESULT SetMediaType(const CMediaType* pmt) override {
    HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, HeaderOf(*pmt, nullptr), sizeof h);
    m_width = h.biWidth;
    m_height = std::abs(h.biHeight);
    m_bottomUp = h.biHeight > 0;
    return S_OK;
  }
  // Copies the picture and hands it to AddOverlay without waiting for its time, so the upstream
  // buffer is free again on return. The wait happens in the overlay list, where BlendOverlays
  // picks by time. A picture that cannot be read returns S_OK, which lets the stream carry on.
  HRESULT Receive(IMediaSample* pSample) override {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    BYTE* data = nullptr;
    size_t bytes = static_cast<size_t>(m_width) * m_height * 4;
    if (FAILED(pSample->GetPointer(&data)) || !data || static_cast<size_t>(pSample->GetActualDataLength()) < bytes)
      return S_OK;  // a short picture is skipped, never read past
    std::vector<BYTE> bgra(bytes);
    // Rows are stored top first whatever the input order. For a bottom-up picture of height 4, row
    // 0 is read from row 3 and row 3 from row 0.
    size_t row = static_cast<size_t>(m_width) * 4;
    for (int y = 0; y < m_height; ++y)
      std::memcpy(&bgra[row * y], data + row * (m_bottomUp ? m_height - 1 - y : y), row);
    REFERENCE_TIME start = 0, stop = 0;
    // A sample may have a start but no stop, reported as VFW_S_NO_STOP_TIME. Then only the start
    // is passed on, and the picture stays until another takes its place.
    HRESULT timed = pSample->GetTime(&start, &stop);
    m_renderer->AddOverlay(m_stream, timed == S_OK || timed == VFW_S_NO_STOP_TIME ? &start : nullptr,
                           timed == S_OK ? &stop : nullptr, m_width, m_height, std::move(bgra));
    return S_OK;
  }

 private:
  CVideoRenderer* m_renderer;
  int m_stream;
  int m_width = 0;
  int m_height = 0;
  bool m_bottomUp = false;
};

// Each conversion has a context of its own because sws_getCachedContext rebuilds one whenever
// sizes or formats differ. A BGRA picture uses toBgra and then toWindow, and sharing one context
// would rebuild it twice per picture. Freeing a null context does nothing.
struct CVideoRenderer::Scalers {
  SwsContext* toBgra = nullptr;
  SwsContext* toWindow = nullptr;
  SwsContext* planarToWindow = nullptr;
  ~Scalers() {
    sws_freeContext(toBgra);
    sws_freeContext(toWindow);
    sws_freeContext(planarToWindow);
  }
};

// Kept from picture to picture and made again only when the window's size changes, so a picture
// is converted once into it and blitted once into the window, with no allocation on the way.
struct CVideoRenderer::Surface {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  // The bitmap the device context came with. It has to be selected back before the context is
  // deleted.
  HGDIOBJ old = nullptr;
  BYTE* bits = nullptr;
  LONG width = 0;
  LONG height = 0;

  ~Surface() { Free(); }
  bool Empty() const { return !bits; }
  void Free() {
    // The order matters: GDI does not delete a bitmap that is still selected into a device
    // context, so the old one is put back first, then the context goes, then the bitmap. Resetting
    // the fields makes a second call harmless.
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    dc = nullptr;
    old = nullptr;
    bits = nullptr;
    width = height = 0;
  }
  // Sized `w` x `h`; the pixels are kept when the size is the same.
  bool Fit(LONG w, LONG h) {
    if (bits && w == width && h == height) return true;
    Free();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 is the top one at the lowest address
    // and Row can count forward from bits. At 32 bits a pixel there is no padding between rows.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* memory = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (!bitmap || !memory) {
      Free();
      return false;
    }
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    bits = static_cast<BYTE*>(memory);
    width = w;
    height = h;
    return true;
  }
  // No range check: y must be from 0 to height - 1 on a surface that is not empty. At width 720 a
  // row takes 2880 bytes, so row 2 starts at byte 5760.
  BYTE* Row(LONG y) const { return bits + static_cast<size_t>(y) * static_cast<size_t>(width) * 4; }
  void DrawInto(HDC target) const {
    if (target && bits) BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  }
};

// One class serves several renderer identities. The face chooses the class id and pin name here,
// and later which interfaces NonDelegatingQueryInterface and PinQueryInterface answer.
CVideoRenderer::CVideoRenderer(VideoRendererFace face, IUnknown* pUnk, HRESULT* phr)
    : CRendererBase("CVideoRenderer", pUnk,
                    face == VideoRendererFace::OverlayMixer ? CLSID_OverlayMixer
                    : face == VideoRendererFace::Vmr7       ? CLSID_VideoMixingRenderer
                    : face == VideoRendererFace::Vmr9       ? CLSID_VideoMixingRenderer9
                    : face == VideoRendererFace::Evr        ? CLSID_EnhancedVideoRenderer
                                                            : CLSID_VideoRenderer,
                    face == VideoRendererFace::Evr ? u"EVR Input0" : u"Input0"),
      m_controls(std::make_unique<CRendererControls>(this)),
      m_scalers(std::make_unique<Scalers>()),
      m_face(face),
      m_surface(std::make_unique<Surface>()) {
  // The Overlay Mixer takes caption and teletext pictures over the video from the start, as its
  // original offers an input for each stream joining it.
  if (face == VideoRendererFace::OverlayMixer) SetNumberOfStreams(4);
  if (phr) *phr = S_OK;
}

// Destroys the window only if AttachWindow made it; one given through UseVideoWindow belongs to
// the caller and is left standing.
CVideoRenderer::~CVideoRenderer() {
  if (m_hwnd && m_ownsWindow) DestroyWindow(m_hwnd);
  ReleaseHeldSample();
}

// Lets go of whichever form of the last picture is held, an upstream sample or a decoder picture.
// m_heldData points into the sample's buffer and m_heldPlanes into the picture, so they are
// cleared together with their owners. The copy in m_planar is not touched.
void CVideoRenderer::ReleaseHeldSample() {
  if (m_heldSample) m_heldSample->Release();
  m_heldSample = nullptr;
  m_heldData = nullptr;
  m_heldBytes = 0;
  m_heldPicture.reset();
  m_heldPlanes = {};
}

// Finds the planes of the kept 4:2:0 picture in one of three places: the decoder's picture, the
// held sample, or the copy in m_planar. It is meant for when m_frameFromPlanar is set, with
// m_pictureLock held. The pointers last only until the held picture is released or replaced.
void CVideoRenderer::PlanarPlanes(const BYTE* planes[4], int strides[4]) const {
  if (m_heldPicture) {
    for (int p = 0; p < 3; ++p) {
      planes[p] = m_heldPlanes.data[p];
      strides[p] = m_heldPlanes.stride[p];
    }
    planes[3] = nullptr;
    strides[3] = 0;
    return;
  }
  // Alignment 1 means the planes follow each other without gaps. For 720 x 576, luma starts at 0,
  // the second plane at 414720 and the third at 518400, 622080 bytes in all.
  av_image_fill_arrays(const_cast<uint8_t**>(planes), strides, m_heldSample ? m_heldData : m_planar.data(),
                       AV_PIX_FMT_YUV420P, m_frame.width, m_frame.height, 1);
  // Exchanging two pointers is enough to read a picture that stores V before U; the bytes stay
  // where they are.
  if (m_planarSwapped) std::swap(planes[1], planes[2]);
}

// Called by the base's Stop once the state is already stopped. The bytes are copied before the
// sample is released, because m_heldData points into it. Upstream gets its buffer back, and the
// last picture can still be redrawn from m_planar.
void CVideoRenderer::OnStop() {
  std::lock_guard guard(m_pictureLock);
  // A picture kept by its own reference holds no buffer of upstream's: it stays.
  if (!m_heldSample) return;
  m_planar.assign(m_heldData, m_heldData + m_heldBytes);
  ReleaseHeldSample();
}

// Replaces the last picture with an opaque black one of the same size and draws it. Before a media
// type has set a size there is nothing to fill, so it does nothing. Clearing m_frameFromPlanar is
// what makes drawing use the BGRA buffer filled here.
void CVideoRenderer::ShowBlack() {
  std::lock_guard guard(m_pictureLock);
  if (m_width <= 0 || m_height <= 0) return;
  ReleaseHeldSample();
  m_planar.clear();
  m_frameFromPlanar = false;
  m_frame.width = m_width;
  m_frame.height = m_height;
  m_frame.bgra.assign(static_cast<size_t>(m_width) * m_height * 4, 0);
  for (size_t alpha = 3; alpha < m_frame.bgra.size(); alpha += 4) m_frame.bgra[alpha] = 0xFF;
  m_frameTimed = false;
  if (!m_overlays.empty()) {
    // Subtitles and captions stay over the black as they stayed over the picture.
    m_clean = m_frame.bgra;
    // The black picture has no time, so the blend keeps overlays that were already shown and
    // leaves those still waiting alone.
    BlendOverlays(false, 0);
  } else {
    m_clean.clear();
  }
  Compose();
}

// Puts the current picture into the window outside of a paint message. The caller holds
// m_pictureLock, since the surface and the kept picture are both read here.
void CVideoRenderer::ShowInWindow() {
  TakeAskedPlace();
  // A hidden window's pixels belong to what shows under it.
  if (!m_hwnd || !IsWindowVisible(m_hwnd)) return;
  // The last picture went straight into the window: it goes there again the same way, else
  // through the surface made now.
  if (m_surfaceStale && ComposeStraightIntoWindow()) return;
  if (m_surfaceStale) ComposeSurface();
  if (m_surface->Empty()) return;
  HDC dc = GetDC(m_hwnd);
  m_surface->DrawInto(dc);
  ReleaseDC(m_hwnd, dc);
}

// Draws through the surface, not straight into the window, because a paint's device context is
// clipped to the area that needs it. The surface is made again first if it is missing, has the old
// size, or was passed over by the last picture.
void CVideoRenderer::PaintWindow(HDC dc) {
  std::lock_guard guard(m_pictureLock);
  TakeAskedPlace();
  if (m_surface->Empty() || m_surfaceStale) ComposeSurface();
  m_surface->DrawInto(dc);
}

// Brings the child window in line with m_owner: a window under another owner is destroyed, and a
// new one is made if an owner is set. Windows lets only the thread that created a window destroy
// it, so changes of owner belong on that thread.
HRESULT CVideoRenderer::AttachWindow() {
  // The picture's window is a child of its owner; without an owner there is none to draw in.
  HWND owner = reinterpret_cast<HWND>(m_owner);
  if (m_hwnd && !m_ownsWindow) {
    std::lock_guard guard(m_pictureLock);
    m_hwnd = nullptr;  // the EVR's video window was the caller's: let it go
  }
  if (m_hwnd && (!owner || GetParent(m_hwnd) != owner)) {
    // m_hwnd is cleared under the lock first, so no drawing on another thread starts on a window
    // about to go. The lock is given up before DestroyWindow, which sends messages that are
    // handled before it returns.
    HWND old = m_hwnd;
    {
      std::lock_guard guard(m_pictureLock);
      m_hwnd = nullptr;
    }
    DestroyWindow(old);
  }
  if (!owner || m_hwnd) return S_OK;
  if (!RegisterVideoWindowClass()) return E_FAIL;
  // Windows over the picture (OSD items, overlays) keep their pixels while frames arrive.
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (m_visible ? WS_VISIBLE : 0u);
  const RECT place = Place();
  HWND hwnd = CreateWindowExW(0, kWindowClass, m_caption.c_str(), style, place.left, place.top, Width(place),
                              Height(place), owner, nullptr, nullptr, nullptr);
  if (!hwnd) return E_FAIL;
  // Set before the handle is stored in m_hwnd, so by the time the renderer draws into the window
  // its paint messages already find the renderer. The Compose below shows the last picture without
  // waiting for the next sample.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  std::lock_guard guard(m_pictureLock);
  m_hwnd = hwnd;
  m_ownsWindow = true;
  Compose();
  return S_OK;
}

int CVideoRenderer::GetPinCount() { return 1 + static_cast<int>(m_overlayPins.size()); }

CBasePin* CVideoRenderer::GetPin(int n) {
  if (n == 0) return CRendererBase::GetPin(0);
  // Pin 0 is the main picture from the base class; overlay pin n sits at index n - 1. Numbers
  // outside that range give null.
  if (n >= 1 && n <= static_cast<int>(m_overlayPins.size())) return m_overlayPins[static_cast<size_t>(n - 1)].get();
  return nullptr;
}

// Rebuilds the overlay inputs and all their per-stream state. It needs a stopped filter and no
// connected overlay pin, because the old pins are deleted. A count of 4 means the main picture
// plus pins Input1 to Input3.
HRESULT CVideoRenderer::SetNumberOfStreams(DWORD streams) {
  CAutoLock lock(&m_lock);
  if (streams < 1 || streams > 4) return E_INVALIDARG;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  for (const auto& pin : m_overlayPins)
    if (pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  m_overlayPins.clear();
  {
    std::lock_guard guard(m_pinConfigLock);
    // Each per-pin configuration object was made with its pin's pointer, so those of the deleted
    // overlay pins must go as well. The first belongs to the main pin, which stays.
    if (m_pinConfigs.size() > 1) m_pinConfigs.resize(1);
  }
  for (DWORD i = 1; i < streams; ++i) {
    HRESULT hr = S_OK;
    std::u16string name = u"Input" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    m_overlayPins.push_back(std::make_unique<COverlayInputPin>(this, &m_lock, &hr, name.c_str(), static_cast<int>(i)));
  }
  std::lock_guard guard(m_pictureLock);
  m_overlays.assign(streams - 1, {});
  // A new stream covers the whole picture and its place in the order equals its stream number, so
  // stream 3 starts on top of 2 and 2 on top of 1.
  m_streamRects.assign(streams - 1, MFVideoNormalizedRect{0, 0, 1, 1});
  m_streamOrder.clear();
  for (DWORD i = 1; i < streams; ++i) m_streamOrder.push_back(i);
  // Tells existing pin enumerators that their list is out of date.
  IncrementPinVersion();
  return S_OK;
}

// Gives the Overlay Mixer face a configuration object for each pin, made at the first request and
// kept for later ones. Both pins' own QueryInterface come here first; a refusal sends them on to
// their base class.
HRESULT CVideoRenderer::PinQueryInterface(int stream, REFIID riid, void** ppv) {
  if (m_face != VideoRendererFace::OverlayMixer || (riid != IID_IMixerPinConfig && riid != IID_IMixerPinConfig2))
    return E_NOINTERFACE;
  CBasePin* pin = GetPin(stream);
  if (!pin) return E_NOINTERFACE;
  std::lock_guard guard(m_pinConfigLock);
  // Streams can be asked for in any order. Asking for stream 2 first grows the list to three
  // entries and leaves 0 and 1 null until they are wanted.
  if (m_pinConfigs.size() <= static_cast<size_t>(stream)) m_pinConfigs.resize(static_cast<size_t>(stream) + 1);
  auto& config = m_pinConfigs[static_cast<size_t>(stream)];
  if (!config) config = std::make_unique<CMixerPinConfig>(this, static_cast<IPin*>(pin), stream);
  // One pointer answers both interface ids, since IMixerPinConfig2 extends IMixerPinConfig.
  return GetInterface(static_cast<IMixerPinConfig2*>(config.get()), ppv);
}

HRESULT CVideoRenderer::GetNumberOfStreams(DWORD* streams) {
  if (!streams) return E_POINTER;
  *streams = NumberOfStreams();
  return S_OK;
}

HRESULT CVideoRenderer::SetImageCompositor(IUnknown*) { return E_NOTIMPL; }

HRESULT CVideoRenderer::SetRenderingPrefs(DWORD flags) {
  m_renderingPrefs = flags;
  return S_OK;
}

HRESULT CVideoRenderer::GetRenderingPrefs(DWORD* flags) {
  if (!flags) return E_POINTER;
  *flags = m_renderingPrefs;
  return S_OK;
}

HRESULT CVideoRenderer::SetRenderingMode(DWORD mode) {
  // The renderer draws in a window of its own or its owner's; it has no other way.
  return mode == VMRMode_Windowed ? S_OK : E_NOTIMPL;
}

HRESULT CVideoRenderer::GetRenderingMode(DWORD* mode) {
  if (!mode) return E_POINTER;
  *mode = VMRMode_Windowed;
  return S_OK;
}

// Hands out the control object's interfaces by service. The output is cleared first, so every
// refusal leaves null behind. An unknown service and an unknown interface on a known service
// return different errors.
HRESULT CVideoRenderer::GetService(REFGUID service, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (service == MR_VIDEO_RENDER_SERVICE) {
    if (riid == IID_IMFVideoDisplayControl)
      return GetInterface(static_cast<IMFVideoDisplayControl*>(m_controls.get()), ppv);
    return E_NOINTERFACE;
  }
  if (service == MR_VIDEO_MIXER_SERVICE) {
    if (riid == IID_IMFVideoMixerControl)
      return GetInterface(static_cast<IMFVideoMixerControl*>(m_controls.get()), ppv);
    if (riid == IID_IMFVideoProcessor) return GetInterface(static_cast<IMFVideoProcessor*>(m_controls.get()), ppv);
    return E_NOINTERFACE;
  }
  return MF_E_UNSUPPORTED_SERVICE;
}

HRESULT CVideoRenderer::InitializeRenderer(IMFTransform* mixer, IMFVideoPresenter* presenter) {
  if (!IsStopped()) return MF_E_INVALIDREQUEST;
  // Nulls ask for the renderer's own mixer and presenter, which it already has. An outside one
  // cannot be driven here: refused, and the renderer goes on as it was.
  if (mixer || presenter) return E_NOINTERFACE;
  return S_OK;
}

CVideoRenderer::ProcAmp CVideoRenderer::GetProcAmp() {
  std::lock_guard guard(m_pictureLock);
  return m_procAmp;
}

// Only stores the values: the next rendered picture uses them, and the one on screen stays as it
// is. Values other than the neutral ones also move Render from its direct planar path to the BGRA
// path, where ApplyProcAmp can work.
void CVideoRenderer::SetProcAmp(const ProcAmp& values) {
  std::lock_guard guard(m_pictureLock);
  m_procAmp = values;
}

// Stream 0 is part of the placement state and is redrawn at once. An overlay's rectangle is kept
// by stream - 1, so stream 2 is entry 1, and takes effect the next time overlays are blended.
HRESULT CVideoRenderer::SetStreamRect(DWORD stream, const MFVideoNormalizedRect& rect) {
  if (stream == 0) {
    // The main picture's part of the destination; a held picture moves too.
    {
      std::lock_guard place(m_placeLock);
      if (std::memcmp(&m_askedMainRect, &rect, sizeof rect) == 0) return S_OK;
      m_askedMainRect = rect;
    }
    m_placeAsked = true;
    ShowAskedPlace();
    return S_OK;
  }
  std::lock_guard guard(m_pictureLock);
  if (stream > m_streamRects.size()) return MF_E_INVALIDSTREAMNUMBER;
  m_streamRects[stream - 1] = rect;
  return S_OK;
}

HRESULT CVideoRenderer::GetStreamRect(DWORD stream, MFVideoNormalizedRect* rect) {
  if (stream == 0) {
    std::lock_guard place(m_placeLock);
    *rect = m_askedMainRect;
    return S_OK;
  }
  std::lock_guard guard(m_pictureLock);
  if (stream > m_streamRects.size()) return MF_E_INVALIDSTREAMNUMBER;
  *rect = m_streamRects[stream - 1];
  return S_OK;
}

// The main picture stays at the bottom: it accepts only place 0, and no overlay may take that
// place. Two overlays may share a number, in which case BlendOverlays keeps them in stream order.
HRESULT CVideoRenderer::SetStreamOrder(DWORD stream, DWORD z) {
  std::lock_guard guard(m_pictureLock);
  if (stream > m_streamOrder.size()) return MF_E_INVALIDSTREAMNUMBER;
  if (stream == 0) return z == 0 ? S_OK : E_INVALIDARG;
  if (z == 0) return E_INVALIDARG;
  m_streamOrder[stream - 1] = z;
  return S_OK;
}

HRESULT CVideoRenderer::GetStreamOrder(DWORD stream, DWORD* z) {
  if (!z) return E_POINTER;
  std::lock_guard guard(m_pictureLock);
  if (stream > m_streamOrder.size()) return MF_E_INVALIDSTREAMNUMBER;
  *z = stream == 0 ? 0 : m_streamOrder[stream - 1];
  return S_OK;
}

// Switches to drawing in a window the caller owns; null leaves the renderer with no window. The
// renderer's own window is removed first through put_Owner(0), before m_pictureLock is taken here,
// because AttachWindow takes that lock itself.
HRESULT CVideoRenderer::UseVideoWindow(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return E_INVALIDARG;
  if (m_hwnd && m_ownsWindow) {
    put_Owner(0);
  }
  std::lock_guard guard(m_pictureLock);
  m_hwnd = hwnd;
  m_ownsWindow = false;
  if (hwnd) {
    // The picture fills the window's client area unless a destination was set.
    RECT client{};
    GetClientRect(hwnd, &client);
    {
      std::lock_guard place(m_placeLock);
      m_place = {0, 0, Width(client), Height(client)};
      m_windowSized = true;
    }
    m_placeAsked = true;
    TakeAskedPlace();
    Compose();
  }
  return S_OK;
}

HRESULT CVideoRenderer::RepaintVideo() {
  std::lock_guard guard(m_pictureLock);
  Compose();
  return S_OK;
}

// Queues one overlay picture, usually from an overlay pin's thread. A null start means it applies
// at once, a null stop that it has no end. Streams that do not exist are ignored. Normally the
// picture is blended into the next main picture; when none may come soon, the last one is redrawn
// with it.
void CVideoRenderer::AddOverlay(int stream, const REFERENCE_TIME* start, const REFERENCE_TIME* stop, int width,
                                int height, std::vector<BYTE> bgra) {
  constexpr size_t kKept = 16;  // pictures waiting for their time, per stream
  std::lock_guard guard(m_pictureLock);
  if (stream < 1 || static_cast<size_t>(stream) > m_overlays.size()) return;
  auto& list = m_overlays[static_cast<size_t>(stream - 1)];
  Overlay o;
  o.timed = start != nullptr;
  o.start = start ? *start : 0;
  o.hasStop = stop != nullptr;
  o.stop = stop ? *stop : 0;
  o.width = width;
  o.height = height;
  o.bgra = std::move(bgra);
  if (o.width > 0 && o.height > 0 && o.bgra.size() >= static_cast<size_t>(o.width) * o.height * 4) {
    const BYTE* pixels = o.bgra.data();
    const size_t rowBytes = static_cast<size_t>(o.width) * 4;
    // Looks for a pixel that is not fully transparent. The first and last such rows are stored so
    // that BlendOverlays can skip the empty part of a page, which for a caption near the bottom is
    // most of it.
    auto shown = [&](int row) {
      const BYTE* p = pixels + static_cast<size_t>(row) * rowBytes;
      for (size_t at = 3; at < rowBytes; at += 4)
        if (p[at] != 0) return true;
      return false;
    };
    int first = 0;
    while (first < o.height && !shown(first)) ++first;
    int last = o.height - 1;
    while (last > first && !shown(last)) --last;
    o.firstShownRow = first;
    // A fully transparent picture is marked by a last row below the first: with height 4 the
    // search ends at first = 4, and last is set to -1.
    o.lastShownRow = first < o.height ? last : -1;
  }
  const bool untimed = !o.timed;
  if (untimed) list.clear();  // an untimed picture replaces what was there at once
  list.push_back(std::move(o));
  // The picture on screen may have been kept as planar only, without a BGRA version. Turning it
  // into BGRA here also fills m_clean, which the redraw below depends on.
  FrameFromPlanar();
  // When a seventeenth picture arrives the oldest is dropped, so a stream whose times never come
  // due cannot grow without limit.
  if (list.size() > kKept) list.erase(list.begin());
  // While paused no new picture comes to carry it, nor while the stream holds a still (a DVD
  // menu whose highlight moves): the held one is shown again with it.
  if ((m_State == State_Paused || untimed) && !m_clean.empty() && m_clean.size() == m_frame.bgra.size()) {
    // Blending overwrites pixels, so it starts again from the picture without overlays. Blending
    // onto the last result would leave the old caption visible under the new one.
    m_frame.bgra = m_clean;
    BlendOverlays(m_frameTimed, m_frameTime0);
    Compose();
  }
}

// Blends the due overlay of each stream into m_frame.bgra in place and discards pictures that have
// been overtaken. The caller holds m_pictureLock and has saved m_clean if the bare picture will be
// needed again.
void CVideoRenderer::BlendOverlays(bool timed, REFERENCE_TIME time) {
  // Lower places in the order first, so higher ones blend over them.
  std::vector<size_t> order(m_overlays.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    // If streams 1 to 3 have places 3, 1 and 2, the indices come out as 1, 2, 0: stream 2 is drawn
    // first and stream 1 last, on top. The stable sort keeps equal places in stream order.
    return (a < m_streamOrder.size() ? m_streamOrder[a] : a) < (b < m_streamOrder.size() ? m_streamOrder[b] : b);
  });
  for (size_t index : order) {
    auto& list = m_overlays[index];
    // The newest picture whose time has come; older ones are done with. A picture without a time
    // (a still, a held picture) keeps the one shown last: one still waiting is not due for it.
    size_t chosen = list.size();
    // The last match wins. With starts 100, 200 and 300 and a picture at 250, index 1 is chosen;
    // the entry at 100 is then erased and the one at 300 stays queued.
    for (size_t i = 0; i < list.size(); ++i)
      if (!list[i].timed || (timed ? list[i].start <= time : list[i].shown)) chosen = i;
    if (chosen == list.size()) continue;
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(chosen));
    Overlay& o = list.front();
    // An overlay past its stop is skipped but stays at the front of the list until a newer one
    // becomes due and pushes it out.
    if (o.hasStop && timed && o.stop <= time) continue;
    o.shown = true;
    if (o.width <= 0 || o.height <= 0) continue;
    // Scaled to its rectangle of the part of the picture shown (the source rectangle: an
    // overscan crop cuts the broadcast picture, never a page drawn over it) by nearest pixel,
    // blended by its alpha.
    MFVideoNormalizedRect place = index < m_streamRects.size() ? m_streamRects[index] : MFVideoNormalizedRect{0, 0, 1, 1};
    // The source rectangle may reach outside the frame, so it is clamped to it, with each right or
    // bottom edge no smaller than its left or top. If nothing remains, the whole frame is used
    // instead.
    const int sx0 = std::clamp(static_cast<int>(m_source.left), 0, m_frame.width);
    const int sx1 = std::clamp(static_cast<int>(m_source.right), sx0, m_frame.width);
    const int sy0 = std::clamp(static_cast<int>(m_source.top), 0, m_frame.height);
    const int sy1 = std::clamp(static_cast<int>(m_source.bottom), sy0, m_frame.height);
    const bool cropped = sx1 > sx0 && sy1 > sy0;
    const int left = cropped ? sx0 : 0, top = cropped ? sy0 : 0;
    const int width = cropped ? sx1 - sx0 : m_frame.width, height = cropped ? sy1 - sy0 : m_frame.height;
    // The normalised rectangle is applied to the visible part. With 720 visible columns starting
    // at 0, left 0.25 and right 0.75 give columns 180 to 540.
    int x0 = left + static_cast<int>(std::lround(place.left * width));
    int x1 = left + static_cast<int>(std::lround(place.right * width));
    int y0 = top + static_cast<int>(std::lround(place.top * height));
    int y1 = top + static_cast<int>(std::lround(place.bottom * height));
    x0 = std::clamp(x0, 0, m_frame.width);
    x1 = std::clamp(x1, x0, m_frame.width);
    y0 = std::clamp(y0, 0, m_frame.height);
    y1 = std::clamp(y1, y0, m_frame.height);
    if (x1 <= x0 || y1 <= y0) continue;
    if (o.lastShownRow < o.firstShownRow) continue;  // wholly transparent
    if (o.bgra.size() < static_cast<size_t>(o.width) * o.height * 4) continue;
    // Each column's source pixel, worked out once per overlay instead of once per pixel.
    std::vector<int> columns(static_cast<size_t>(x1 - x0));
    // The table holds byte offsets. For a 360-wide overlay drawn 720 wide, column 101 takes source
    // pixel 101 * 360 / 720 = 50, which is offset 200.
    for (int x = x0; x < x1; ++x)
      columns[static_cast<size_t>(x - x0)] = static_cast<int>(static_cast<long long>(x - x0) * o.width / (x1 - x0)) * 4;
    const BYTE* source = o.bgra.data();
    BYTE* frame = m_frame.bgra.data();
    for (int y = y0; y < y1; ++y) {
      int oy = static_cast<int>(static_cast<long long>(y - y0) * o.height / (y1 - y0));
      if (oy < o.firstShownRow || oy > o.lastShownRow) continue;
      const BYTE* sourceRow = source + static_cast<size_t>(oy) * o.width * 4;
      BYTE* d = frame + (static_cast<size_t>(y) * m_frame.width + x0) * 4;
      for (const int column : columns) {
        const BYTE* s = sourceRow + column;
        const unsigned a = s[3];
        // Colours are not premultiplied: each is mixed by alpha out of 255, with 127 added to
        // round. Source 200 at alpha 128 over 100 gives (25600 + 12700 + 127) / 255 = 150. The
        // frame's own alpha byte is left alone.
        if (a != 0)
          for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>((s[c] * a + d[c] * (255 - a) + 127) / 255);
        d += 4;
      }
    }
  }
}

// Offers the window and picture interfaces for every face, and the VMR or EVR ones only for the
// face they belong to, so an application sees the interfaces of the renderer it asked for. The
// mixer controls are answered by the separate m_controls object.
HRESULT CVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  if (riid == IID_IBasicVideo) return GetInterface(static_cast<IBasicVideo*>(this), ppv);
  if (riid == IID_IVMRAspectRatioControl && m_face == VideoRendererFace::Vmr7)
    return GetInterface(static_cast<IVMRAspectRatioControl*>(this), ppv);
  if (riid == IID_IVMRAspectRatioControl9 && m_face == VideoRendererFace::Vmr9)
    return GetInterface(static_cast<IVMRAspectRatioControl9*>(this), ppv);
  if (riid == IID_IVMRFilterConfig && m_face == VideoRendererFace::Vmr7)
    return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
  if (riid == IID_IVMRFilterConfig9 && m_face == VideoRendererFace::Vmr9)
    return GetInterface(static_cast<IVMRFilterConfig9*>(this), ppv);
  if (riid == IID_IVMRMixerControl9 && m_face == VideoRendererFace::Vmr9)
    return GetInterface(static_cast<IVMRMixerControl9*>(m_controls.get()), ppv);
  if (m_face == VideoRendererFace::Evr) {
    if (riid == IID_IEVRFilterConfig) return GetInterface(static_cast<IEVRFilterConfig*>(this), ppv);
    if (riid == IID_IMFGetService) return GetInterface(static_cast<IMFGetService*>(this), ppv);
    if (riid == IID_IMFVideoRenderer) return GetInterface(static_cast<IMFVideoRenderer*>(this), ppv);
  }
  return CRendererBase::NonDelegatingQueryInterface(riid, ppv);
}

// Accepts the subtypes of kInputFormats in either video format block, with sides up to 8192. The
// height may be negative but not 0, since the sign only tells the row order.
HRESULT CVideoRenderer::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() != MEDIATYPE_Video || !FormatOf(*pmt->Subtype())) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* header = HeaderOf(*pmt, nullptr);
  if (!header) return VFW_E_TYPE_NOT_ACCEPTED;
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  if (h.biWidth <= 0 || h.biWidth > 8192 || h.biHeight == 0 || std::abs(h.biHeight) > 8192)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// Takes over a new picture size, on connection and also when a sample carries a new type
// mid-stream. Asked crops and the window's size are adjusted under m_placeLock inside
// m_pictureLock, then taken into use at once.
HRESULT CVideoRenderer::SetMediaType(const CMediaType* pmt) {
  if (CheckMediaType(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  BITMAPINFOHEADER h;
  REFERENCE_TIME frameTime = 0;
  std::memcpy(&h, HeaderOf(*pmt, &frameTime), sizeof h);
  bool sizeChanged = false;
  {
    std::lock_guard guard(m_pictureLock);
    m_subtype = *pmt->Subtype();
    // The sign of the height matters only for RGB; YUV pictures are read top row first whatever it
    // says.
    m_bottomUp = m_subtype == MEDIASUBTYPE_RGB32 && h.biHeight > 0;
    // The first type after construction has no earlier size to differ from, so it raises no size
    // event.
    sizeChanged = m_width != 0 && (m_width != h.biWidth || m_height != std::abs(h.biHeight));
    m_width = h.biWidth;
    m_height = std::abs(h.biHeight);
    m_frameTime = frameTime;
    // Without other information the shape follows the pixel counts. A VIDEOINFOHEADER2 may give a
    // display shape instead, such as 16:9 for 720 x 576; a ratio with a zero or a number above
    // 65535 is ignored.
    m_aspectX = m_width;
    m_aspectY = m_height;
    if (*pmt->FormatType() == FORMAT_VideoInfo2) {
      VIDEOINFOHEADER2 v2;
      std::memcpy(&v2, pmt->Format(), sizeof v2);
      if (v2.dwPictAspectRatioX > 0 && v2.dwPictAspectRatioY > 0 && v2.dwPictAspectRatioX <= 65535 &&
          v2.dwPictAspectRatioY <= 65535) {
        m_aspectX = static_cast<LONG>(v2.dwPictAspectRatioX);
        m_aspectY = static_cast<LONG>(v2.dwPictAspectRatioY);
      }
    }
    {
      std::lock_guard place(m_placeLock);
      if (!m_askedDefaultSource && m_askedVideoWidth > 0 && m_askedVideoHeight > 0 &&
          (m_askedVideoWidth != m_width || m_askedVideoHeight != m_height)) {
        // A crop asked of the old size (an overscan) covers the same share of the new picture:
        // kept in its pixels it would cut one side of a smaller picture and stretch the rest
        // until the owner asks again, if it ever does.
        m_askedSource = ScalePictureRect(m_askedSource, m_askedVideoWidth, m_askedVideoHeight, m_width, m_height);
        // Too small to keep on the new picture: the whole picture.
        if (Width(m_askedSource) <= 0 || Height(m_askedSource) <= 0) m_askedDefaultSource = true;
        m_placeAsked = true;
      }
      m_askedVideoWidth = m_width;
      m_askedVideoHeight = m_height;
      // Until someone sets a size, the window follows the picture: its corner stays and its width
      // and height become the picture's.
      if (!m_windowSized) {
        m_place = {m_place.left, m_place.top, m_place.left + m_width, m_place.top + m_height};
        m_placeAsked = true;
      }
    }
    TakeAskedPlace();
    // Needed even when nothing was asked, because the default source rectangle is built from the
    // picture size that has just changed.
    ResetSourceAndDestination();
  }
  // The owner learns of the new size through the graph's notify window.
  if (sizeChanged) NotifyEvent(EC_VIDEO_SIZE_CHANGED, (m_height << 16) | (m_width & 0xFFFF), 0);
  return S_OK;
}

// Recomputes the rectangles that stand for "all of it" from the current picture and window sizes.
// Rectangles set explicitly are left as they are.
void CVideoRenderer::ResetSourceAndDestination() {
  if (m_defaultSource) m_source = {0, 0, m_width, m_height};
  if (m_defaultDestination) m_destination = {0, 0, Width(m_window), Height(m_window)};
}

RECT CVideoRenderer::Place() {
  std::lock_guard place(m_placeLock);
  return m_place;
}

// Answers from the asked values, so a caller reads back what it has just set even if no picture
// has been drawn with it yet. A default source is the whole picture at its present size.
RECT CVideoRenderer::Source() {
  std::lock_guard place(m_placeLock);
  return m_askedDefaultSource ? RECT{0, 0, m_askedVideoWidth, m_askedVideoHeight} : m_askedSource;
}

RECT CVideoRenderer::Destination() {
  std::lock_guard place(m_placeLock);
  return m_askedDefaultDestination ? RECT{0, 0, Width(m_place), Height(m_place)} : m_askedDestination;
}

// Moves the asked placement into the values used for drawing; the caller holds m_pictureLock. The
// flag is cleared before the values are copied: a setter that comes in after the copy raises it
// again and is picked up next time. Clearing it afterwards could lose that change.
void CVideoRenderer::TakeAskedPlace() {
  if (!m_placeAsked.exchange(false)) return;
  {
    std::lock_guard place(m_placeLock);
    m_window = m_place;
    m_destination = m_askedDestination;
    m_defaultDestination = m_askedDefaultDestination;
    m_aspectMode = m_askedAspectMode;
    m_source = m_askedSource;
    m_defaultSource = m_askedDefaultSource;
    m_mainRect = m_askedMainRect;
  }
  ResetSourceAndDestination();
  m_surfaceStale = true;  // the surface holds the old size: made again when next shown
}

// Makes a changed placement visible without blocking the setter. While running it only asks for a
// paint; otherwise it redraws here if the picture lock is free.
void CVideoRenderer::ShowAskedPlace() {
  if (State() == State_Running) {
    // A picture is on its way; a stream that has ended or stalls is drawn by the paint.
    if (m_hwnd && IsWindowVisible(m_hwnd)) InvalidateRect(m_hwnd, nullptr, FALSE);
    return;
  }
  // If another thread holds the lock, this gives up and the flag stays raised for the next draw.
  // If a draw in between has already taken the change, the flag is down and nothing is drawn
  // twice.
  std::unique_lock guard(m_pictureLock, std::try_to_lock);
  if (guard.owns_lock() && m_placeAsked) Compose();
}

// The base class compares this with how far the clock is past the sample's time. At 50 pictures a
// second the frame time is 200000, so one more than 20 ms late is dropped, unless nothing has been
// shown for 250 ms.
REFERENCE_TIME CVideoRenderer::LateLimit() const {
  // A picture more than a frame behind (or 40 ms without a known rate) is dropped.
  return m_frameTime > 0 ? m_frameTime : 400000;
}

// Turns one sample into the current picture and draws it. A sample that arrives while paused comes
// here twice, first as the preroll and again when it is due, so nothing may rely on seeing a
// sample once. Pictures that cannot be read return S_OK and leave the stream running.
HRESULT CVideoRenderer::Render(IMediaSample* pSample, bool) {
  // A picture its sample carries by reference is read from the decoder's own planes.
  SamplePlanes carried;
  // Owns the decoder's picture behind the plane pointers. When it is empty, the code below reads
  // the sample's bytes instead.
  std::shared_ptr<const void> carrier;
  ComPtr<ISamplePicture> picture;
  if (SUCCEEDED(pSample->QueryInterface(IID_ISamplePicture, reinterpret_cast<void**>(&picture))) && picture &&
      picture->GetPicture(&carried, &carrier) != S_OK)
    carrier.reset();
  std::lock_guard guard(m_pictureLock);
  const InputFormat* format = FormatOf(m_subtype);
  if (!format || m_width <= 0 || m_height <= 0) return S_OK;
  if (carrier && (format->pixels != AV_PIX_FMT_YUV420P || format->swapChroma || carried.width != m_width ||
                  carried.height != m_height))
    carrier.reset();  // not the picture the type says: read as bytes
  int needed = av_image_get_buffer_size(format->pixels, m_width, m_height, 1);
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  BYTE* data = nullptr;
  if (carrier) {
    for (int p = 0; p < 3; ++p) {
      planes[p] = carried.data[p];
      strides[p] = carried.stride[p];
    }
  } else {
    if (FAILED(pSample->GetPointer(&data)) || !data) return S_OK;
    // A short picture is skipped, never read past.
    if (needed <= 0 || pSample->GetActualDataLength() < needed) return S_OK;
    av_image_fill_arrays(const_cast<uint8_t**>(planes), strides, data, format->pixels, m_width, m_height, 1);
    if (format->swapChroma) std::swap(planes[1], planes[2]);
    // Starts at the last row and walks backwards, which turns the picture over without copying it.
    // With 4 rows of 16 bytes, reading starts at byte 48 with a stride of -16.
    if (m_bottomUp) {
      planes[0] += static_cast<ptrdiff_t>(strides[0]) * (m_height - 1);
      strides[0] = -strides[0];
    }
  }
  m_frame.width = m_width;
  m_frame.height = m_height;
  REFERENCE_TIME start = 0, stop = 0;
  // Uses the time the sample carries, not the one the base class mapped onto the graph clock,
  // because overlay pictures are stored with the times of their own samples and the two are
  // compared directly.
  m_frameTimed = SUCCEEDED(pSample->GetTime(&start, &stop));
  m_frameTime0 = start;
  const bool noOverlay =
      std::all_of(m_overlays.begin(), m_overlays.end(), [](const std::vector<Overlay>& list) { return list.empty(); });
  // A default ProcAmp serves as the neutral setting. Any adjustment, or a queued overlay on any
  // stream, needs BGRA pixels and so rules out the direct path.
  const ProcAmp plain;
  if (format->pixels == AV_PIX_FMT_YUV420P && !m_bottomUp && noOverlay && m_procAmp.brightness == plain.brightness &&
      m_procAmp.contrast == plain.contrast && m_procAmp.hue == plain.hue && m_procAmp.saturation == plain.saturation) {
    // The usual picture: kept as it came (a third of its BGRA size) and converted once, scaled,
    // straight into the window; its BGRA at its own size is made only when asked for.
    // Kept for a later redraw: the decoder's picture by its own reference when the sample carries
    // one; else the sample itself while upstream has at least two more buffers to fill (held until
    // the next picture, so nothing waits on it), else a copy; never a sample once stopping (OnStop,
    // after the state changes, gives back what is held).
    IMemAllocator* allocator = m_pin ? m_pin->PeekAllocator() : nullptr;
    ALLOCATOR_PROPERTIES props{};
    if (carrier) {
      ReleaseHeldSample();
      m_heldPicture = std::move(carrier);
      m_heldPlanes = carried;
      m_planar.clear();
    } else if (!IsStopped() && allocator && SUCCEEDED(allocator->GetProperties(&props)) && props.cBuffers >= 3) {
      // This reference is given back in ReleaseHeldSample and keeps the bytes behind m_heldData
      // valid. It is taken before the old one is dropped, because both can be the same sample when
      // a preroll picture is rendered again.
      pSample->AddRef();
      ReleaseHeldSample();
      m_heldSample = pSample;
      m_heldData = data;
      m_heldBytes = static_cast<size_t>(needed);
      m_planar.clear();
    } else {
      ReleaseHeldSample();
      m_planar.assign(data, data + needed);
    }
    m_planarSwapped = format->swapChroma;
    m_frameFromPlanar = true;
    // There is no BGRA copy of this picture yet. Emptying the old one keeps AddOverlay from
    // redrawing an earlier picture; FrameFromPlanar fills it when an overlay arrives.
    m_clean.clear();
    Compose();
    return S_OK;
  }
  m_frameFromPlanar = false;
  ReleaseHeldSample();
  m_frame.bgra.resize(static_cast<size_t>(m_width) * m_height * 4);
  // sws_getCachedContext returns the old context if it still fits, or frees it and makes another,
  // so the stored pointer must be replaced by the result each time.
  SwsContext* scaler = m_scalers->toBgra =
      sws_getCachedContext(m_scalers->toBgra, m_width, m_height, format->pixels, m_width, m_height, AV_PIX_FMT_BGRA,
                           SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler) return S_OK;
  uint8_t* target[4] = {m_frame.bgra.data(), nullptr, nullptr, nullptr};
  int targetStrides[4] = {m_width * 4, 0, 0, 0};
  sws_scale(scaler, planes, strides, 0, m_height, target, targetStrides);
  // Colour adjustment comes before the overlays, so captions keep their own colours. The copy in
  // m_clean is taken between the two and holds the adjusted picture without captions.
  ApplyProcAmp(m_procAmp, m_frame.bgra);
  if (!m_overlays.empty()) {
    m_clean = m_frame.bgra;
    BlendOverlays(m_frameTimed, start);
  }
  Compose();
  return S_OK;
}

// Draws the current picture with the latest placement; the caller holds m_pictureLock. The direct
// route avoids an extra copy, and when it declines, the surface is filled and then copied to the
// window.
void CVideoRenderer::Compose() {
  TakeAskedPlace();
  if (ComposeStraightIntoWindow()) return;
  ComposeSurface();
  ShowInWindow();
}

// Makes the BGRA version of a picture kept as planar, for overlays and for GetCurrentImage.
// Clearing the flag first means the work is done once per picture, and later redraws use the BGRA
// pixels. If no scaler can be made, the buffer is left empty.
void CVideoRenderer::FrameFromPlanar() {
  if (!m_frameFromPlanar) return;
  m_frameFromPlanar = false;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  PlanarPlanes(planes, strides);
  m_frame.bgra.resize(static_cast<size_t>(m_frame.width) * m_frame.height * 4);
  SwsContext* scaler = m_scalers->toBgra =
      sws_getCachedContext(m_scalers->toBgra, m_frame.width, m_frame.height, AV_PIX_FMT_YUV420P, m_frame.width,
                           m_frame.height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler) {
    m_frame.bgra.clear();
    return;
  }
  uint8_t* target[4] = {m_frame.bgra.data(), nullptr, nullptr, nullptr};
  int targetStrides[4] = {m_frame.width * 4, 0, 0, 0};
  sws_scale(scaler, planes, strides, 0, m_frame.height, target, targetStrides);
  if (!m_overlays.empty()) m_clean = m_frame.bgra;
}

// Fills the off-screen surface at the window's size. With an empty window or no bitmap it returns
// early and leaves m_surfaceStale as it was, so a stale surface is tried again at the next draw.
void CVideoRenderer::ComposeSurface() {
  LONG w = Width(m_window), h = Height(m_window);
  if (w <= 0 || h <= 0 || !m_surface->Fit(w, h)) return;
  ComposeInto(WindowRows{m_surface->bits, static_cast<size_t>(w) * 4}, w, h);
  m_surfaceStale = false;
}

// Converts the kept picture directly into the window's pixels. It returns false, having drawn
// nothing, whenever a condition is not met, and the caller then goes through the surface.
bool CVideoRenderer::ComposeStraightIntoWindow() {
  // Only the usual picture, kept as it came: anything else is made in the surface first.
  if (!m_frameFromPlanar || !m_hwnd || !IsWindowVisible(m_hwnd)) return false;
  const LONG w = Width(m_window), h = Height(m_window);
  RECT client{};
  // The real client area must match the size being drawn for. Just after a move or resize the two
  // can differ, and then the surface path is used.
  if (w <= 0 || h <= 0 || !GetClientRect(m_hwnd, &client) || Width(client) != w || Height(client) != h) return false;
  HDC dc = GetDC(m_hwnd);
  BYTE* bits = nullptr;
  INT rowBytes = 0;
  POINT origin{};
  RECT drawable{};
  // The whole window must be there to draw on: a window over the picture (the on-screen display)
  // or one cutting it off keeps the surface path, which draws through the clip.
  bool whole = dc && GdiSurfaceRows(dc, &bits, &rowBytes, &origin, &drawable) && drawable.left == origin.x &&
               drawable.top == origin.y && drawable.right == origin.x + w && drawable.bottom == origin.y + h;
  // Address of the window's top-left pixel in the shared rows. With 7680 bytes a row and the
  // window at (100, 50), that is 50 * 7680 + 100 * 4 = 384400 bytes in.
  BYTE* first = whole ? bits + static_cast<size_t>(origin.y) * static_cast<size_t>(rowBytes) +
                            static_cast<size_t>(origin.x) * 4
                      : nullptr;
  // libswscale converts rows that start 16 bytes apart with its vector code and others without,
  // rounding a little differently: the window must get the same pixels as its surface would.
  whole = whole && reinterpret_cast<uintptr_t>(first) % 16 == 0 && rowBytes % 16 == 0 &&
          (static_cast<size_t>(w) * 4) % 16 == 0;
  if (whole) {
    ComposeInto(WindowRows{first, static_cast<size_t>(rowBytes)}, w, h);
    // This picture bypassed the surface, which still holds an older one. The mark makes
    // PaintWindow and WindowPixels build it again before they use it.
    m_surfaceStale = true;
  }
  if (dc) ReleaseDC(m_hwnd, dc);
  return whole;
}

// Lays out one whole window image in the given rows: border around, picture inside, clipped to w
// by h. Both the surface and the direct route use it, so they follow the same geometry. The caller
// holds m_pictureLock.
void CVideoRenderer::ComposeInto(WindowRows surface, LONG w, LONG h) {
  // COLORREF is 0x00BBGGRR; the surface is B, G, R, A in memory.
  const uint32_t border = 0xFF000000u | ((m_borderColor & 0xFF) << 16) | (m_borderColor & 0xFF00) |
                          ((m_borderColor >> 16) & 0xFF);
  // Fills columns x0 up to but not including x1, and nothing when the range is empty. A border
  // colour of 0x00FF8040 is written as 0xFF4080FF, red and blue having changed places.
  auto fillBorder = [&](LONG y, LONG x0, LONG x1) {
    if (x1 <= x0) return;
    auto* row = reinterpret_cast<uint32_t*>(surface.Row(y));
    std::fill(row + x0, row + x1, border);
  };
  // The part of the destination inside the window, and the source rectangle inside the picture.
  RECT src = m_source;
  // Each far edge is clamped against the near edge already clamped, so the width and height can
  // reach zero but not go negative.
  src.left = std::clamp(src.left, LONG{0}, static_cast<LONG>(m_frame.width));
  src.right = std::clamp(src.right, src.left, static_cast<LONG>(m_frame.width));
  src.top = std::clamp(src.top, LONG{0}, static_cast<LONG>(m_frame.height));
  src.bottom = std::clamp(src.bottom, src.top, static_cast<LONG>(m_frame.height));
  RECT dst = m_destination;
  if (m_aspectMode == VMR_ARMODE_LETTER_BOX) dst = FitPictureRect(dst, m_aspectX, m_aspectY);
  if (m_mainRect.left != 0 || m_mainRect.top != 0 || m_mainRect.right != 1 || m_mainRect.bottom != 1) {
    // The mixer's output rectangle for the main stream: its part of the destination.
    const double w0 = Width(dst), h0 = Height(dst);
    const LONG left = dst.left, top = dst.top;
    // Applied after the letterbox, so the fractions refer to the fitted picture and not to the
    // bars around it. For a destination 1280 wide at 0, left 0.5 and right 1 give 640 to 1280.
    dst.left = left + static_cast<LONG>(std::lround(m_mainRect.left * w0));
    dst.right = left + static_cast<LONG>(std::lround(m_mainRect.right * w0));
    dst.top = top + static_cast<LONG>(std::lround(m_mainRect.top * h0));
    dst.bottom = top + static_cast<LONG>(std::lround(m_mainRect.bottom * h0));
  }
  const bool drawn = (m_frameFromPlanar || !m_frame.bgra.empty()) && Width(src) > 0 && Height(src) > 0 && Width(dst) > 0 && Height(dst) > 0;
  // The picture's rows inside the window; everything else is border, painted once per pixel.
  const LONG x0 = drawn ? std::clamp(dst.left, LONG{0}, w) : 0, x1 = drawn ? std::clamp(dst.right, x0, w) : 0;
  // If there is nothing to draw, all four edges are 0 and the loop below paints the whole window
  // as border. In a 1280-wide window with the picture at 160 to 1120, it paints 160 columns on
  // each side.
  const LONG y0 = drawn ? std::clamp(dst.top, LONG{0}, h) : 0, y1 = drawn ? std::clamp(dst.bottom, y0, h) : 0;
  for (LONG y = 0; y < h; ++y) {
    if (y < y0 || y >= y1 || x1 <= x0) {
      fillBorder(y, 0, w);
    } else {
      fillBorder(y, 0, x0);
      fillBorder(y, x1, w);
    }
  }
  if (!drawn || x1 <= x0 || y1 <= y0) return;
  // When the destination fits in the window the scaler may write straight into the rows. Otherwise
  // it would write outside them, so the picture is scaled to its full size in m_scaled and the
  // visible part is copied.
  const bool inside = x0 == dst.left && x1 == dst.right && y0 == dst.top && y1 == dst.bottom;
  if (m_frameFromPlanar) {
    // From the picture as it came: converted and scaled in one pass (the same conversion as its
    // own-size BGRA when nothing is scaled). Chroma is shared by pixel pairs: the source starts
    // on an even pixel.
    src.left &= ~LONG{1};
    src.top &= ~LONG{1};
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    PlanarPlanes(planes, strides);
    // Chroma planes have half the rows and columns. With the source starting at column 10, row 4,
    // luma starts at row 4, byte 10, and each chroma plane at row 2, byte 5.
    planes[0] += static_cast<ptrdiff_t>(src.top) * strides[0] + src.left;
    for (int p = 1; p < 3; ++p) planes[p] += static_cast<ptrdiff_t>(src.top / 2) * strides[p] + src.left / 2;
    const bool sameSize = Width(src) == Width(dst) && Height(src) == Height(dst);
    SwsContext* scaler = m_scalers->planarToWindow = sws_getCachedContext(
        m_scalers->planarToWindow, Width(src), Height(src), AV_PIX_FMT_YUV420P, Width(dst), Height(dst), AV_PIX_FMT_BGRA,
        sameSize ? SWS_BICUBIC : SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return;
    if (inside) {
      uint8_t* to[4] = {surface.Row(dst.top) + static_cast<size_t>(dst.left) * 4, nullptr, nullptr, nullptr};
      int toStrides[4] = {static_cast<int>(surface.pitch), 0, 0, 0};
      sws_scale(scaler, planes, strides, 0, Height(src), to, toStrides);
      return;
    }
    m_scaled.resize(static_cast<size_t>(Width(dst)) * Height(dst) * 4);
    uint8_t* to[4] = {m_scaled.data(), nullptr, nullptr, nullptr};
    int toStrides[4] = {Width(dst) * 4, 0, 0, 0};
    sws_scale(scaler, planes, strides, 0, Height(src), to, toStrides);
    // Copies only the visible part. With dst.left at -40, x0 is 0 and each row is read from column
    // 40 of the scaled picture.
    for (LONG y = y0; y < y1; ++y)
      std::memcpy(surface.Row(y) + static_cast<size_t>(x0) * 4,
                  &m_scaled[(static_cast<size_t>(y - dst.top) * Width(dst) + (x0 - dst.left)) * 4],
                  static_cast<size_t>(x1 - x0) * 4);
    return;
  }
  // First pixel of the source rectangle in the BGRA picture. Rows below it are reached with the
  // full frame's stride, so a crop needs no copy.
  const BYTE* origin = m_frame.bgra.data() + (static_cast<size_t>(src.top) * m_frame.width + src.left) * 4;
  const size_t frameStride = static_cast<size_t>(m_frame.width) * 4;
  if (Width(src) == Width(dst) && Height(src) == Height(dst)) {
    for (LONG y = y0; y < y1; ++y)  // same size: rows as they are, clipped to the window
      std::memcpy(surface.Row(y) + static_cast<size_t>(x0) * 4,
                  origin + static_cast<size_t>(y - dst.top) * frameStride + static_cast<size_t>(x0 - dst.left) * 4,
                  static_cast<size_t>(x1 - x0) * 4);
    return;
  }
  SwsContext* scaler = m_scalers->toWindow =
      sws_getCachedContext(m_scalers->toWindow, Width(src), Height(src), AV_PIX_FMT_BGRA, Width(dst), Height(dst),
                           AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler) return;
  const uint8_t* from[4] = {origin, nullptr, nullptr, nullptr};
  int fromStrides[4] = {m_frame.width * 4, 0, 0, 0};
  if (inside) {
    // The usual case: the destination lies inside the window, scaled straight into it.
    uint8_t* to[4] = {surface.Row(dst.top) + static_cast<size_t>(dst.left) * 4, nullptr, nullptr, nullptr};
    int toStrides[4] = {static_cast<int>(surface.pitch), 0, 0, 0};
    sws_scale(scaler, from, fromStrides, 0, Height(src), to, toStrides);
    return;
  }
  m_scaled.resize(static_cast<size_t>(Width(dst)) * Height(dst) * 4);
  uint8_t* to[4] = {m_scaled.data(), nullptr, nullptr, nullptr};
  int toStrides[4] = {Width(dst) * 4, 0, 0, 0};
  sws_scale(scaler, from, fromStrides, 0, Height(src), to, toStrides);
  for (LONG y = y0; y < y1; ++y)
    std::memcpy(surface.Row(y) + static_cast<size_t>(x0) * 4,
                &m_scaled[(static_cast<size_t>(y - dst.top) * Width(dst) + (x0 - dst.left)) * 4],
                static_cast<size_t>(x1 - x0) * 4);
}

// Returns what the window shows, border included, as top-down BGRA rows. The reported size is the
// window's current one; the result is empty if no surface could be made for it.
std::vector<BYTE> CVideoRenderer::WindowPixels(LONG* width, LONG* height) {
  std::lock_guard guard(m_pictureLock);
  TakeAskedPlace();
  if (m_surface->Empty() || m_surfaceStale) ComposeSurface();
  if (width) *width = Width(m_window);
  if (height) *height = Height(m_window);
  if (m_surface->Empty()) return {};
  return std::vector<BYTE>(m_surface->bits,
                           m_surface->bits + static_cast<size_t>(m_surface->width) * m_surface->height * 4);
}

// ---- IVideoWindow ----

HRESULT CVideoRenderer::put_Caption(BSTR strCaption) {
  // The length comes from the BSTR itself, so embedded zeros survive, and a null string has length
  // 0 and gives an empty caption. AttachWindow uses the caption when it makes the window.
  m_caption.assign(strCaption ? strCaption : u"", SysStringLen(strCaption));
  return S_OK;
}
HRESULT CVideoRenderer::get_Caption(BSTR* strCaption) {
  if (!strCaption) return E_POINTER;
  *strCaption = SysAllocStringLen(m_caption.data(), static_cast<UINT>(m_caption.size()));
  return S_OK;
}

#define CVR_VALUE(name, member)                       \
  HRESULT CVideoRenderer::put_##name(LONG value) {    \
    member = value;                                   \
    return S_OK;                                      \
  }                                                   \
  HRESULT CVideoRenderer::get_##name(LONG* value) {   \
    if (!value) return E_POINTER;                     \
    *value = member;                                  \
    return S_OK;                                      \
  }
// These properties are stored and read back as given; setting one does not touch the window.
CVR_VALUE(WindowStyle, m_style)
CVR_VALUE(WindowStyleEx, m_styleEx)
CVR_VALUE(AutoShow, m_autoShow)
CVR_VALUE(WindowState, m_windowState)
CVR_VALUE(BackgroundPalette, m_backgroundPalette)
#undef CVR_VALUE

HRESULT CVideoRenderer::put_Visible(LONG Visible) {
  // Remembered even when there is no window yet, so that AttachWindow can create it shown or
  // hidden. A window from UseVideoWindow is the caller's to show or hide.
  m_visible = Visible ? kOaTrue : kOaFalse;
  if (!m_hwnd || !m_ownsWindow) return S_OK;
  ShowWindow(m_hwnd, Visible ? SW_SHOW : SW_HIDE);
  // What the picture covered is the owner's to paint again.
  if (!Visible) {
    const RECT place = Place();
    InvalidateRect(reinterpret_cast<HWND>(m_owner), &place, TRUE);
    return S_OK;
  }
  // Drawn after ShowWindow, since ShowInWindow does nothing for a hidden window. This brings back
  // the last picture at once, even with no new samples arriving.
  std::lock_guard guard(m_pictureLock);
  ShowInWindow();
  return S_OK;
}
HRESULT CVideoRenderer::get_Visible(LONG* pVisible) {
  if (!pVisible) return E_POINTER;
  *pVisible = m_visible;
  return S_OK;
}

HRESULT CVideoRenderer::put_Left(LONG Left) {
  // Changes one edge and keeps the rest by passing the whole rectangle through SetWindowPosition,
  // so the same limits apply. Moving the left edge keeps the width.
  RECT r = Place();
  return SetWindowPosition(Left, r.top, Width(r), Height(r));
}
HRESULT CVideoRenderer::get_Left(LONG* pLeft) {
  if (!pLeft) return E_POINTER;
  *pLeft = Place().left;
  return S_OK;
}
HRESULT CVideoRenderer::put_Width(LONG w) {
  RECT r = Place();
  return SetWindowPosition(r.left, r.top, w, Height(r));
}
HRESULT CVideoRenderer::get_Width(LONG* pWidth) {
  if (!pWidth) return E_POINTER;
  *pWidth = Width(Place());
  return S_OK;
}
HRESULT CVideoRenderer::put_Top(LONG Top) {
  RECT r = Place();
  return SetWindowPosition(r.left, Top, Width(r), Height(r));
}
HRESULT CVideoRenderer::get_Top(LONG* pTop) {
  if (!pTop) return E_POINTER;
  *pTop = Place().top;
  return S_OK;
}
HRESULT CVideoRenderer::put_Height(LONG h) {
  RECT r = Place();
  return SetWindowPosition(r.left, r.top, Width(r), h);
}
HRESULT CVideoRenderer::get_Height(LONG* pHeight) {
  if (!pHeight) return E_POINTER;
  *pHeight = Height(Place());
  return S_OK;
}

HRESULT CVideoRenderer::put_Owner(OAHWND Owner) {
  // A handle that is not a window is refused before anything is stored. Zero is valid and makes
  // AttachWindow remove the child window.
  if (Owner && !IsWindow(reinterpret_cast<HWND>(Owner))) return E_INVALIDARG;
  m_owner = Owner;
  return AttachWindow();
}
HRESULT CVideoRenderer::get_Owner(OAHWND* Owner) {
  if (!Owner) return E_POINTER;
  *Owner = m_owner;
  return S_OK;
}
HRESULT CVideoRenderer::put_MessageDrain(OAHWND Drain) {
  m_drain = Drain;
  return S_OK;
}
HRESULT CVideoRenderer::get_MessageDrain(OAHWND* Drain) {
  if (!Drain) return E_POINTER;
  *Drain = m_drain;
  return S_OK;
}
HRESULT CVideoRenderer::get_BorderColor(LONG* Color) {
  if (!Color) return E_POINTER;
  *Color = m_borderColor;
  return S_OK;
}
HRESULT CVideoRenderer::put_BorderColor(LONG Color) {
  std::lock_guard guard(m_pictureLock);
  // Keeps the three colour bytes and drops the top one. The last picture is drawn again so the new
  // border shows without waiting for a sample.
  m_borderColor = Color & 0x00FFFFFF;
  Compose();
  return S_OK;
}
HRESULT CVideoRenderer::get_FullScreenMode(LONG* FullScreenMode) {
  if (!FullScreenMode) return E_POINTER;
  *FullScreenMode = m_fullScreen;
  return S_OK;
}
HRESULT CVideoRenderer::put_FullScreenMode(LONG FullScreenMode) {
  m_fullScreen = FullScreenMode ? kOaTrue : kOaFalse;
  return S_OK;
}
HRESULT CVideoRenderer::SetWindowForeground(LONG) { return S_OK; }
HRESULT CVideoRenderer::NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) { return S_OK; }

// Moves and sizes the window, up to 16384 on a side; an empty size is allowed and simply draws
// nothing. The first call is taken even if it matches the current place, because it also stops the
// window from following the picture's size.
HRESULT CVideoRenderer::SetWindowPosition(LONG Left, LONG Top, LONG w, LONG h) {
  if (w < 0 || h < 0 || w > 16384 || h > 16384) return E_INVALIDARG;
  const RECT asked{Left, Top, Left + w, Top + h};
  {
    std::lock_guard place(m_placeLock);
    // The same place again moves nothing and draws nothing.
    if (m_windowSized && EqualRect(&m_place, &asked)) return S_OK;
    m_place = asked;
    m_windowSized = true;
  }
  m_placeAsked = true;
  // Called with neither lock held by this method: SetWindowPos sends messages to the window before
  // it returns, and their handling may need the picture lock.
  if (m_hwnd) SetWindowPos(m_hwnd, nullptr, Left, Top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowAskedPlace();
  return S_OK;
}
HRESULT CVideoRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  const RECT place = Place();
  *pLeft = place.left;
  *pTop = place.top;
  *pWidth = Width(place);
  *pHeight = Height(place);
  return S_OK;
}
HRESULT CVideoRenderer::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  *pWidth = m_width;
  *pHeight = m_height;
  return S_OK;
}
HRESULT CVideoRenderer::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  *pWidth = m_width;
  *pHeight = m_height;
  return S_OK;
}
HRESULT CVideoRenderer::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  return GetWindowPosition(pLeft, pTop, pWidth, pHeight);
}
HRESULT CVideoRenderer::HideCursor(LONG hide) {
  m_cursorHidden = hide ? kOaTrue : kOaFalse;
  return S_OK;
}
HRESULT CVideoRenderer::IsCursorHidden(LONG* CursorHidden) {
  if (!CursorHidden) return E_POINTER;
  *CursorHidden = m_cursorHidden;
  return S_OK;
}

// ---- IBasicVideo ----

HRESULT CVideoRenderer::get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) {
  if (!pAvgTimePerFrame) return E_POINTER;
  // The frame time is kept in units of 100 ns, so 400000 is returned as 0.04 seconds.
  if (!m_pin->IsConnected()) return VFW_E_NOT_CONNECTED;
  *pAvgTimePerFrame = static_cast<double>(m_frameTime) / 1e7;
  return S_OK;
}
HRESULT CVideoRenderer::get_BitRate(LONG* pBitRate) {
  if (!pBitRate) return E_POINTER;
  *pBitRate = 0;
  return S_OK;
}
HRESULT CVideoRenderer::get_BitErrorRate(LONG* pBitErrorRate) {
  if (!pBitErrorRate) return E_POINTER;
  *pBitErrorRate = 0;
  return S_OK;
}
HRESULT CVideoRenderer::get_VideoWidth(LONG* pVideoWidth) {
  if (!pVideoWidth) return E_POINTER;
  if (!m_pin->IsConnected()) return VFW_E_NOT_CONNECTED;
  *pVideoWidth = m_width;
  return S_OK;
}
HRESULT CVideoRenderer::get_VideoHeight(LONG* pVideoHeight) {
  if (!pVideoHeight) return E_POINTER;
  if (!m_pin->IsConnected()) return VFW_E_NOT_CONNECTED;
  *pVideoHeight = m_height;
  return S_OK;
}

// One field of a rectangle at a time, through the whole-rectangle setters and their checks.
#define CVR_RECT_FIELD(prefix, Field, Rect, expr)                               \
  HRESULT CVideoRenderer::put_##prefix##Field(LONG value) {                     \
    RECT r = Rect;                                                              \
    LONG l = r.left, t = r.top, w = Width(r), h = Height(r);                    \
    expr;                                                                       \
    return Set##prefix##Position(l, t, w, h);                                   \
  }
// Each setter is checked as a full rectangle, so the order of calls matters. With the source at 0,
// 0, 720, 576, setting the left edge to 20 asks for columns 20 to 740 and is refused; reducing the
// width to 700 first makes it valid.
CVR_RECT_FIELD(Source, Left, Source(), l = value)
CVR_RECT_FIELD(Source, Width, Source(), w = value)
CVR_RECT_FIELD(Source, Top, Source(), t = value)
CVR_RECT_FIELD(Source, Height, Source(), h = value)
CVR_RECT_FIELD(Destination, Left, Destination(), l = value)
CVR_RECT_FIELD(Destination, Width, Destination(), w = value)
CVR_RECT_FIELD(Destination, Top, Destination(), t = value)
CVR_RECT_FIELD(Destination, Height, Destination(), h = value)
#undef CVR_RECT_FIELD

#define CVR_RECT_GET(name, expr)                        \
  HRESULT CVideoRenderer::get_##name(LONG* value) {     \
    if (!value) return E_POINTER;                       \
    *value = expr;                                      \
    return S_OK;                                        \
  }
CVR_RECT_GET(SourceLeft, Source().left)
CVR_RECT_GET(SourceWidth, Width(Source()))
CVR_RECT_GET(SourceTop, Source().top)
CVR_RECT_GET(SourceHeight, Height(Source()))
CVR_RECT_GET(DestinationLeft, Destination().left)
CVR_RECT_GET(DestinationWidth, Width(Destination()))
CVR_RECT_GET(DestinationTop, Destination().top)
CVR_RECT_GET(DestinationHeight, Height(Destination()))
#undef CVR_RECT_GET

HRESULT CVideoRenderer::SetSourcePosition(LONG Left, LONG Top, LONG w, LONG h) {
  const RECT asked{Left, Top, Left + w, Top + h};
  {
    std::lock_guard place(m_placeLock);
    // The source must lie inside the picture.
    if (Left < 0 || Top < 0 || w <= 0 || h <= 0 || Left + w > m_askedVideoWidth || Top + h > m_askedVideoHeight)
      return E_INVALIDARG;
    // An explicit rectangle equal to the whole picture is still not the default: the default
    // follows any new size, while an explicit one is rescaled by SetMediaType.
    if (!m_askedDefaultSource && EqualRect(&m_askedSource, &asked)) return S_OK;
    m_askedSource = asked;
    m_askedDefaultSource = false;
  }
  m_placeAsked = true;
  ShowAskedPlace();
  return S_OK;
}
HRESULT CVideoRenderer::GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  const RECT source = Source();
  *pLeft = source.left;
  *pTop = source.top;
  *pWidth = Width(source);
  *pHeight = Height(source);
  return S_OK;
}
HRESULT CVideoRenderer::SetDefaultSourcePosition() {
  {
    std::lock_guard place(m_placeLock);
    if (m_askedDefaultSource) return S_OK;  // the whole picture already
    m_askedDefaultSource = true;
  }
  m_placeAsked = true;
  ShowAskedPlace();
  return S_OK;
}
HRESULT CVideoRenderer::SetDestinationPosition(LONG Left, LONG Top, LONG w, LONG h) {
  // Unlike the source, the destination may lie partly or wholly outside the window; ComposeInto
  // clips it. Only its size is limited.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return E_INVALIDARG;
  const RECT asked{Left, Top, Left + w, Top + h};
  {
    std::lock_guard place(m_placeLock);
    if (!m_askedDefaultDestination && EqualRect(&m_askedDestination, &asked)) return S_OK;
    m_askedDestination = asked;
    m_askedDefaultDestination = false;
  }
  m_placeAsked = true;
  ShowAskedPlace();
  return S_OK;
}
HRESULT CVideoRenderer::GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
  if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
  const RECT destination = Destination();
  *pLeft = destination.left;
  *pTop = destination.top;
  *pWidth = Width(destination);
  *pHeight = Height(destination);
  return S_OK;
}
HRESULT CVideoRenderer::SetDefaultDestinationPosition() {
  {
    std::lock_guard place(m_placeLock);
    if (m_askedDefaultDestination) return S_OK;  // the whole window already
    m_askedDefaultDestination = true;
  }
  m_placeAsked = true;
  ShowAskedPlace();
  return S_OK;
}
HRESULT CVideoRenderer::GetVideoSize(LONG* pWidth, LONG* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  if (!m_pin->IsConnected()) return VFW_E_NOT_CONNECTED;
  *pWidth = m_width;
  *pHeight = m_height;
  return S_OK;
}
HRESULT CVideoRenderer::GetVideoPaletteEntries(LONG, LONG, LONG* pRetrieved, LONG* pPalette) {
  if (!pRetrieved || !pPalette) return E_POINTER;
  *pRetrieved = 0;
  return E_FAIL;  // pictures here never carry a palette
}

// Copies the current picture as a bitmap at its own size, with blended overlays but without crop,
// scaling or border. Callers ask twice: a null image pointer returns the size needed, and the
// second call fills the buffer.
HRESULT CVideoRenderer::GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) {
  if (!pBufferSize) return E_POINTER;
  std::lock_guard guard(m_pictureLock);
  FrameFromPlanar();
  if (m_frame.bgra.empty()) return E_UNEXPECTED;
  // A 40-byte header with no palette, then the pixels: a bitmap file is 14 bytes more, so its
  // pixels start at byte 54.
  LONG pixels = m_frame.width * m_frame.height * 4;
  // For 720 x 576 this is 40 + 1658880 = 1658920 bytes.
  LONG needed = static_cast<LONG>(sizeof(BITMAPINFOHEADER)) + pixels;
  if (!pDIBImage) {
    *pBufferSize = needed;
    return S_OK;
  }
  if (*pBufferSize < needed) return E_OUTOFMEMORY;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = m_frame.width;
  header.biHeight = m_frame.height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biSizeImage = static_cast<DWORD>(pixels);
  auto* out = reinterpret_cast<BYTE*>(pDIBImage);
  std::memcpy(out, &header, sizeof header);
  size_t row = static_cast<size_t>(m_frame.width) * 4;
  // A positive height in the header promises the bottom row first, while the frame is stored top
  // first, so the rows are written in reverse.
  for (int y = 0; y < m_frame.height; ++y)  // bottom-up
    std::memcpy(out + sizeof header + row * y, &m_frame.bgra[row * (m_frame.height - 1 - y)], row);
  *pBufferSize = needed;
  return S_OK;
}

HRESULT CVideoRenderer::IsUsingDefaultSource() {
  std::lock_guard place(m_placeLock);
  // S_FALSE also counts as success, so callers have to compare with S_OK and not use SUCCEEDED.
  return m_askedDefaultSource ? S_OK : S_FALSE;
}
HRESULT CVideoRenderer::IsUsingDefaultDestination() {
  std::lock_guard place(m_placeLock);
  return m_askedDefaultDestination ? S_OK : S_FALSE;
}

// ---- IVMRAspectRatioControl(9) ----

HRESULT CVideoRenderer::GetAspectRatioMode(DWORD* lpdwARMode) {
  if (!lpdwARMode) return E_POINTER;
  std::lock_guard place(m_placeLock);
  *lpdwARMode = m_askedAspectMode;
  return S_OK;
}

HRESULT CVideoRenderer::SetAspectRatioMode(DWORD dwARMode) {
  // Only stretching to the destination and letterboxing are supported; other modes are refused and
  // the current one stays.
  if (dwARMode != VMR_ARMODE_NONE && dwARMode != VMR_ARMODE_LETTER_BOX) return E_INVALIDARG;
  {
    std::lock_guard place(m_placeLock);
    if (m_askedAspectMode == dwARMode) return S_OK;
    m_askedAspectMode = dwARMode;
  }
  m_placeAsked = true;
  ShowAskedPlace();
  return S_OK;
}
