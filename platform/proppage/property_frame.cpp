// OleCreatePropertyFrame: a modal frame with a tab per page, the active page below the tabs
// and OK, Cancel and Apply under it.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/gdi/gdi.h"
#include "platform/proppage/property_page.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace {

constexpr INT kMargin = 7;
constexpr INT kTitleHeight = 24;
constexpr INT kTabHeight = 22;
constexpr INT kButtonWidth = 75;
constexpr INT kButtonHeight = 23;
constexpr INT kTitleId = 0x3022;
// Private messages of the frame, taken from the WM_APP range so they do not collide with system
// messages.
constexpr UINT kStatusMessage = WM_APP + 0x10;
constexpr UINT kObserveMessage = WM_APP + 0x11;

// The mutex guards the function and its context as a pair, so a reader cannot get one from an old
// setting and the other from a new one.
struct Observer {
  std::mutex mutex;
  PropertyFrameObserver observer = nullptr;
  void* context = nullptr;
};
Observer& TheObserver() {
  // Never deleted, so it stays valid for any thread still running while static objects are
  // destroyed.
  static auto* o = new Observer;
  return *o;
}

struct FrameState;

// The site each page reports to; posts to the frame so a page may call from any thread.
class Site final : public IPropertyPageSite {
 public:
  // Takes the address of the frame's handle, not its value, because sites are made before the
  // frame window exists. The FrameState that holds the handle must outlive every call that reads
  // it.
  explicit Site(HWND* frame) : frame_(frame) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
      *ppv = static_cast<IPropertyPageSite*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because `this` may be gone by the time it is returned.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT OnStatusChange(DWORD flags) override {
    // Posting returns at once, and FrameProc handles the flags later on the frame's own thread.
    // While the handle is null, before the dialog opens or after it closes, the notice is dropped.
    if (*frame_) PostMessageW(*frame_, kStatusMessage, flags, 0);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID* locale) override {
    if (!locale) return E_POINTER;
    *locale = 0x0409;
    return S_OK;
  }
  HRESULT GetPageContainer(IUnknown** container) override {
    if (container) *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

 private:
  ~Site() = default;
  // Starts at one: the creator's reference, which OleCreatePropertyFrame gives up with Release.
  std::atomic<ULONG> refs_{1};
  HWND* frame_;
};

// Everything one open frame needs, reached from the dialog through DWLP_USER and from the tab
// strip through GWLP_USERDATA. The vectors pages, titles, sites and activated share one index, and
// so does `active`, where -1 means no page is selected.
struct FrameState {
  std::u16string caption;
  std::vector<ComPtr<IPropertyPage>> pages;
  std::vector<std::u16string> titles;
  std::vector<Site*> sites;
  std::vector<bool> activated;  // a page is made on its first showing and kept until the frame closes
  SIZE pageSize{0, 0};
  RECT pageRect{};
  INT active = -1;
  HWND hwnd = nullptr;
  HWND tabs = nullptr;
  HWND owner = nullptr;
  POINT at{};
};

FrameState* StateOf(HWND frame) { return reinterpret_cast<FrameState*>(GetWindowLongPtrW(frame, DWLP_USER)); }

// The tab strip: one tab per page title, the active one raised.
LRESULT TabsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until Layout stores it after the strip is created, so messages sent during creation must
  // cope without it. The tabRects lambda reads it unchecked; callers test it first.
  auto* state = reinterpret_cast<FrameState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  auto tabRects = [&](HDC dc) {
    std::vector<RECT> rects;
    INT x = 0;
    for (const auto& title : state->titles) {
      SIZE e{};
      GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &e);
      // Each tab is its text width plus 16 and starts where the last one ended: texts 40 and 60
      // wide give tabs from 0 to 56 and from 56 to 132.
      rects.push_back(RECT{x, 0, x + e.cx + 16, kTabHeight});
      x += e.cx + 16;
    }
    return rects;
  };
  // Painting and hit testing both measure with the frame's font, so a click lands on the tab as
  // drawn.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
      if (state) {
        SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        auto rects = tabRects(dc);
        HBRUSH border = CreateSolidBrush(RGB(0xAD, 0xAD, 0xAD));
        RECT base{0, rc.bottom - 1, rc.right, rc.bottom};
        FillRect(dc, &base, border);
        for (size_t i = 0; i < rects.size(); ++i) {
          RECT r = rects[i];
          bool active = static_cast<INT>(i) == state->active;
          // Only this copy is lowered, so the top two pixels above an inactive tab still count as
          // part of it for clicks.
          if (!active) r.top += 2;
          FillRect(dc, &r, active ? GetSysColorBrush(COLOR_WINDOW) : GetSysColorBrush(COLOR_BTNFACE));
          FrameRect(dc, &r, border);
          if (active) {
            // Paints over the bottom border between the side edges, so the active tab looks open
            // to the page below.
            RECT gap{r.left + 1, r.bottom - 1, r.right - 1, r.bottom};
            FillRect(dc, &gap, GetSysColorBrush(COLOR_WINDOW));
          }
          std::u16string title = state->titles[i];
          DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        DeleteObject(border);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!state) return 0;
      // There is no paint in progress here, so a memory DC serves just to measure the titles
      // again.
      HDC dc = CreateCompatibleDC(nullptr);
      SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
      auto rects = tabRects(dc);
      DeleteDC(dc);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (size_t i = 0; i < rects.size(); ++i) {
        // PtInRect leaves out the right and bottom edges, so neighbouring tabs cannot both claim a
        // point.
        if (PtInRect(&rects[i], p)) SelectPropertyFramePage(GetParent(hwnd), static_cast<INT>(i));
      }
      return 0;
    }
    case WM_ERASEBKGND:
      // WM_PAINT fills the whole client area, so erasing first would only cause flicker.
      return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterTabs() {
  static std::once_flag once;
  // Several frames may be opened, even from different threads, but the class is registered once
  // per process.
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = TabsProc;
    wc.lpszClassName = u"PropertyFrameTabs";
    RegisterClassExW(&wc);
  });
}

