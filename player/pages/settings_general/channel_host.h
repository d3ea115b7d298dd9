// What the channel editing and channel-group pages ask of the main window beyond ISettingsHost:
// the program collector and the program the current video window shows. The main window
// implements it beside ISettingsHost; without it the pages find no list and change nothing.
#pragma once

#include "platform/win32/types.h"

class CVylPage;
namespace KORVAN::PROGRAM {
class ProgramCollector;
}

class IChannelHost {
 public:
  virtual ~IChannelHost() = default;

  // Null before the lists are loaded.
  virtual KORVAN::PROGRAM::ProgramCollector* GetProgramCollector() = 0;
  // The uid of the current video window's program; -1 without one.
  virtual LONG GetCurrentChannelUid() = 0;
  virtual BOOL GetShowEncryptedChannels() = 0;
  // 1: the overlay renderer (colour entries in "device"), else "devicevmr".
  virtual int GetVideoRenderMode() = 0;
};

IChannelHost* ChannelHostOf(const CVylPage& page);
