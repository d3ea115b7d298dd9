// What other areas of the main window build (multi-view and channel digits, the OSD marks, logo
// and play list, parental timers, schedules, power): small stand-ins until they land, each
// replaced by its area's own definition.
#include "player/shell/main_frame.h"
#include "player/shell/sources/frame_player.h"

bool CFramePlayer::GetPlaylistEntry(WPARAM, int, PagePlaylistEntry*) { return false; }
void CFramePlayer::SetPlaylistEntryPlayable(WPARAM, int, bool) {}
void CFramePlayer::RemovePlaylistEntry(WPARAM, int) {}
void CFramePlayer::RefreshPlaylist(WPARAM) {}
void CFramePlayer::FillVideoBlack(WPARAM, const RECT&) {}
void CFramePlayer::PlayNextFile(WPARAM) {}
void CFramePlayer::ShowLogoOsd(int) {}
CBitmap* CFramePlayer::ShowMarkOsd(BOOL, CBitmap*, BOOL) { return nullptr; }
void CFramePlayer::UpdateExecutionState() {}
void CFramePlayer::ToggleCaptionFlag() {}
void CFramePlayer::NextAudio() {}
void CFramePlayer::ShowMaximized() {}
void CFramePlayer::ShowRestored() {}
int CFramePlayer::SetMainMute(int, int) { return 0; }
bool CFramePlayer::IsCamMenuOpen() { return false; }

void CMainFrame::StepPlayList(CVideoWnd*, bool) {}
