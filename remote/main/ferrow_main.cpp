// ferrow: the remote-control receiver. Reads the remote's HID reports through Raw Input and
// starts or raises the player, or hands the key to ZelkRemoteService.
#include <csignal>

#include "remote/ferrow.h"
#include "remote/system_desktop.h"

int main() {
  std::signal(SIGCHLD, SIG_IGN);  // started programs are not waited for
  SystemDesktop desktop;
  return FerrowMain(desktop);
}