bool AnyDirty(FrameState& s) {
  for (auto& page : s.pages) {
    // Compared with S_OK rather than tested with SUCCEEDED, because a clean page answers S_FALSE,
    // which is also a success code.
    if (page->IsPageDirty() == S_OK) return true;
  }
  return false;
}

void ApplyAll(FrameState& s) {
  for (auto& page : s.pages) {
    if (page->IsPageDirty() == S_OK) page->Apply();
  }
  // The button follows what the pages now report, so a page that is still dirty after its Apply
  // keeps it enabled.
  EnableWindow(GetDlgItem(s.hwnd, kFrameApplyButton), AnyDirty(s));
}

// Computes all positions from the largest page size. For a 300 by 200 page the width is 314,
// pageRect is {7, 53, 307, 253}, the buttons start at y 260 and the height is 290. s.hwnd and
// s.pageSize must be set before the call, and pageRect must be ready before a page is activated.
void Layout(FrameState& s) {
  HWND frame = s.hwnd;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(frame, WM_GETFONT, 0, 0));
  // Three buttons with two gaps of 6 need 237, so a narrow page still gives a frame 251 wide.
  INT width = std::max<INT>(s.pageSize.cx, 3 * kButtonWidth + 2 * 6) + 2 * kMargin;
  INT tabsTop = kTitleHeight + kMargin;
  s.pageRect = {kMargin, tabsTop + kTabHeight, kMargin + s.pageSize.cx, tabsTop + kTabHeight + s.pageSize.cy};
  INT buttonsTop = s.pageRect.bottom + kMargin;
  INT height = buttonsTop + kButtonHeight + kMargin;
  RECT ownerRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  POINT origin;
  if (s.owner) {
    GetWindowRect(s.owner, &ownerRect);
    // The requested point is an offset from the owner's top left corner. Without an owner it is
    // not used and the frame is centred on the screen.
    origin = {ownerRect.left + s.at.x, ownerRect.top + s.at.y};
  } else {
    origin = {(ownerRect.right - width) / 2, (ownerRect.bottom - height) / 2};
  }
  SetWindowPos(frame, nullptr, origin.x, origin.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  auto make = [&](LPCWSTR cls, LPCWSTR text, DWORD style, RECT r, INT id) {
    HWND h = CreateWindowExW(WS_EX_NOPARENTNOTIFY, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, frame,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return h;
  };
  make(WC_STATIC, s.caption.c_str(), SS_LEFT, RECT{kMargin, 5, width - kMargin, kTitleHeight}, kTitleId);
  s.tabs = make(u"PropertyFrameTabs", u"", 0, RECT{kMargin, tabsTop, width - kMargin, tabsTop + kTabHeight},
                kFrameTabStrip);
  SetWindowLongPtrW(s.tabs, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
  // Right-aligns the button row: at width 314 the buttons start at 70, 151 and 232, and the last
  // ends at 307, one margin from the edge.
  INT x = width - kMargin - 3 * kButtonWidth - 2 * 6;
  make(WC_BUTTON, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP,
       RECT{x, buttonsTop, x + kButtonWidth, buttonsTop + kButtonHeight}, IDOK);
  x += kButtonWidth + 6;
  make(WC_BUTTON, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, RECT{x, buttonsTop, x + kButtonWidth, buttonsTop + kButtonHeight},
       IDCANCEL);
  x += kButtonWidth + 6;
  HWND apply = make(WC_BUTTON, u"Apply", BS_PUSHBUTTON | WS_TABSTOP,
                    RECT{x, buttonsTop, x + kButtonWidth, buttonsTop + kButtonHeight}, kFrameApplyButton);
  // Disabled until a page reports PROPPAGESTATUS_DIRTY.
  EnableWindow(apply, FALSE);
}

INT_PTR FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<FrameState*>(lParam);
      // Must come before SelectPropertyFramePage, which looks the state up through StateOf and
      // does nothing if it is null. s->hwnd likewise has to be set before Layout uses it.
      SetWindowLongPtrW(frame, DWLP_USER, lParam);
      s->hwnd = frame;
      Layout(*s);
      SelectPropertyFramePage(frame, 0);
      // Posted rather than called, so the observer runs after initialisation, once the modal loop
      // is taking messages.
      PostMessageW(frame, kObserveMessage, 0, 0);
      return FALSE;  // the page took the focus
    }
    case WM_COMMAND: {
      FrameState* s = StateOf(frame);
      if (!s || HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK:
          ApplyAll(*s);
          EndDialog(frame, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(frame, IDCANCEL);
          return TRUE;
        case kFrameApplyButton:
          ApplyAll(*s);
          return TRUE;
      }
      return FALSE;
    }
    case kStatusMessage: {
      FrameState* s = StateOf(frame);
      if (s && (wParam & PROPPAGESTATUS_DIRTY)) EnableWindow(GetDlgItem(frame, kFrameApplyButton), TRUE);
      // One page going clean is not enough to disable the button; another may still have changes.
      if (s && (wParam & PROPPAGESTATUS_CLEAN)) EnableWindow(GetDlgItem(frame, kFrameApplyButton), AnyDirty(*s));
      return TRUE;
    }
    case kObserveMessage: {
      PropertyFrameObserver observer;
      void* context;
      {
        // The pair is copied under the lock and called after it is released, so an observer may
        // itself call SetPropertyFrameObserver without deadlock.
        std::lock_guard<std::mutex> lock(TheObserver().mutex);
        observer = TheObserver().observer;
        context = TheObserver().context;
      }
      if (observer) observer(frame, context);
      return TRUE;
    }
    // The frame gets WM_DESTROY before its children are destroyed, so the page windows still exist
    // and Deactivate can take them down in order. Pages never shown have no window and are
    // skipped.
    case WM_DESTROY: {
      FrameState* s = StateOf(frame);
      if (!s) return FALSE;
      for (size_t i = 0; i < s->pages.size(); ++i) {
        if (s->activated[i]) s->pages[i]->Deactivate();
        s->activated[i] = false;
      }
      s->active = -1;
      return FALSE;
    }
  }
  return FALSE;
}

}  // namespace

