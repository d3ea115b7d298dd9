// pagewalk's --device virtual: the device layer on the virtual cards, the first DVB-T service
// previewed in the test frame's video window, and the page's device operations answered by it.
#pragma once

#include <memory>
#include <string>

#include "platform/user/user_types.h"
#include "platform/win32/types.h"

class CTestFrame;
namespace KORVAN::CONTROL {
class CVylControl;
}

class VirtualDeviceWalk {
 public:
  VirtualDeviceWalk();
  ~VirtualDeviceWalk();
  // Starts the layer, scans the DVB-T card's first multiplex, previews its first service in
  // `video` and hands the frame the device and what the main window would say of the channel.
  // False with the reason in `error`.
  bool Start(CTestFrame& frame, HWND video, std::string* error);
  // Waits (real time, before the walk) until the decoder reports the picture's size.
  bool WaitForPicture(int seconds);
  void Stop();
  // The layer and the previewed device, for the pages that ask the device themselves.
  KORVAN::CONTROL::CVylControl* Control();
  int Device() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
