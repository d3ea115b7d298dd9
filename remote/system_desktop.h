// The receiver's desktop on this system: the desktop utility's test loaded from the player's
// folder, programs started through posix_spawn (not waited for), the player's window raised on
// the X11 desktop.
#pragma once

#include "remote/key_dispatch.h"

class SystemDesktop : public ReceiverDesktop {
 public:
  bool MetroShown(const std::u16string& folder) override;
  bool Start(const std::u16string& program, const std::u16string& parameters) override;
  bool RaisePlayer() override;
};
