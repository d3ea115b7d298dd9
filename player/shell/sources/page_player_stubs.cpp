// What other areas of the main window build (multi-view and channel digits, parental timers,
// schedules, power): small stand-ins until they land, each replaced by its area's own
// definition. The play lists, marks and logo are in video/frame_player_video.cpp.
#include "player/shell/main_frame.h"
#include "player/shell/sources/frame_player.h"

void CFramePlayer::OnChannelDigit(char16_t) {}
void CFramePlayer::UpdateExecutionState() {}
void CFramePlayer::ToggleMultiView(const std::vector<RECT>*, int, int) {}
bool CFramePlayer::IsMultiChannelPreview() { return frame_.Is1TMPActive(); }
void CFramePlayer::ToggleCaptionFlag() {}
void CFramePlayer::NextAudio() {}
void CFramePlayer::ShowMaximized() {}
void CFramePlayer::ShowRestored() {}
int CFramePlayer::SetMainMute(int, int) { return 0; }
bool CFramePlayer::IsCamMenuOpen() { return false; }
int CFramePlayer::StepSleepTimer() { return 0; }
int CFramePlayer::AddSleepDigit(int) { return 0; }
bool CFramePlayer::GetSleepTime(int*) { return false; }

void CMainFrame::Toggle1TMP(int, const std::vector<RECT>*) { multiChannelPreview_ = 0; }
int CMainFrame::ConfirmChannelChange(const KORVAN::PROGRAM::BaseProgramInfo&) { return 1; }
void CMainFrame::SetExecutionState(DWORD) {}
