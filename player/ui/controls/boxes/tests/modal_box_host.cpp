/*
 * Runs message boxes and CAM boxes modally over a plain popup window and drives them with a queue
 * of scripted steps. Showing a box sets it up, creates its window, records a raw pointer to it,
 * posts the first step message and enters the modal loop. WindowProc runs the steps and also ends
 * the loop when the box's notification brings its answer in lParam. The show call owns the box, so
 * the recorded pointer holds only while that loop runs.
 */
#include "player/ui/controls/boxes/tests/modal_box_host.h"

#include "platform/user/user_types.h"

namespace {

void RegisterHostClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ModalBoxHost";
  RegisterClassExW(&wc);
}

// The middle half of a window rectangle: a quarter of the width and height inset on each side.
RECT MiddleHalf(const RECT& r) {
  // The host's 1280 x 1024 window at the origin gives dx 320 and dy 256, so the box gets {320,
  // 256, 960, 768}.
  const LONG dx = (r.right - r.left) / 4, dy = (r.bottom - r.top) / 4;
  return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

}  // namespace

bool ModalBoxHost::Open() {
  RegisterHostClass();
  return CreateEx(0, u"ModalBoxHost", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 1024), nullptr, 0) != FALSE;
}

void ModalBoxHost::Close() {
  if (m_hWnd != nullptr) DestroyWindow();
}

INT ModalBoxHost::ShowMessageBox(const WCHAR* text, const WCHAR* caption, UINT type, INT* checkResult, BOOL password) {
  if (box_ != nullptr) return 0;
  return ShowBox(
      std::make_unique<CMessageBox>(holder_),
      [&](CMessageBox* box, const RECT& rect, CWnd* parent) {
        return box->Create(text, caption, WS_POPUP | WS_VISIBLE, type, rect, parent, 3024, checkResult, password);
      },
      password != FALSE);
}

INT ModalBoxHost::ShowBox(std::unique_ptr<CMessageBox> box, const Creator& create, bool password) {
  if (box_ != nullptr) return 0;
  box->SetDesignSize(640, 512);
  auto* font = new CFont;
  font->CreatePointFont(200, u"Segoe UI");
  box->SetFont(font);
  box->ownsFont = TRUE;
  box->captionRect = RECT{40, 9, 630, 64};
  box->buttonTop = 435;
  box->captionColor = 0xFFFFFF;
  box->textColor = 0xFFFFFF;
  box->buttonTextColors = {0x000000, 0x282828, 0xF36200, 0x8A8A8A};
  box->rightToLeft = rightToLeft ? TRUE : FALSE;
  RECT window;
  GetWindowRect(&window);
  if (!create(box.get(), MiddleHalf(window), this)) return -1;
  // Set before the loop starts, because steps reach the box through OpenBox. The message posted
  // next waits in the queue until the loop takes it.
  box_ = box.get();
  PostMessage(kNextStep);
  const INT result = RunModalLoop();
  if (password) typedPassword_ = box->GetInputText();
  box->DestroyWindow();
  box_ = nullptr;
  return result;
}

INT ModalBoxHost::RunCamBox(std::unique_ptr<CCICABox> box, const ZelkCaMmiRecord* record) {
  if (camBox_ != nullptr) return 0;
  box->SetDesignSize(640, 512);
  box->rightToLeft = rightToLeft ? TRUE : FALSE;
  RECT window;
  GetWindowRect(&window);
  if (!box->Create(record, WS_POPUP | WS_VISIBLE, MiddleHalf(window), this, CCICABox::kBoxId)) return -1;
  camBox_ = box.get();
  constexpr UINT kCiTimer = 77;
  SetTimer(kCiTimer, 1000);
  PostMessage(kNextStep);
  const INT result = RunModalLoop();
  KillTimer(kCiTimer);
  box->DestroyWindow();
  camBox_ = nullptr;
  return result;
}

INT ModalBoxHost::ShowCamMenuBox(INT device, INT slot, const ZelkCaMmiRecord* record, CamBoxFrame* frame) {
  if (camBox_ != nullptr) return 0;
  // The box gets the addresses of these by-value parameters, which stay alive until RunCamBox
  // returns.
  return RunCamBox(std::make_unique<CCICABox>(&device, &slot, frame), record);
}

INT ModalBoxHost::ShowCamMenuBoxDefault(const ZelkCaMmiRecord* record, CamBoxFrame* frame) {
  if (camBox_ != nullptr) return 0;
  auto box = std::make_unique<CCICABox>();
  box->frame = frame;
  return RunCamBox(std::move(box), record);
}

LRESULT ModalBoxHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CONTROL_NOTIFY: {
      const WORD id = LOWORD(wParam);
      if ((id == 3024 || id == 5001 || id == 5009) && ContinueModal()) EndModalLoop(static_cast<INT>(lParam));
      return 0;
    }
    case WM_CI_BOX_COMMAND:
      if (LOWORD(wParam) == 3031 && ContinueModal()) EndModalLoop(static_cast<INT>(lParam));
      return 0;
    case kNextStep: {
      // A step runs once what the last one set off has been handled (keys a button posts on to
      // the box come back round the queue): while other messages wait, try again after them.
      MSG waiting;
      // The two ranges leave out WM_TIMER, so the one-second CAM timer does not count as waiting
      // work.
      const bool busy = ::PeekMessageW(&waiting, nullptr, 0, WM_TIMER - 1, PM_NOREMOVE) ||
                        ::PeekMessageW(&waiting, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_NOREMOVE);
      // After 999 retries in a row the step runs even if the queue is still busy, so a steady
      // stream of messages cannot hold up the script.
      if (busy && ++waits_ < 1000) {
        PostMessage(kNextStep);
        return 0;
      }
      waits_ = 0;
      if (!steps_.empty()) {
        Step step = std::move(steps_.front());
        // The step leaves the queue before it runs, so it may call Script itself or start a nested
        // loop without being run twice.
        steps_.pop_front();
        step();
        PostMessage(kNextStep);
      }
      return 0;
    }
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}
