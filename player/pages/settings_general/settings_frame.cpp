#include "player/pages/settings_general/settings_frame.h"

#include "player/pages/settings_general/channel_host.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/pages/page_frame.h"

ISettingsHost* SettingsHostOf(const CVylPage& page) { return dynamic_cast<ISettingsHost*>(page.GetFrame()); }
IChannelHost* ChannelHostOf(const CVylPage& page) { return dynamic_cast<IChannelHost*>(page.GetFrame()); }
