// Until the main window exists, this host does its modal-box steps for the tests: it makes the
// box over the middle half of its own window with the main window's settings, runs its modal
// loop until the box answers, reads what the box leaves behind and destroys it. A script of steps
// runs inside the loop, one step per turn of the queue, so each step's input is handled before
// the next step looks.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/boxes/cica_box.h"
#include "player/ui/controls/boxes/message_box.h"

class CamBoxFrame;
class CResHolder;

class ModalBoxHost : public CWnd {
 public:
  using Step = std::function<void()>;

  explicit ModalBoxHost(CResHolder* holder) : holder_(holder) {}
  // Creates the host window (1280 x 1024 at the origin, so the box is 640 x 512 at scale 1).
  bool Open();
  void Close();

  // The main window's message box: the pressed button's result, 0 at once while a box of the
  // host is open, -1 when the box cannot be created.
  INT ShowMessageBox(const WCHAR* text, const WCHAR* caption, UINT type, INT* checkResult, BOOL password);
  CString TypedPassword() const { return typedPassword_; }
  // The same steps for any box of the message box's kind (the device chooser, id 5009):
  // `create` makes its window over `rect`.
  using Creator = std::function<BOOL(CMessageBox* box, const RECT& rect, CWnd* parent)>;
  INT ShowBox(std::unique_ptr<CMessageBox> box, const Creator& create, bool password = false);

  // The main window's CAM box, with a device and slot or (Default) without: the box's answer
  // (102, 105 or 0), -1 when it cannot be made, 0 at once while one is open.
  INT ShowCamMenuBox(INT device, INT slot, const ZelkCaMmiRecord* record, CamBoxFrame* frame);
  INT ShowCamMenuBoxDefault(const ZelkCaMmiRecord* record, CamBoxFrame* frame);
  CCICABox* OpenCamBox() const { return camBox_; }

  // Steps run one by one inside the next modal loop; the box is the one being shown.
  void Script(std::deque<Step> steps) { steps_ = std::move(steps); }
  CMessageBox* OpenBox() const { return box_; }
  bool rightToLeft = false;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  static constexpr UINT kNextStep = 0x8000 + 77;
  CResHolder* holder_;
  INT RunCamBox(std::unique_ptr<CCICABox> box, const ZelkCaMmiRecord* record);

  CMessageBox* box_ = nullptr;
  CCICABox* camBox_ = nullptr;
  std::deque<Step> steps_;
  CString typedPassword_;
  int waits_ = 0;
};
