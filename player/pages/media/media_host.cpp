#include "player/pages/media/media_host.h"

#include "player/ui/pages/page_frame.h"

IMediaHost* MediaHostOf(IPageFrame* frame) { return dynamic_cast<IMediaHost*>(frame); }

#include "player/pages/media/picture_host.h"

IPictureHost* PictureHostOf(IPageFrame* frame) { return dynamic_cast<IPictureHost*>(frame); }
