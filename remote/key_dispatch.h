// What the receiver's window does with one remote key: start or raise the player for the four
// launch keys, hand every other key (0 included, 116 never) to the remote-control service.
#pragma once

#include <optional>
#include <string>

#include "interfaces/remote_service.h"

// Where the player lives, from HKLM "SOFTWARE\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn".
struct PlayerLocation {
  std::u16string folder;   // "Application Path", ends in a separator
  std::u16string program;  // folder + "Application Name" (the folder alone when either is empty)
};

// Both values; a missing one, or a path (joined, or with "Glimmerpane" appended) of 260
// characters or more, gives nullopt.
std::optional<PlayerLocation> ReadPlayerLocation();

// The switch the player starts with for a launch key; nullopt for keys that start nothing.
std::optional<std::u16string> PlayerSwitchForKey(LONG key);

// The desktop side of the receiver: the seams tests replace.
class ReceiverDesktop {
 public:
  virtual ~ReceiverDesktop() = default;
  // TRUE when the Start screen or a full-screen app is in front (the desktop utility's test).
  virtual bool MetroShown(const std::u16string& folder) = 0;
  // Starts a program without waiting; false when it could not be started.
  virtual bool Start(const std::u16string& program, const std::u16string& parameters) = 0;
  // Finds the player's main window and raises it; false when there is none.
  virtual bool RaisePlayer() = 0;
};

// TRUE only when the player has just been started (then the key is not passed on).
BOOL LaunchOrActivatePlayer(LONG key, ReceiverDesktop& desktop);

// Acts on one key. Without a service nothing happens at all. A call into a dead or hung service
// fails within the call time-out: the key is logged as lost and input goes on.
void DispatchRemoteKey(LONG key, IZelkRemoteService* service, ReceiverDesktop& desktop);
