#include "player/pages/settings_general/settings_frame.h"

#include "player/pages/settings_general/channel_host.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/pages/page_frame.h"

ISettingsHost* SettingsHostOf(const CVylPage& page) {
  IPageFrame* frame = page.GetFrame();
  return frame != nullptr ? frame->GetSettingsHost() : nullptr;
}

IChannelHost* ChannelHostOf(const CVylPage& page) {
  IPageFrame* frame = page.GetFrame();
  return frame != nullptr ? frame->GetChannelHost() : nullptr;
}
