/*
 * Runs a DirectShow filter graph and shows its video through the classic renderer or the EVR.
 * BuildGraph fills the classic pointers; AttachEVR drops two of them and sets the display control,
 * so the window and position methods test the classic pointer first and otherwise turn to the EVR.
 * On the EVR path the object makes its own host window inside m_hParentWnd, and the window
 * procedure finds the object through the window's user data. Snapshots from both renderers are
 * built as a bitmap file in memory, then copied to task memory or written to disk.
 */
#include "graph/core/cbasegraph.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "graph/core/graph_log.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace {

// A video interface reports left, top, width and height; callers want a RECT.
template <class Get>
HRESULT PositionAsRect(RECT* rect, Get get) {
  // The zeros give an empty rectangle if the call fills nothing in. Left 10, top 20, width 300 and
  // height 200 become {10, 20, 310, 220}.
  LONG left = 0, top = 0, width = 0, height = 0;
  HRESULT hr = get(&left, &top, &width, &height);
  *rect = RECT{left, top, left + width, top + height};
  return hr;
}

#ifndef CS_BYTEALIGNCLIENT
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000u;
#endif
constexpr WORD kBitmapType = 0x4D42;  // "BM"
constexpr DWORD kFileHeaderBytes = 14;
constexpr DWORD kInfoHeaderBytes = 40;
constexpr DWORD kBiBitfields = 3;

// Low byte first, whatever the alignment of `at`: 0x4D42 is stored as 42 4D, which reads "BM".
void PutU16(BYTE* at, WORD v) {
  at[0] = static_cast<BYTE>(v);
  at[1] = static_cast<BYTE>(v >> 8);
}
void PutU32(BYTE* at, DWORD v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(v >> (8 * i));
}
// The top byte is cast before the shift because a BYTE promotes to signed int, where 0x80 or more
// shifted by 24 would run into the sign bit.
DWORD GetU32(const BYTE* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<DWORD>(at[3]) << 24); }
WORD GetU16(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

// Written field by field because the 32-bit size starts at offset 2, where a plain struct would
// have padding. The zero at offset 6 covers the two reserved words.
void WriteFileHeader(BYTE* at, DWORD fileSize, DWORD pixelOffset) {
  PutU16(at, kBitmapType);
  PutU32(at + 2, fileSize);
  PutU32(at + 6, 0);
  PutU32(at + 10, pixelOffset);
}

// The packed image of the classic renderer: its size first, then the bytes.
HRESULT FetchPackedImage(IBasicVideo* video, std::vector<BYTE>* image) {
  // Two calls: with a null buffer the renderer only reports the size, then it fills a buffer of
  // that size.
  LONG size = 0;
  if (FAILED(video->GetCurrentImage(&size, nullptr)) || size <= 0) return E_FAIL;
  // LONG-aligned buffer, as the renderer writes it.
  std::vector<LONG> words((static_cast<size_t>(size) + 3) / 4);
  if (FAILED(video->GetCurrentImage(&size, words.data()))) return E_FAIL;
  // Copies `size` bytes and so drops the rounding: a size of 1001 takes 251 LONGs, or 1004 bytes,
  // of which 1001 are kept.
  image->assign(reinterpret_cast<BYTE*>(words.data()), reinterpret_cast<BYTE*>(words.data()) + size);
  return S_OK;
}

bool InRange(UINT message, UINT first, UINT last) { return message >= first && message <= last; }

}  // namespace

// The host window goes before its class, since Windows does not unregister a class that still has
// windows. The virtual calls made here run this class's versions, because the derived part of the
// object is already gone.
CBaseGraph::~CBaseGraph() {
  RemoveGraphFromRot();
  DeleteVideoWindow4EVR();
  UnregisterWindowClass4EVR();
  ReleaseGraph();
}

// All the control interfaces come from the one filter graph manager. The first failure returns at
// once and leaves the earlier pointers set; ReleaseGraph clears them. COM must already be
// initialised on the calling thread.
HRESULT CBaseGraph::BuildGraph() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&m_pGraphBuilder));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_pGraphBuilder.QueryInterface(&m_pVideoWindow))) return hr;
  if (FAILED(hr = m_pGraphBuilder.QueryInterface(&m_pMediaControl))) return hr;
  if (FAILED(hr = m_pGraphBuilder.QueryInterface(&m_pMediaEvent))) return hr;
  if (FAILED(hr = m_pGraphBuilder.QueryInterface(&m_pMediaPosition))) return hr;
  if (FAILED(hr = m_pGraphBuilder.QueryInterface(&m_pBasicAudio))) return hr;
  return m_pGraphBuilder.QueryInterface(&m_pBasicVideo);
}

