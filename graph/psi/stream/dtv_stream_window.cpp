// CDTVStream: the chain's own EVR window (class "SubVideoRenderer"), the owner window, placing the
// picture for the VMR and the EVR, and the EVR operations.
#include <algorithm>
#include <exception>

#include "graph/psi/stream/dtv_stream.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace {

// Messages the chain's window hands on to its owner unchanged.
struct MessageRange {
  // Both ends are included, so a single message is written as a range with equal ends.
  UINT first, last;
};
constexpr MessageRange kForwarded[] = {
    {0x000F, 0x000F},  // WM_PAINT
    {0x0021, 0x0021},  // WM_MOUSEACTIVATE
    {0x00A0, 0x00A9},  // non-client mouse
    {0x0100, 0x0107},  // keys
    {0x0200, 0x0209},  // client mouse
};

// The client mouse range ends at 0x0209, so the wheel message 0x020A is not forwarded.
bool Forwarded(UINT message) {
  return std::any_of(std::begin(kForwarded), std::end(kForwarded),
                     [&](const MessageRange& r) { return message >= r.first && message <= r.last; });
}

// Gives screen coordinates of the whole window, frame included. A null window gives an empty
// rectangle, so callers computing a size get 0 by 0.
RECT WindowRectOf(HWND window) {
  RECT rect{};
  if (window) GetWindowRect(window, &rect);
  return rect;
}

constexpr MFVideoNormalizedRect kWholePicture{0.f, 0.f, 1.f, 1.f};

// A renderer position read as left, top, width and height, handed out as a rectangle.
template <class Read>
HRESULT ReadPosition(Read read, RECT* rect) {
  // Zeros stand in for whatever a failing read leaves unset, and the rectangle is written in that
  // case too. Left 10, top 20, width 320 and height 240 become {10, 20, 330, 260}.
  LONG left = 0, top = 0, width = 0, height = 0;
  HRESULT hr = read(&left, &top, &width, &height);
  *rect = RECT{left, top, left + width, top + height};
  return hr;
}

}  // namespace

