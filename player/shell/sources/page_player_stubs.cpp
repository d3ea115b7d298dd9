// What other areas of the main window build (multi-view and channel digits, parental timers,
// schedules, power): small stand-ins until they land, each replaced by its area's own
// definition. The play lists, marks and logo are in video/frame_player_video.cpp.
#include "player/shell/main_frame.h"
#include "player/shell/sources/frame_player.h"

void CFramePlayer::UpdateExecutionState() {}
void CFramePlayer::ToggleCaptionFlag() {}
void CFramePlayer::NextAudio() {}
void CFramePlayer::ShowMaximized() {}
void CFramePlayer::ShowRestored() {}
int CFramePlayer::SetMainMute(int, int) { return 0; }