// Drops the interface pointers only: the host window, its class, the parent handle and the
// remembered style stay. It copes with a half-built graph, since clearing a null pointer does
// nothing.
void CBaseGraph::ReleaseGraph() {
  m_pBasicVideo = nullptr;
  m_pBasicAudio = nullptr;
  m_pMediaPosition = nullptr;
  m_pMediaEvent = nullptr;
  m_pMediaControl = nullptr;
  m_pVideoWindow = nullptr;
  m_pGraphBuilder = nullptr;
  m_pDisplayControl = nullptr;
  m_pMixerControl = nullptr;
}

HRESULT CBaseGraph::Run() {
  if (!m_pMediaControl) return E_POINTER;
  // A filter that refuses to run (a writer that cannot open its file) leaves the graph stopped:
  // the caller must hear of it, or a recording that writes nothing is reported as started.
  const HRESULT hr = m_pMediaControl->Run();
  // IMediaControl::Run may answer S_FALSE while filters are still changing state; that counts as
  // started, so callers see S_OK or a failure code.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseGraph::Pause() { return m_pMediaControl ? m_pMediaControl->Pause() : E_POINTER; }
HRESULT CBaseGraph::Stop() { return m_pMediaControl ? m_pMediaControl->Stop() : E_POINTER; }

HRESULT CBaseGraph::SetNotifyWindow(HWND window, UINT message) {
  if (!m_pMediaEvent) return E_POINTER;
  // The last argument is the instance data that comes back as the lParam of each notification.
  return m_pMediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<LONG>(message), 0);
}

// Takes one event off the queue; after a notification the caller repeats this until it fails.
HRESULT CBaseGraph::GetNotifyEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2) {
  if (!eventCode || !param1 || !param2) return E_POINTER;
  *eventCode = 0;
  *param1 = 0;
  *param2 = 0;
  if (!m_pMediaEvent) return E_POINTER;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // A timeout of 0 makes an empty queue fail at once instead of blocking the caller's message
  // loop.
  HRESULT hr = m_pMediaEvent->GetEvent(&code, &p1, &p2, 0);
  if (FAILED(hr)) return hr;
  *eventCode = code;
  *param1 = p1;
  *param2 = p2;
  // Frees whatever the event carried, so the caller may compare the returned parameters but must
  // not follow them as pointers.
  return m_pMediaEvent->FreeEventParams(code, p1, p2);
}

// Puts the video into `window`. The classic renderer has a window of its own and is only given an
// owner; the EVR needs a host window, made on the first call and moved to the new parent on later
// ones.
HRESULT CBaseGraph::SetParentWindow(HWND window, BOOL visible, DWORD windowStyle) {
  LogMessage(1, "[CBaseGraph][SetParentWindow][ENTRY]: hWnd = 0x%08X, Visible = %d, WindowStyle = %d",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)), visible, static_cast<int>(windowStyle));
  // Zero keeps the last style given, which is the one a new host window is created with.
  if (windowStyle != 0) m_dwHostWindowStyle = windowStyle;
  // Remembered on both paths so that AttachEVR can repeat this call for the new renderer.
  m_bVisible = visible;
  if (m_pVideoWindow) {
    m_hParentWnd = window;
    OAHWND owner = reinterpret_cast<OAHWND>(window);
    m_pVideoWindow->put_Owner(owner);
    m_pVideoWindow->put_WindowStyle(static_cast<LONG>(windowStyle));
    m_pVideoWindow->put_Visible(visible);
    return m_pVideoWindow->put_MessageDrain(owner);
  }
  if (!m_pDisplayControl) return E_FAIL;
  // A null parent detaches the EVR video: the host window is destroyed, and a later call with a
  // parent creates a new one.
  if (!window) {
    DeleteVideoWindow4EVR();
    m_hParentWnd = nullptr;
    return S_OK;
  }
  LogMessage(1, "[CBaseGraph][SetParentWindow][DEBUG]: check 1");
  if (!m_hHostWnd) {
    // This order matters: registration compares its argument with the old m_hParentWnd, and the
    // creation that follows reads the new one for the parent and the size.
    RegisterWindowClass4EVR(window);
    m_hParentWnd = window;
    CreateVideoWindow4EVR(visible, m_dwHostWindowStyle);
  } else if (window != m_hParentWnd) {
    m_hParentWnd = window;
    ::SetParent(m_hHostWnd, window);
  }
  m_pDisplayControl->SetVideoWindow(m_hHostWnd);
  // CreateVideoWindow4EVR leaves the window hidden; it is shown only here, once the renderer has
  // been given it.
  if (m_hHostWnd) ::ShowWindow(m_hHostWnd, visible ? SW_SHOW : SW_HIDE);
  return S_OK;
}

