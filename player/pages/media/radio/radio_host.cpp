#include "player/pages/media/radio/radio_host.h"

#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/vyl_page.h"

IRadioHost* RadioHostOf(const CVylPage& page) { return dynamic_cast<IRadioHost*>(page.GetFrame()); }
