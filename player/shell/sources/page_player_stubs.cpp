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
void CFramePlayer::OnChannelDigit(char16_t) {}
void CFramePlayer::UpdateExecutionState() {}
void CFramePlayer::ToggleMultiView(const std::vector<RECT>*, int, int) {}
bool CFramePlayer::IsMultiChannelPreview() { return frame_.Is1TMPActive(); }
void CFramePlayer::ToggleCaptionFlag() {}
void CFramePlayer::NextAudio() {}
void CFramePlayer::ShowMaximized() {}
void CFramePlayer::ShowRestored() {}
int CFramePlayer::SetMainMute(int, int) { return 0; }
int CFramePlayer::StepSleepTimer() { return 0; }
int CFramePlayer::AddSleepDigit(int) { return 0; }
bool CFramePlayer::GetSleepTime(int*) { return false; }

void CMainFrame::Toggle1TMP(int, const std::vector<RECT>*) { multiChannelPreview_ = 0; }
int CMainFrame::ConfirmChannelChange(const KORVAN::PROGRAM::BaseProgramInfo&) { return 1; }
void CMainFrame::SetExecutionState(DWORD) {}
void CMainFrame::StepPlayList(CVideoWnd*, bool) {}
