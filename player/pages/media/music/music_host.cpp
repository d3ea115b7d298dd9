#include "player/pages/media/music/music_host.h"

#include "player/ui/pages/page_frame.h"

IMusicHost* MusicHostOf(IPageFrame* frame) { return frame != nullptr ? frame->GetMusicHost() : nullptr; }
