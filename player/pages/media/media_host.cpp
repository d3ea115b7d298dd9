#include "player/pages/media/media_host.h"

#include "player/ui/pages/page_frame.h"

IMediaHost* MediaHostOf(IPageFrame* frame) { return frame != nullptr ? frame->GetMediaHost() : nullptr; }

#include "player/pages/media/picture_host.h"

IPictureHost* PictureHostOf(IPageFrame* frame) { return frame != nullptr ? frame->GetPictureHost() : nullptr; }