// Finds its chain through GWLP_USERDATA, which CreateVideoWindow4EVR fills after the window
// exists. Messages that arrive during creation therefore see a null chain and get default handling
// alone.
LRESULT CDTVStream::SubVideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CDTVStream*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The message is posted, so the owner handles it later from its queue and cannot change the
  // result returned here. Default processing follows in any case.
  if (self && self->m_hOwnerWnd && IsWindow(self->m_hOwnerWnd) && Forwarded(message))
    PostMessageW(self->m_hOwnerWnd, message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Must run while m_hOwnerWnd still holds the previous owner, because the comparison below decides
// whether a class registered for that owner is removed first. Returns S_OK even when the atom is
// zero, since the class may already exist through another chain.
HRESULT CDTVStream::RegisterWindowClass4EVR(HWND owner) {
  if (!owner) return E_FAIL;
  if (m_classAtom && owner != m_hOwnerWnd) UnregisterWindowClass4EVR();
  m_windowClass = WNDCLASSEXW{};
  m_windowClass.cbSize = sizeof m_windowClass;
  m_windowClass.style = kSubVideoClassStyle;
  m_windowClass.lpfnWndProc = SubVideoWindowProc;
  // The window layer draws no cursor of its own: the arrow is what every window shows.
  m_windowClass.lpszClassName = kSubVideoRendererClass;
  // Zero when another chain registered the class first; only the registering chain removes it.
  m_classAtom = RegisterClassExW(&m_windowClass);
  // Kept because creating the window and removing the class must name the same instance as the
  // registration.
  m_classInstance = m_windowClass.hInstance;
  return S_OK;
}

HRESULT CDTVStream::UnregisterWindowClass4EVR() {
  if (m_classAtom) {
    // Refused while another chain's window still uses the class; the class then stays.
    UnregisterClassW(kSubVideoRendererClass, m_classInstance);
    m_classAtom = 0;
    m_classInstance = nullptr;
  }
  return S_OK;
}

// Expects the class to be registered and m_hOwnerWnd to be set. The window takes the owner's full
// size: an owner from (100, 50) to (740, 530) gives 640 by 480.
HRESULT CDTVStream::CreateVideoWindow4EVR(int /*ignored*/, int style) {
  try {
    RECT owner = WindowRectOf(m_hOwnerWnd);
    // WS_VISIBLE is masked out so that the window does not appear before SetParentWindow has given
    // it to the EVR and applied the wanted visibility.
    m_hVideoWnd = CreateWindowExW(WS_EX_WINDOWEDGE, kSubVideoRendererClass, kSubVideoWindowTitle,
                                  static_cast<DWORD>(style) & ~static_cast<DWORD>(WS_VISIBLE), 0, 0,
                                  owner.right - owner.left, owner.bottom - owner.top, m_hOwnerWnd, nullptr,
                                  m_classInstance, nullptr);
  } catch (const std::exception&) {
    // An exception from creation ends as a null handle, so both ways of failing meet in the test
    // below.
    m_hVideoWnd = nullptr;
  }
  if (!m_hVideoWnd) return E_FAIL;
  ShowWindow(m_hVideoWnd, SW_HIDE);
  // From this point the window procedure can reach the chain and forward messages. The window
  // holds a plain pointer, so it must not outlive the chain.
  SetWindowLongPtrW(m_hVideoWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return S_OK;
}

// Clearing the handle makes a second call do nothing, and tells SetParentWindow to create a new
// window next time.
HRESULT CDTVStream::DeleteVideoWindow4EVR() {
  if (m_hVideoWnd) DestroyWindow(m_hVideoWnd);
  m_hVideoWnd = nullptr;
  return S_OK;
}

// With IVideoWindow, the renderer's own window is attached to the owner, and the result is that of
// the last call. With the EVR, the chain creates or moves its own window and hands it to the
// display control.
HRESULT CDTVStream::SetParentWindow(HWND owner, int visible, int style) {
  if (m_pVideoWindow) {
    m_hOwnerWnd = owner;
    HRESULT hr = m_pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(owner));
    hr = m_pVideoWindow->put_WindowStyle(style);
    hr = m_pVideoWindow->put_Visible(visible);
    hr = m_pVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(owner));
    return hr;
  }
  if (!m_pDisplayControl) return E_FAIL;
  m_visible = visible;
  // A style of zero keeps the one given earlier, so a caller can change the owner or the
  // visibility alone.
  if (style) m_windowStyle = style;
  // For the EVR a null owner means the chain's window is to go.
  if (!owner) {
    DeleteVideoWindow4EVR();
    return S_OK;
  }
  if (m_hVideoWnd) {
    m_hOwnerWnd = owner;
    SetParent(m_hVideoWnd, owner);
  } else {
    // The order matters: registration compares the new owner with the old one, and creation then
    // uses m_hOwnerWnd as parent and for its size.
    RegisterWindowClass4EVR(owner);
    m_hOwnerWnd = owner;
    CreateVideoWindow4EVR(m_visible, m_windowStyle);
  }
  m_pDisplayControl->SetVideoWindow(m_hVideoWnd);
  // A new window was created hidden, so this is where it first appears.
  if (m_hVideoWnd) ShowWindow(m_hVideoWnd, visible ? SW_SHOW : SW_HIDE);
  return S_OK;
}

// Without an EVR window the answer is the owner's topmost child window. With no owner either it is
// null, still with S_OK.
HRESULT CDTVStream::GetVideoWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = m_hOwnerWnd ? GetWindow(m_hOwnerWnd, GW_CHILD) : nullptr;
  if (m_pDisplayControl && m_hVideoWnd) *window = m_hVideoWnd;
  return S_OK;
}