HRESULT CBaseGraph::GetVideoWindow(HWND* window) {
  if (!window) return E_POINTER;
  OAHWND owner = 0;
  // The owner's value is not used; the call only tests that the video window answers. The handle
  // returned is then the parent's first child window.
  if (m_pVideoWindow && SUCCEEDED(m_pVideoWindow->get_Owner(&owner))) {
    *window = m_hParentWnd ? ::GetWindow(m_hParentWnd, GW_CHILD) : nullptr;
    return S_OK;
  }
  if (m_pDisplayControl && m_hHostWnd) {
    *window = m_hHostWnd;
    return S_OK;
  }
  return E_FAIL;
}

// Right and bottom are edges, not sizes. On the EVR path the host window takes the position while
// the picture fills it from its own corner: (10, 20, 330, 260) moves the host to 10, 20 with size
// 320 x 240 and gives the destination {0, 0, 320, 240}.
HRESULT CBaseGraph::SetVideoRect(LONG left, LONG top, LONG right, LONG bottom) {
  LogMessage(1, "[CBaseGraph][SetVideoRect][ENTRY]: (%d, %d, %d, %d)", left, top, right, bottom);
  if (m_pVideoWindow) return m_pVideoWindow->SetWindowPosition(left, top, right - left, bottom - top);
  if (!m_pDisplayControl || !m_hHostWnd) return E_FAIL;
  MFVideoNormalizedRect source{0, 0, 1, 1};
  RECT dest{0, 0, 0, 0};
  // Read for the source rectangle, so that an existing crop survives the call; the destination is
  // replaced below.
  m_pDisplayControl->GetVideoPosition(&source, &dest);
  LogMessage(1, "[CBaseGraph][SetVideoRect][ENTRY]: GetVideoPosition (%f, %f, %f, %f)", source.left, source.top,
             source.right, source.bottom);
  LogMessage(1, "[CBaseGraph][SetVideoRect][ENTRY]: GetVideoPosition Dect (%d, %d, %d, %d)", dest.left, dest.top,
             dest.right, dest.bottom);
  BOOL fullScreen = FALSE;
  // A failed query counts as windowed.
  const bool full = SUCCEEDED(EVRGetFullScreen(&fullScreen)) && fullScreen;
  if (full) source = MFVideoNormalizedRect{0, 0, 1, 1};
  dest = RECT{0, 0, right - left, bottom - top};
  LogMessage(1, "[CBaseGraph][SetVideoRect][DEBUG]: 1");
  HRESULT hr = m_pDisplayControl->SetVideoPosition(&source, &dest);
  LogMessage(1, "[CBaseGraph][SetVideoRect][DEBUG]: 2");
  // In full screen the host window keeps its place and only the renderer's rectangles change.
  if (!full) ::SetWindowPos(m_hHostWnd, nullptr, left, top, right - left, bottom - top, SWP_NOZORDER);
  return hr;
}