void SetPropertyFrameObserver(PropertyFrameObserver observer, void* context) {
  std::lock_guard<std::mutex> lock(TheObserver().mutex);
  TheObserver().observer = observer;
  TheObserver().context = context;
}

// Hides the old page, then creates the new one on its first visit or shows the window it already
// has, so edits survive switching tabs. A bad index or the page already active changes nothing.
void SelectPropertyFramePage(HWND frame, INT index) {
  FrameState* s = StateOf(frame);
  if (!s || index < 0 || index >= static_cast<INT>(s->pages.size()) || index == s->active) return;
  if (s->active >= 0) s->pages[static_cast<size_t>(s->active)]->Show(SW_HIDE);
  s->active = index;
  IPropertyPage* page = s->pages[static_cast<size_t>(index)].Get();
  if (!s->activated[static_cast<size_t>(index)]) {
    s->activated[static_cast<size_t>(index)] = true;
    // The page window is the child the page adds; it goes right after the tabs in tab order.
    std::vector<HWND> before;
    // Activate does not hand back the page's window, so the children are listed before and after
    // it; the one missing from the first list is the page.
    for (HWND h = GetWindow(frame, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) before.push_back(h);
    page->Activate(frame, &s->pageRect, TRUE);
    for (HWND h = GetWindow(frame, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (std::find(before.begin(), before.end(), h) == before.end()) {
        SetWindowPos(h, s->tabs, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
      }
    }
  }
  page->Show(SW_SHOW);
  // The strip draws the raised tab from s->active, so it must repaint after the change.
  InvalidateRect(s->tabs, nullptr, TRUE);
}

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                               IUnknown** objects, ULONG pageCount, const CLSID* pageIds, LCID, DWORD, LPVOID) {
  if ((objectCount && !objects) || (pageCount && !pageIds)) return E_POINTER;
  RegisterStandardControls();
  RegisterTabs();
  // On the heap at a fixed address, since the sites, the frame and the tab strip all keep pointers
  // into it.
  auto state = std::make_unique<FrameState>();
  state->caption = std::u16string(caption ? caption : u"") + u" Properties";
  state->owner = owner;
  state->at = {static_cast<LONG>(x), static_cast<LONG>(y)};
  for (ULONG i = 0; i < pageCount; ++i) {
    ComPtr<IPropertyPage> page;
    if (FAILED(CoCreateInstance(pageIds[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                reinterpret_cast<void**>(&page)))) {
      continue;  // a page that cannot be made is left out, as the frame does
    }
    auto* site = new Site(&state->hwnd);
    // The site comes before the objects, so a page already has one to report to while it connects.
    page->SetPageSite(site);
    // A page may refuse the selection; CBasePropertyPage does so for more than one object. Both
    // references to the site are then given back, the page's and this function's.
    if (FAILED(page->SetObjects(objectCount, objects))) {
      page->SetPageSite(nullptr);
      site->Release();
      continue;
    }
    // Zeroed first, so if GetPageInfo fails the title is empty, the size adds nothing, and
    // CoTaskMemFree gets null, which it accepts.
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    page->GetPageInfo(&info);
    state->titles.push_back(info.pszTitle ? info.pszTitle : u"");
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    // Width and height are maximised separately: pages of 300 by 100 and 200 by 250 give 300 by
    // 250.
    state->pageSize.cx = std::max(state->pageSize.cx, info.size.cx);
    state->pageSize.cy = std::max(state->pageSize.cy, info.size.cy);
    state->pages.push_back(std::move(page));
    state->sites.push_back(site);
    state->activated.push_back(false);
  }
  if (state->pages.empty()) return E_FAIL;
  DialogTemplate frame;
  frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  frame.exStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  // Only a placeholder size; Layout sets the real one during WM_INITDIALOG.
  frame.cx = 10, frame.cy = 10;
  frame.title = state->caption;
  frame.fontFace = u"MS Sans Serif";
  frame.pointSize = 8;
  // Blocks until EndDialog. By its return WM_DESTROY has deactivated the pages, so only objects
  // and sites are left to undo.
  DialogBoxIndirectParamW(nullptr, &frame, owner, FrameProc, reinterpret_cast<LPARAM>(state.get()));
  // From here the sites stop posting, so a page that reports a change while disconnecting does not
  // reach a destroyed window.
  state->hwnd = nullptr;
  for (size_t i = 0; i < state->pages.size(); ++i) {
    // Objects go first, while the page still has its site; then the page drops its site reference,
    // and the Release below gives up the one held since creation.
    state->pages[i]->SetObjects(0, nullptr);
    state->pages[i]->SetPageSite(nullptr);
    state->sites[i]->Release();
  }
  return S_OK;
}