HRESULT CDTVStream::SetVideoRect(int left, int top, int right, int bottom) {
  const int width = right - left, height = bottom - top;
  if (m_pVideoWindow) return m_pVideoWindow->SetWindowPosition(left, top, width, height);
  if (m_pDisplayControl && m_hVideoWnd) {
    // SWP_NOZORDER makes the null insert-after handle ignored, so the window keeps its place among
    // its siblings.
    SetWindowPos(m_hVideoWnd, nullptr, left, top, width, height, SWP_NOZORDER);
    MFVideoNormalizedRect source = kWholePicture;
    RECT destination{};
    // Read first so that the current source crop is handed back unchanged; kWholePicture applies
    // if the call fails.
    m_pDisplayControl->GetVideoPosition(&source, &destination);
    // The picture is placed relative to its own window, so it starts at 0, 0. For (10, 20, 330,
    // 260) the window moves to (10, 20) and the picture fills {0, 0, 320, 240}.
    destination = RECT{0, 0, width, height};
    return m_pDisplayControl->SetVideoPosition(&source, &destination);
  }
  return E_FAIL;
}

HRESULT CDTVStream::GetVideoRect(RECT* rect) {
  if (!rect) return E_POINTER;
  if (m_pVideoWindow) {
    return ReadPosition([&](LONG* l, LONG* t, LONG* w, LONG* h) { return m_pVideoWindow->GetWindowPosition(l, t, w, h); }, rect);
  }
  if (m_pDisplayControl && m_hVideoWnd) {
    RECT window = WindowRectOf(m_hVideoWnd);
    // Screen coordinates become offsets from the owner's top left corner: a window at (110, 70)
    // under an owner at (100, 50) gives (10, 20). Without an owner they stay screen coordinates.
    if (m_hOwnerWnd) {
      RECT owner = WindowRectOf(m_hOwnerWnd);
      window = RECT{window.left - owner.left, window.top - owner.top, window.right - owner.left,
                    window.bottom - owner.top};
    }
    *rect = window;
    return S_OK;
  }
  return E_FAIL;
}

// ---- position of the picture ----

HRESULT CDTVStream::SetDefaultDestPosition() {
  if (m_pBasicVideo) return m_pBasicVideo->SetDefaultDestinationPosition();
  if (!m_pDisplayControl) return E_FAIL;
  MFVideoNormalizedRect source = kWholePicture;
  RECT destination{};
  m_pDisplayControl->GetVideoPosition(&source, &destination);
  RECT window = WindowRectOf(m_hVideoWnd);
  destination = RECT{0, 0, window.right - window.left, window.bottom - window.top};
  HRESULT hr = m_pDisplayControl->SetVideoPosition(&source, &destination);
  // SetDestPosition may have shrunk stream 0 inside the mixer's output, so that is reset too. The
  // result returned is still that of SetVideoPosition.
  if (m_pMixerControl) m_pMixerControl->SetStreamOutputRect(0, &kWholePicture);
  return hr;
}

HRESULT CDTVStream::GetSourcePosition(RECT* rect) {
  if (!rect) return E_POINTER;
  if (m_pBasicVideo) {
    return ReadPosition([&](LONG* l, LONG* t, LONG* w, LONG* h) { return m_pBasicVideo->GetSourcePosition(l, t, w, h); }, rect);
  }
  if (!m_pDisplayControl) return E_FAIL;
  MFVideoNormalizedRect source = kWholePicture;
  RECT destination{};
  HRESULT hr = m_pDisplayControl->GetVideoPosition(&source, &destination);
  if (FAILED(hr)) return hr;
  SIZE native{};
  // The EVR gives the source as fractions, so the native size turns them into pixels: 720 by 576
  // with {0.25, 0, 0.75, 1} gives {180, 0, 540, 576}.
  hr = m_pDisplayControl->GetNativeVideoSize(&native, nullptr);
  *rect = RECT{static_cast<LONG>(native.cx * source.left), static_cast<LONG>(native.cy * source.top),
               static_cast<LONG>(native.cx * source.right), static_cast<LONG>(native.cy * source.bottom)};
  return hr;
}