HRESULT CBaseGraph::GetVideoRect(RECT* rect) {
  LogMessage(1, "[CBaseGraph][GetVideoRect][ENTRY]: ");
  if (!rect) return E_POINTER;
  if (m_pVideoWindow) {
    return PositionAsRect(rect, [&](LONG* l, LONG* t, LONG* w, LONG* h) {
      return m_pVideoWindow->GetWindowPosition(l, t, w, h);
    });
  }
  if (m_pDisplayControl && m_hHostWnd) {
    // Both rectangles are in screen coordinates, and the subtraction makes the result relative to
    // the parent's outer corner, borders included. A parent at 100, 100 and a host at 110, 120
    // give left 10, top 20. With no parent the zeros leave screen coordinates.
    RECT parent{0, 0, 0, 0}, host{0, 0, 0, 0};
    if (m_hParentWnd) ::GetWindowRect(m_hParentWnd, &parent);
    ::GetWindowRect(m_hHostWnd, &host);
    *rect = RECT{host.left - parent.left, host.top - parent.top, host.right - parent.left, host.bottom - parent.top};
    LogMessage(1, "[CBaseGraph][GetVideoRect][DEBUG]: (%d, %d, %d, %d)", rect->left, rect->top, rect->right,
               rect->bottom);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CBaseGraph::GetVolume(LONG* volume) {
  if (!volume) return E_POINTER;
  if (!m_pBasicAudio) return E_POINTER;
  LONG value = 0;
  HRESULT hr = m_pBasicAudio->get_Volume(&value);
  // IBasicAudio counts hundredths of a decibel from -10000 (silence) to 0 (full); callers see 0 to
  // 100. -2500 gives -25 + 100 = 75. Any result but S_OK leaves the caller's value as it was.
  if (hr == S_OK) *volume = value / 100 + 100;
  return hr;
}

HRESULT CBaseGraph::SetVolume(LONG volume) {
  if (!m_pBasicAudio) return E_POINTER;
  // The inverse of GetVolume: 75 becomes 7500 - 10000 = -2500. Nothing is clamped here, so a value
  // outside 0 to 100 reaches the interface out of range.
  return m_pBasicAudio->put_Volume(volume * 100 - 10000);
}

HRESULT CBaseGraph::GetBalance(LONG* balance) {
  if (!balance) return E_POINTER;
  if (!m_pBasicAudio) return E_POINTER;
  LONG value = 0;
  HRESULT hr = m_pBasicAudio->get_Balance(&value);
  // The interface's -10000 (left) to 10000 (right) becomes -100 to 100, with 0 in the centre.
  if (hr == S_OK) *balance = value / 100;
  return hr;
}

HRESULT CBaseGraph::SetBalance(LONG balance) {
  if (!m_pBasicAudio) return E_POINTER;
  return m_pBasicAudio->put_Balance(balance * 100);
}

HRESULT CBaseGraph::GetDuration(double* seconds) {
  if (!seconds) return E_POINTER;
  if (!m_pMediaPosition) return E_POINTER;
  return m_pMediaPosition->get_Duration(seconds);
}

HRESULT CBaseGraph::GetCurrentPosition(double* seconds) {
  if (!seconds) return E_POINTER;
  if (!m_pMediaPosition) return E_POINTER;
  return m_pMediaPosition->get_CurrentPosition(seconds);
}

HRESULT CBaseGraph::SetCurrentPosition(double seconds) {
  if (!m_pMediaPosition) return E_POINTER;
  double duration = 0;
  if (FAILED(GetDuration(&duration))) duration = 0;
  // The exact comparison suits a caller that passes back what GetDuration gave. With a duration of
  // 60, a first seek to 60 lands on 59 and sets the flag; a second fails with E_FAIL, until a seek
  // below 60 clears the flag. Positions past the end always fail.
  if (seconds == duration && !m_bAtEnd) {
    // The very end would stop the graph: land one second before it, once.
    m_bAtEnd = TRUE;
    return m_pMediaPosition->put_CurrentPosition(duration - 1.0);
  }
  if (seconds < duration) {
    m_bAtEnd = FALSE;
    return m_pMediaPosition->put_CurrentPosition(seconds);
  }
  return E_FAIL;
}

HRESULT CBaseGraph::SetRate(double rate) { return m_pMediaPosition ? m_pMediaPosition->put_Rate(rate) : E_POINTER; }

HRESULT CBaseGraph::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  return m_pMediaPosition ? m_pMediaPosition->get_Rate(rate) : E_POINTER;
}

// The parent's size, for the EVR's normalised rectangles.
static void ParentSize(HWND parent, double* width, double* height) {
  // The outer window size, borders included; a null parent gives 0 x 0. The results are doubles so
  // that callers' divisions keep their fractions.
  RECT r{0, 0, 0, 0};
  if (parent) ::GetWindowRect(parent, &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

// Makes the picture fill the parent again. On the EVR path the source crop is kept, the
// destination becomes the parent's size, and the mixer's stream 0 gets its whole output back,
// which undoes an earlier SetDestPosition.
HRESULT CBaseGraph::SetDefaultDestPosition() {
  LogMessage(1, "[CBaseGraph][SetDefaultDestPosition][ENTRY]: ");
  if (m_pBasicVideo) return m_pBasicVideo->SetDefaultDestinationPosition();
  if (!m_pDisplayControl) return E_FAIL;
  MFVideoNormalizedRect source{0, 0, 1, 1};
  RECT dest{0, 0, 0, 0};
  m_pDisplayControl->GetVideoPosition(&source, &dest);
  double width = 0, height = 0;
  ParentSize(m_hParentWnd, &width, &height);
  dest = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  HRESULT hr = m_pDisplayControl->SetVideoPosition(&source, &dest);
  if (m_pMixerControl) {
    MFVideoNormalizedRect whole{0, 0, 1, 1};
    m_pMixerControl->SetStreamOutputRect(0, &whole);
  }
  return hr;
}

HRESULT CBaseGraph::GetSourcePosition(RECT* rect) {
  LogMessage(1, "[CBaseGraph][GetSourcePosition][ENTRY]: ");
  if (!rect) return E_POINTER;
  if (m_pBasicVideo) {
    return PositionAsRect(rect, [&](LONG* l, LONG* t, LONG* w, LONG* h) {
      return m_pBasicVideo->GetSourcePosition(l, t, w, h);
    });
  }
  if (!m_pDisplayControl) return E_FAIL;
  // The EVR states the source as fractions from 0 to 1, turned into pixels here by the native
  // size: a 1920 x 1080 video with a source of 0.25 to 0.75 both ways gives {480, 270, 1440, 810}.
  MFVideoNormalizedRect source{0, 0, 1, 1};
  RECT dest{0, 0, 0, 0};
  HRESULT hr = m_pDisplayControl->GetVideoPosition(&source, &dest);
  if (FAILED(hr)) return hr;
  SIZE native{0, 0}, aspect{0, 0};
  hr = m_pDisplayControl->GetNativeVideoSize(&native, &aspect);
  *rect = RECT{static_cast<LONG>(native.cx * source.left), static_cast<LONG>(native.cy * source.top),
               static_cast<LONG>(native.cx * source.right), static_cast<LONG>(native.cy * source.bottom)};
  return hr;
}

// With a mixer the destination stays as it is and stream 0 is placed inside it, as fractions of
// the parent. In an 800 x 600 parent, (80, 60, 400, 300) becomes 0.1, 0.1, 0.5, 0.5. Without a
// mixer the pixels go straight to the display control.
HRESULT CBaseGraph::SetDestPosition(LONG left, LONG top, LONG right, LONG bottom) {
  LogMessage(1, "[CBaseGraph][SetDestPosition][ENTRY]: (%d, %d, %d, %d)", left, top, right, bottom);
  if (m_pBasicVideo) return m_pBasicVideo->SetDestinationPosition(left, top, right - left, bottom - top);
  if (!m_pDisplayControl) return E_FAIL;
  MFVideoNormalizedRect source{0, 0, 1, 1};
  RECT dest{0, 0, 0, 0};
  HRESULT hr = m_pDisplayControl->GetVideoPosition(&source, &dest);
  LogMessage(1, "[CBaseGraph][SetDestPosition][ENTRY]: GetVideoPosition (%d, %d, %d, %d)", dest.left, dest.top,
             dest.right, dest.bottom);
  LogMessage(1, "[CBaseGraph][SetDestPosition][ENTRY]: GetVideoPosition (%f, %f, %f, %f)", source.left, source.top,
             source.right, source.bottom);
  if (m_pMixerControl) {
    double width = 0, height = 0;
    ParentSize(m_hParentWnd, &width, &height);
    if (width <= 0 || height <= 0) return E_FAIL;  // a zero-size parent has no fractions
    MFVideoNormalizedRect out{static_cast<float>(left / width), static_cast<float>(top / height),
                              static_cast<float>(right / width), static_cast<float>(bottom / height)};
    m_pMixerControl->SetStreamOutputRect(0, &out);
    return hr;
  }
  RECT target{left, top, right, bottom};
  return m_pDisplayControl->SetVideoPosition(&source, &target);
}

HRESULT CBaseGraph::GetDestPosition(RECT* rect) {
  LogMessage(1, "[CBaseGraph][GetDestPosition][ENTRY]: ");
  if (!rect) return E_POINTER;
  if (m_pBasicVideo) {
    return PositionAsRect(rect, [&](LONG* l, LONG* t, LONG* w, LONG* h) {
      return m_pBasicVideo->GetDestinationPosition(l, t, w, h);
    });
  }
  if (!m_pDisplayControl) return E_FAIL;
  // Mirrors SetDestPosition: if a mixer is present the position lives in the stream's output
  // fractions, and the parent's current size turns them back into pixels.
  if (m_pMixerControl) {
    MFVideoNormalizedRect out{0, 0, 1, 1};
    HRESULT hr = m_pMixerControl->GetStreamOutputRect(0, &out);
    double width = 0, height = 0;
    ParentSize(m_hParentWnd, &width, &height);
    *rect = RECT{static_cast<LONG>(width * out.left), static_cast<LONG>(height * out.top),
                 static_cast<LONG>(width * out.right), static_cast<LONG>(height * out.bottom)};
    return hr;
  }
  MFVideoNormalizedRect source{0, 0, 1, 1};
  RECT dest{0, 0, 0, 0};
  HRESULT hr = m_pDisplayControl->GetVideoPosition(&source, &dest);
  if (SUCCEEDED(hr)) *rect = dest;
  return hr;
}

// The display control is what marks the EVR path: AttachEVR sets it and ReleaseGraph clears it.
HRESULT CBaseGraph::IsEVRActive(BOOL* active) {
  if (!active) return E_POINTER;
  *active = m_pDisplayControl ? 1 : 0;
  return S_OK;
}

HRESULT CBaseGraph::EVRRepaintVideo() { return m_pDisplayControl ? m_pDisplayControl->RepaintVideo() : E_FAIL; }

HRESULT CBaseGraph::EVRSetFullScreen(BOOL fullScreen) {
  LogMessage(1, "[CBaseGraph][EVRSetFullScreen][ENTRY]:  bFullscreen = %d", fullScreen);
  if (!m_pDisplayControl) return E_FAIL;
  // Before the switch the crop and the mixer's placement are reset so that the whole picture fills
  // the screen. Leaving full screen does not bring them back; the caller has to set them again.
  if (fullScreen) {
    MFVideoNormalizedRect source{0, 0, 1, 1};
    RECT dest{0, 0, 0, 0};
    m_pDisplayControl->GetVideoPosition(&source, &dest);
    MFVideoNormalizedRect whole{0, 0, 1, 1};
    m_pDisplayControl->SetVideoPosition(&whole, &dest);
    if (m_pMixerControl) m_pMixerControl->SetStreamOutputRect(0, &whole);
  }
  HRESULT hr = m_pDisplayControl->SetFullscreen(fullScreen);
  LogMessage(1, "[CBaseGraph][EVRSetFullScreen][DEBUG]:  hr = %d", hr);
  return hr;
}

HRESULT CBaseGraph::EVRGetFullScreen(BOOL* fullScreen) {
  if (!fullScreen) return E_POINTER;
  if (!m_pDisplayControl) return E_FAIL;
  HRESULT hr = m_pDisplayControl->GetFullscreen(fullScreen);
  LogMessage(1, "[CBaseGraph][EVRGetFullScreen][DEBUG]:  hr = %d, bFullscreen =%d ", hr, *fullScreen);
  return hr;
}

HRESULT CBaseGraph::EVRSetNonLinerStretch(BOOL) { return E_NOTIMPL; }

HRESULT CBaseGraph::EVRGetNonLinerStretch(BOOL* stretch) { return stretch ? E_NOTIMPL : E_POINTER; }

// The visible flag is ignored: the window starts hidden and SetParentWindow shows it. m_hParentWnd
// must already be set, as it supplies both the parent and the initial size.
HRESULT CBaseGraph::CreateVideoWindow4EVR(BOOL, DWORD windowStyle) {
  LogMessage(1, "[CBaseGraph][CreateVideoWindow4EVR][ENTRY]:  WindowStyle = %d", static_cast<int>(windowStyle));
  RECT parent{0, 0, 0, 0};
  if (m_hParentWnd) ::GetWindowRect(m_hParentWnd, &parent);
  HWND host = ::CreateWindowExW(WS_EX_WINDOWEDGE, u"VideoRenderer", u"Corvexa Video Window", windowStyle, 0, 0,
                                parent.right - parent.left, parent.bottom - parent.top, m_hParentWnd, nullptr,
                                m_classInstance, nullptr);
  if (!host) return E_FAIL;
  // The user data is set only after creation, so messages that arrive during CreateWindowExW find
  // no object and get default handling.
  m_hHostWnd = host;
  ::ShowWindow(host, SW_HIDE);
  ::SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return S_OK;
}

HRESULT CBaseGraph::DeleteVideoWindow4EVR() {
  LogMessage(1, "[CBaseGraph][DeleteVideoWindow4EVR][ENTRY]: ");
  // The user data is cleared first because DestroyWindow calls the window procedure before it
  // returns, and those messages must not reach this object. Windows requires the call to come from
  // the thread that created the window.
  if (m_hHostWnd) {
    ::SetWindowLongPtrW(m_hHostWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hHostWnd);
  }
  m_hHostWnd = nullptr;
  return S_OK;
}

HRESULT CBaseGraph::RegisterWindowClass4EVR(HWND parent) {
  LogMessage(1, "[CBaseGraph][RegisterWindowClass4EVR][ENTRY]: ");
  if (!parent) return E_FAIL;
  // A class this object registered for another parent is given up before it is registered again.
  if (m_classAtom != 0 && parent != m_hParentWnd) UnregisterWindowClass4EVR();
  m_windowClass = WNDCLASSEXW{};
  m_windowClass.cbSize = sizeof(WNDCLASSEXW);
  // Without CS_DBLCLKS the window would never receive WM_LBUTTONDBLCLK, which ForwardsToParent
  // passes on.
  m_windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC | CS_BYTEALIGNCLIENT;
  m_windowClass.lpfnWndProc = &CBaseGraph::VideoWindowProc;
  m_windowClass.hbrBackground = ::GetStockObject(BLACK_BRUSH);
  m_windowClass.lpszClassName = u"VideoRenderer";
  // A class already registered in the process (the other graph object's) leaves the atom 0:
  // the window is made from that class and this object never unregisters it.
  m_classAtom = ::RegisterClassExW(&m_windowClass);
  // Creation and unregistration must name the same instance as the registration, so it is kept
  // here.
  m_classInstance = m_windowClass.hInstance;
  return S_OK;
}

HRESULT CBaseGraph::UnregisterWindowClass4EVR() {
  // A zero atom means this object owns no class, so a repeated call does nothing.
  if (m_classAtom != 0) {
    ::UnregisterClassW(u"VideoRenderer", m_classInstance);
    m_classAtom = 0;
    m_classInstance = nullptr;
  }
  return S_OK;
}

bool CBaseGraph::ForwardsToParent(UINT message, bool fullScreen) {
  // This first group goes to the parent in both modes; the second only while windowed. The gap at
  // 0x0203 between the later ranges is WM_LBUTTONDBLCLK, already accepted here.
  if (message == WM_PAINT || InRange(message, 0x0100, 0x0107) || message == WM_MOUSEMOVE ||
      message == WM_LBUTTONDBLCLK)
    return true;
  if (fullScreen) return false;
  return message == 0x0021 || InRange(message, 0x00A0, 0x00A9) || InRange(message, 0x0201, 0x0202) ||
         InRange(message, 0x0204, 0x0209);
}

// Copies chosen messages to the parent and still gives every message its default handling. They
// are posted, not sent, so the host never waits for the parent and the parent's answer has no
// effect here.
LRESULT CBaseGraph::VideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CBaseGraph*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // `self` is null before the user data is set and after it is cleared; the parent may have been
  // destroyed before the host is told.
  if (self && self->m_hParentWnd && ::IsWindow(self->m_hParentWnd)) {
    BOOL fullScreen = FALSE;
    bool windowed = FAILED(self->EVRGetFullScreen(&fullScreen)) || !fullScreen;
    if (ForwardsToParent(message, !windowed)) ::PostMessageW(self->m_hParentWnd, message, wParam, lParam);
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

DWORD CBaseGraph::PixelOffsetOf(const BYTE* packed, size_t size) {
  if (!packed || size < 4) return 0;
  DWORD headerSize = GetU32(packed);
  // At least 40 bytes of header, all inside the image, keep the reads below within bounds: the
  // last of them ends at byte 36.
  if (headerSize < kInfoHeaderBytes || headerSize > size) return 0;
  WORD bitCount = GetU16(packed + 14);
  DWORD compression = GetU32(packed + 16);
  DWORD colorsUsed = GetU32(packed + 32);
  uint64_t extra = 0;
  // A 40-byte header with bit fields is followed by its three masks; larger headers hold them.
  if (headerSize == kInfoHeaderBytes && compression == kBiBitfields) extra += 12;
  // A count of 0 means a full table at 8 bits or fewer and none above. An 8-bit image has 256
  // entries of 4 bytes, so its pixels start at 14 + 40 + 1024 = 1078; a plain 24-bit one starts at
  // 54.
  uint64_t colors = colorsUsed != 0 ? colorsUsed : (bitCount <= 8 ? (1u << bitCount) : 0);
  extra += colors * 4;
  // The sum is 64-bit so that a huge declared colour count cannot wrap round and pass the size
  // check.
  uint64_t offset = kFileHeaderBytes + headerSize + extra;
  if (offset - kFileHeaderBytes > size) return 0;
  return static_cast<DWORD>(offset);
}

HRESULT CBaseGraph::ReadPackedImageFile(IBasicVideo* video, std::vector<BYTE>* file) {
  if (!video || !file) return E_POINTER;
  std::vector<BYTE> image;
  if (FAILED(FetchPackedImage(video, &image))) return E_FAIL;
  DWORD offset = PixelOffsetOf(image.data(), image.size());
  // `file` is not touched until the image's header has been accepted.
  if (offset == 0) return E_FAIL;
  file->resize(image.size() + kFileHeaderBytes);
  WriteFileHeader(file->data(), static_cast<DWORD>(file->size()), offset);
  std::memcpy(file->data() + kFileHeaderBytes, image.data(), image.size());
  return S_OK;
}

namespace {

// Sets *block only on success; the callers have already set it to null, so a failure leaves them
// with null.
HRESULT CopyToTaskMemory(const std::vector<BYTE>& file, BYTE** block) {
  auto* out = static_cast<BYTE*>(CoTaskMemAlloc(file.size()));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, file.data(), file.size());
  *block = out;
  return S_OK;
}

HRESULT WriteWholeFile(LPCWSTR path, const std::vector<BYTE>& file) {
  // Opening truncates, so an existing file loses its contents even if the write then fails.
  std::ofstream out(Utf16ToUtf8(path), std::ios::binary | std::ios::trunc);
  if (!out) return E_FAIL;
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CBaseGraph::GetCurrentImage(BYTE** block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  // After AttachEVR this pointer is null, so the classic snapshots refuse and the EVR pair below
  // takes over.
  if (!m_pBasicVideo) return E_POINTER;
  std::vector<BYTE> file;
  if (FAILED(ReadPackedImageFile(m_pBasicVideo.Get(), &file))) return E_FAIL;
  return CopyToTaskMemory(file, block);
}

HRESULT CBaseGraph::SaveCurrentImage(LPCWSTR path) {
  if (!path) return E_POINTER;
  if (!m_pBasicVideo) return E_POINTER;
  std::vector<BYTE> file;
  if (FAILED(ReadPackedImageFile(m_pBasicVideo.Get(), &file))) return E_FAIL;
  return WriteWholeFile(path, file);
}

HRESULT CBaseGraph::SaveCurrentImageA(const char* path) {
  if (!path) return E_POINTER;
  // The narrow path is read as UTF-8, not in the system code page. A path over 259 UTF-16 units is
  // cut rather than refused, and the file gets the shortened name.
  std::u16string wide = Utf8ToUtf16(path);
  if (wide.size() > 259) wide.resize(259);
  return SaveCurrentImage(wide.c_str());
}

// Moves the object from the classic renderer to the EVR. The display control is fetched first, so
// a failure leaves the classic pointers working.
HRESULT CBaseGraph::AttachEVR(IBaseFilter* evr) {
  if (!evr) return E_POINTER;
  ComPtr<IMFGetService> service;
  HRESULT hr = evr->QueryInterface(IID_IMFGetService, reinterpret_cast<void**>(&service));
  if (FAILED(hr)) return hr;
  ComPtr<IMFVideoDisplayControl> display;
  hr = service->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl, reinterpret_cast<void**>(&display));
  if (FAILED(hr)) return hr;
  // These must go before SetParentWindow is called below: while m_pVideoWindow is set, that method
  // takes the classic branch and makes no host window.
  m_pVideoWindow = nullptr;
  m_pBasicVideo = nullptr;
  m_pDisplayControl = display;
  if (m_hParentWnd) SetParentWindow(m_hParentWnd, m_bVisible, m_dwHostWindowStyle);
  // With no aspect ratio mode the picture is stretched to fill the destination, without
  // letterboxing.
  m_pDisplayControl->SetAspectRatioMode(MFVideoARMode_None);
  m_pMixerControl = nullptr;
  // The mixer is optional: its result is ignored, and a null pointer makes the position methods
  // use the display control alone.
  service->GetService(MR_VIDEO_MIXER_SERVICE, IID_IMFVideoMixerControl, reinterpret_cast<void**>(&m_pMixerControl));
  return S_OK;
}

HRESULT CBaseGraph::ReadEVRImageFile(IMFVideoDisplayControl* display, std::vector<BYTE>* file) {
  if (!display || !file) return E_POINTER;
  BITMAPINFOHEADER info{};
  // The renderer expects the header's size to be filled in before the call.
  info.biSize = kInfoHeaderBytes;
  BYTE* pixels = nullptr;
  DWORD size = 0;
  LONGLONG stamp = 0;
  HRESULT hr = display->GetCurrentImage(&info, &pixels, &size, &stamp);
  if (FAILED(hr)) return hr;
  // A fixed 54 bytes come before the pixels, with no masks or colour table: 640 x 480 at 32 bits
  // has 1228800 bytes of pixels and makes a file of 1228854.
  const DWORD total = kFileHeaderBytes + kInfoHeaderBytes + size;
  file->resize(total);
  WriteFileHeader(file->data(), total, kFileHeaderBytes + kInfoHeaderBytes);
  std::memcpy(file->data() + kFileHeaderBytes, &info, kInfoHeaderBytes);
  if (size) std::memcpy(file->data() + kFileHeaderBytes + kInfoHeaderBytes, pixels, size);
  // The renderer allocates the pixels as task memory and leaves their release to the caller.
  CoTaskMemFree(pixels);
  return S_OK;
}

HRESULT CBaseGraph::GetCurrentImageEVR(BYTE** block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  if (!m_pDisplayControl) return E_POINTER;
  std::vector<BYTE> file;
  // The renderer's own error code is passed on, whereas the classic snapshot turns every read
  // failure into E_FAIL.
  HRESULT hr = ReadEVRImageFile(m_pDisplayControl.Get(), &file);
  if (FAILED(hr)) return hr;
  return CopyToTaskMemory(file, block);
}

HRESULT CBaseGraph::SaveCurrentImageEVR(LPCWSTR path) {
  if (!path) return E_POINTER;
  if (!m_pDisplayControl) return E_POINTER;
  std::vector<BYTE> file;
  HRESULT hr = ReadEVRImageFile(m_pDisplayControl.Get(), &file);
  if (FAILED(hr)) return hr;
  return WriteWholeFile(path, file);
}

HRESULT CBaseGraph::SaveCurrentImageEVRA(const char* path) {
  if (!path) return E_POINTER;
  std::u16string wide = Utf8ToUtf16(path);
  if (wide.size() > 259) wide.resize(259);
  return SaveCurrentImageEVR(wide.c_str());
}
