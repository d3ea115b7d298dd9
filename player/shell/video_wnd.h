// A video window: one per device that shows video, a child of the main window the device's
// renderer draws into. This holds its record and its window; the state commands drive it.
#pragma once

#include "platform/mfc/ui/cwnd.h"
#include "player/shell/parental/parental_state.h"

namespace KORVAN::CONTROL {
class CVylControl;
}
using KORVAN::CONTROL::CVylControl;
class IPageFrame;

class CVideoWnd : public CWnd {
 public:
  // States: 1 blank, 2 live preview, 3 recording, 4 time-shift, 5 file playback,
  // 6 picture in picture, 7 multi-channel preview, 8 DVD.
  CVideoWnd(CVylControl* control, IPageFrame* frame, int deviceNumber);
  ~CVideoWnd() override;

  // The child window of the main window (title "VideoWindow", id 5000 + index).
  BOOL CreateVideoWindow(CWnd* mainWnd, const RECT& rect, int index);

  int GetDeviceNumber() const { return deviceNumber_; }
  int GetState() const { return state_; }
  void SetState(int state) { state_ = state; }
  int GetInputSource() const { return inputSource_; }
  void SetInputSource(int source) { inputSource_ = source; }
  bool IsAudioOnly() const { return audioOnly_; }
  // Set when the device is the primary half of a combo card: its input choice goes to its key.
  bool GetWriteInputToKey() const { return writeInputToKey_; }
  void SetWriteInputToKey(bool on) { writeInputToKey_ = on; }
  int GetComboSwitch() const { return comboSwitch_; }
  int GetSubProgramSlot() const { return subProgramSlot_; }
  const RECT& GetStoredRect() const { return storedRect_; }
  void SetStoredRect(const RECT& rect) { storedRect_ = rect; }
  // Parental control
  ParentalWindowState& Parental() { return parental_; }

 private:
  CVylControl* control_;
  IPageFrame* frame_;
  int deviceNumber_;
  int state_ = 1;
  int inputSource_ = 0;
  bool audioOnly_ = false;
  bool writeInputToKey_ = false;
  int comboSwitch_ = 0;
  int subProgramSlot_ = -1;
  RECT storedRect_{};
  ParentalWindowState parental_;  // Parental control
};