HRESULT CDTVStream::SetDestPosition(int left, int top, int right, int bottom) {
  if (m_pBasicVideo) return m_pBasicVideo->SetDestinationPosition(left, top, right - left, bottom - top);
  if (!m_pDisplayControl) return E_FAIL;
  MFVideoNormalizedRect source = kWholePicture;
  RECT destination{};
  HRESULT hr = m_pDisplayControl->GetVideoPosition(&source, &destination);
  // With a mixer, the stream is moved inside the output and the display control's destination
  // stays as it is. GetDestPosition has to make the same choice to read back what was set.
  if (m_pMixerControl) {
    RECT window = WindowRectOf(m_hVideoWnd);
    // An empty window leaves the fractions finite.
    const float width = static_cast<float>(std::max<LONG>(window.right - window.left, 1));
    const float height = static_cast<float>(std::max<LONG>(window.bottom - window.top, 1));
    // Pixels become fractions of the window: in a 640 by 480 window, (160, 120, 480, 360) gives
    // {0.25, 0.25, 0.75, 0.75}.
    MFVideoNormalizedRect output{left / width, top / height, right / width, bottom / height};
    m_pMixerControl->SetStreamOutputRect(0, &output);
    return hr;
  }
  destination = RECT{left, top, right, bottom};
  return m_pDisplayControl->SetVideoPosition(&source, &destination);
}

HRESULT CDTVStream::GetDestPosition(RECT* rect) {
  if (!rect) return E_POINTER;
  if (m_pBasicVideo) {
    return ReadPosition([&](LONG* l, LONG* t, LONG* w, LONG* h) { return m_pBasicVideo->GetDestinationPosition(l, t, w, h); }, rect);
  }
  if (!m_pDisplayControl) return E_FAIL;
  if (m_pMixerControl) {
    RECT window = WindowRectOf(m_hVideoWnd);
    const float width = static_cast<float>(window.right - window.left);
    const float height = static_cast<float>(window.bottom - window.top);
    MFVideoNormalizedRect output = kWholePicture;
    // Reverses the scaling of SetDestPosition: 640 times 0.25 is 160 again. The casts drop any
    // fraction, so a value can come back one pixel lower.
    HRESULT hr = m_pMixerControl->GetStreamOutputRect(0, &output);
    *rect = RECT{static_cast<LONG>(width * output.left), static_cast<LONG>(height * output.top),
                 static_cast<LONG>(width * output.right), static_cast<LONG>(height * output.bottom)};
    return hr;
  }
  MFVideoNormalizedRect source = kWholePicture;
  RECT destination{};
  HRESULT hr = m_pDisplayControl->GetVideoPosition(&source, &destination);
  *rect = destination;
  return hr;
}

// ---- EVR operations ----

HRESULT CDTVStream::IsEVRActive(int* active) {
  if (!active) return E_POINTER;
  *active = m_pDisplayControl ? 1 : 0;
  return S_OK;
}

HRESULT CDTVStream::EVRRepaintVideo() { return m_pDisplayControl ? m_pDisplayControl->RepaintVideo() : E_FAIL; }

HRESULT CDTVStream::EVRSetFullScreen(BOOL fullScreen) {
  return m_pDisplayControl ? m_pDisplayControl->SetFullscreen(fullScreen) : E_FAIL;
}

HRESULT CDTVStream::EVRGetFullScreen(BOOL* fullScreen) {
  if (!fullScreen) return E_POINTER;
  return m_pDisplayControl ? m_pDisplayControl->GetFullscreen(fullScreen) : E_FAIL;
}

HRESULT CDTVStream::EVRSetNonLinearStretch(BOOL) { return E_NOTIMPL; }

// A null pointer is reported first; otherwise the value is left untouched.
HRESULT CDTVStream::EVRGetNonLinearStretch(BOOL* stretch) { return stretch ? E_NOTIMPL : E_POINTER; }
