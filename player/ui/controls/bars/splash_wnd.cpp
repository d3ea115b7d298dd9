/*
 * Plays a folder of numbered images as a short animation in its own popup window. Show loads the
 * frames, sizes the window after the last one, plays the opening effect and then blocks in a modal
 * loop. Timer ticks move to the next frame until the series is done; that, a click or a key
 * release stops the timer and ends the loop. A nonzero timer_ therefore means the animation is
 * running, and the handlers test it so that a late message cannot end the loop twice. Frames are
 * freed when the window is destroyed.
 */
#include "player/ui/controls/bars/splash_wnd.h"

#include <cstdio>
#include <fstream>
#include <new>

#include "platform/gdi/gdiplus.h"
#include "platform/mfc/ui/cpaintdc.h"
#include "platform/win32/utf.h"

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {

constexpr const WCHAR* kClassName = u"SplashWnd";

// The size a PNG file's header claims, so an oversized frame is refused before it is decoded;
// false for a file that is not PNG (its decoded size is checked instead).
bool PngHeaderSize(const std::string& path, uint32_t* width, uint32_t* height) {
  // A PNG starts with 8 signature bytes, then a 4-byte length and a 4-byte chunk type, which puts
  // the header's width at byte 16 and its height at 20, most significant byte first. A shorter
  // file counts as not PNG.
  unsigned char head[24];
  std::ifstream file(path, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 8; ++i)
    if (head[i] != kSignature[i]) return false;
  auto be32 = [&](int at) {
    return static_cast<uint32_t>(head[at]) << 24 | static_cast<uint32_t>(head[at + 1]) << 16 |
           static_cast<uint32_t>(head[at + 2]) << 8 | head[at + 3];
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

// One frame over opaque black, or null when it does not load, is too large or does not convert.
std::unique_ptr<CBitmap> LoadFrame(const CString& folder, int n) {
  char name[16];
  std::snprintf(name, sizeof name, "/%04d.png", n);
  const std::string path = Utf16ToUtf8(std::u16string_view(folder.GetString())) + name;
  uint32_t width = 0, height = 0;
  if (PngHeaderSize(path, &width, &height) &&
      (width > static_cast<uint32_t>(CSplashWnd::kMaxSide) || height > static_cast<uint32_t>(CSplashWnd::kMaxSide))) {
    return nullptr;
  }
  std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromFile(Utf8ToUtf16(path).c_str()));
  if (!image || image->GetLastStatus() != Gdiplus::Ok) return nullptr;
  if (image->GetWidth() > static_cast<UINT>(CSplashWnd::kMaxSide) ||
      image->GetHeight() > static_cast<UINT>(CSplashWnd::kMaxSide)) {
    return nullptr;
  }
  HBITMAP converted = nullptr;
  if (image->GetHBITMAP(Gdiplus::Color(0, 0, 0), &converted) != Gdiplus::Ok || converted == nullptr) return nullptr;
  auto frame = std::make_unique<CBitmap>();
  // The CBitmap now owns the handle and deletes it with the frame.
  frame->Attach(converted);
  return frame;
}

}  // namespace

CSplashWnd::~CSplashWnd() {
  // Done here, while the members are still alive, because OnDestroy uses timer_ and frames_.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

std::vector<std::unique_ptr<CBitmap>> CSplashWnd::LoadFrames(const CString& folder) {
  std::vector<std::unique_ptr<CBitmap>> frames;
  try {
    for (int n = 1; n <= kMaxFrames; ++n) {
      std::unique_ptr<CBitmap> frame = LoadFrame(folder, n);
      if (!frame) break;
      frames.push_back(std::move(frame));
    }
  } catch (const std::bad_alloc&) {
    frames.clear();  // out of memory: no splash at all
  }
  return frames;
}

void CSplashWnd::Show(const CString& folder, UINT id, CWnd* parent) {
  frames_ = LoadFrames(folder);
  if (frames_.empty()) return;
  // One size serves the whole series: the last frame sets the window and the area DrawFrame copies
  // from whichever frame is current.
  frames_.back()->GetBitmap(&frameInfo_);
  frameInfo_.bmHeight = std::abs(frameInfo_.bmHeight);
  current_ = 0;
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - frameInfo_.bmWidth) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - frameInfo_.bmHeight) / 2;
  // The class is registered when missing, so a second splash in one run shows as the first.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!::GetClassInfoExW(AfxGetResourceHandle(), kClassName, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = AfxGetResourceHandle();
    wc.lpszClassName = kClassName;
    if (!::RegisterClassExW(&wc)) {
      frames_.clear();
      return;
    }
  }
  if (!CreateEx(0, kClassName, u"Splash Wnd", WS_POPUP | WS_VISIBLE,
                CRect(left, top, left + frameInfo_.bmWidth, top + frameInfo_.bmHeight), parent, id)) {
    frames_.clear();
    return;
  }
  // AnimateWindow plays its opening effect on a hidden window, and this one was created visible.
  ShowWindow(SW_HIDE);
  ::AnimateWindow(m_hWnd, kZoomMs, AW_CENTER | AW_ACTIVATE);
  Invalidate(FALSE);
  UpdateWindow();
  RunModalLoop();
}

int CSplashWnd::OnCreate(LPCREATESTRUCTW) {
  if (Default() == -1) return -1;
  timer_ = SetTimer(kFrameTimerId, kFramePeriodMs);
  return 0;
}

void CSplashWnd::Stop() {
  if (timer_ != 0) KillTimer(kFrameTimerId);
  timer_ = 0;
}

void CSplashWnd::OnTimer(UINT_PTR id) {
  if (id != kFrameTimerId || timer_ == 0) return;
  // Three frames take three ticks: two advance the index, the third stops the timer and fades the
  // window out with the last frame in place.
  if (current_ + 1 < frames_.size()) {
    ++current_;
  } else {
    current_ = frames_.empty() ? 0 : frames_.size() - 1;
    // The timer goes first because the fade blocks until it is over.
    Stop();
    ::AnimateWindow(m_hWnd, kFadeMs, AW_BLEND | AW_HIDE);
    EndModalLoop(0);
  }
  Invalidate(FALSE);
}

void CSplashWnd::OnLButtonUp(UINT, CPoint) {
  if (timer_ == 0) return;
  Stop();
  EndModalLoop(0);
}

void CSplashWnd::DrawFrame(HDC dc) {
  // Also covers a paint after OnDestroy has emptied the list.
  if (current_ >= frames_.size()) return;
  HDC source = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(source, frames_[current_]->GetSafeHandle());
  ::BitBlt(dc, 0, 0, frameInfo_.bmWidth, frameInfo_.bmHeight, source, 0, 0, SRCCOPY);
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

void CSplashWnd::OnPaint() {
  CPaintDC paint(this);
  DrawFrame(paint.GetSafeHdc());
}

void CSplashWnd::OnDestroy() {
  Default();
  Stop();
  frames_.clear();
}

LRESULT CSplashWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Printing draws the frame and then still goes on to the base class, unlike the key release,
  // which is consumed.
  if (message == WM_PRINT) DrawFrame(reinterpret_cast<HDC>(wParam));
  if ((message == WM_KEYUP || message == WM_SYSKEYUP) && timer_ != 0) {
    Stop();
    EndModalLoop(0);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
