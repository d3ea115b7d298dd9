/*
 * Stands in for a real player by answering from public fields and turning requested operations
 * into text entries. A test fills the fields, lets the page act, then compares the log, so the
 * wording and argument order of each entry are part of what tests rely on. Some operations also
 * update the fields (volume, mute, multi-channel preview, playlist), which lets a later query see
 * their effect.
 */
#include "player/ui/pages/routing/recording_player.h"

#include <algorithm>

#include "platform/mfc/ui/gdi_object.h"

namespace {
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}
}  // namespace

CRecordingPlayer::CRecordingPlayer() = default;
CRecordingPlayer::~CRecordingPlayer() = default;

// A negative index means the window named by current. The bounds test comes after that
// substitution, so a bad current also returns false, and info is left untouched.
bool CRecordingPlayer::GetVideoInfo(int windowIndex, PageWindowInfo* info) {
  const int i = windowIndex < 0 ? current : windowIndex;
  if (i < 0 || i >= static_cast<int>(windows.size())) return false;
  *info = windows[static_cast<size_t>(i)];
  return true;
}

// Knows the playlist of currentWindow only; another window or an absent index returns false
// without writing entry.
bool CRecordingPlayer::GetPlaylistEntry(WPARAM window, int index, PagePlaylistEntry* entry) {
  if (window != currentWindow) return false;
  auto it = playlist.find(index);
  if (it == playlist.end()) return false;
  *entry = it->second;
  return true;
}

// Logs before the lookup, so a request for an unknown index still shows in the log although
// nothing changes. The window is ignored.
void CRecordingPlayer::SetPlaylistEntryPlayable(WPARAM, int index, bool playable) {
  Log("Playable " + std::to_string(index) + " " + std::to_string(playable ? 1 : 0));
  auto it = playlist.find(index);
  if (it != playlist.end()) it->second.playable = playable;
}

// Erasing an absent index does nothing. The remaining entries keep their keys, so removing 1 from
// 0, 1, 2 leaves 0 and 2.
void CRecordingPlayer::RemovePlaylistEntry(WPARAM, int index) {
  Log("RemoveEntry " + std::to_string(index));
  playlist.erase(index);
}

void CRecordingPlayer::FillVideoBlack(WPARAM window, const RECT& rect) {
  Log("FillBlack " + std::to_string(window) + " " + RectText(rect));
}

void CRecordingPlayer::SetVideoMute(WPARAM window, BOOL mute) {
  Log("VideoMute " + std::to_string(window) + " " + std::to_string(mute));
}

CBitmap* CRecordingPlayer::ShowMarkOsd(BOOL show, CBitmap* image, BOOL flag) {
  Log("Mark " + std::to_string(show) + " " + (image != nullptr ? "image" : "none") + " " + std::to_string(flag));
  return image;  // the mark is dropped at once: the caller deletes it as the previous one
}

void CRecordingPlayer::SetActivityFlag(int flag, BOOL on) {
  Log("ActivityFlag " + std::to_string(flag) + " " + std::to_string(on));
}

// The cast keeps only the low byte, which is enough for the characters 0 to 9.
void CRecordingPlayer::OnChannelDigit(char16_t digit) {
  Log(std::string("Digit ") + static_cast<char>(digit));
}

BOOL CRecordingPlayer::StartRecord(const RECT& rect, int a, int b, int c) {
  Log("StartRecord " + RectText(rect) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  return recordResult;
}

int CRecordingPlayer::StartTimeshift(const RECT& rect) {
  Log("StartTimeshift " + RectText(rect));
  return timeshiftResult;
}

// The callback runs after the entry is logged, so anything it logs itself appears after
// StartPreview.
void CRecordingPlayer::StartPreview(const RECT& rect) {
  Log("StartPreview " + RectText(rect));
  if (afterPreview) afterPreview();
}

// A null list is logged as none and an empty one as 0, so a test can tell them apart.
void CRecordingPlayer::Toggle1TMP(int on, const std::vector<RECT>* rects) {
  multiChannelPreview = on != 0;
  Log("Toggle1TMP " + std::to_string(on) + (rects == nullptr ? " none" : " " + std::to_string(rects->size())));
}

// Null adds the word none, while an empty list adds nothing: with a 1 and b 0 the entries are
// "ToggleMultiView none 1 0" and "ToggleMultiView 1 0".
void CRecordingPlayer::ToggleMultiView(const std::vector<RECT>* rects, int a, int b) {
  std::string entry = "ToggleMultiView";
  if (rects == nullptr) {
    entry += " none";
  } else {
    for (const RECT& r : *rects) entry += " " + RectText(r);
  }
  Log(entry + " " + std::to_string(a) + " " + std::to_string(b));
}

// Steps by 5 and stops at 100, so 98 becomes 100.
int CRecordingPlayer::VolumeUp() {
  volume = std::min(volume + 5, 100);
  Log("VolumeUp");
  return volume;
}

int CRecordingPlayer::VolumeDown() {
  volume = std::max(volume - 5, 0);
  Log("VolumeDown");
  return volume;
}

// A muteResult other than 1 plays a refused request: it is logged and returned, but mainMute keeps
// its value.
int CRecordingPlayer::SetMainMute(int windowIndex, int mute) {
  Log("Mute " + std::to_string(windowIndex) + " " + std::to_string(mute));
  if (muteResult == 1) mainMute = mute;
  return muteResult;
}

// Neither this nor AddSleepDigit changes sleepMinutes; the test sets the value both return.
int CRecordingPlayer::StepSleepTimer() {
  Log("StepSleepTimer");
  return sleepMinutes;
}

int CRecordingPlayer::AddSleepDigit(int digit) {
  Log("AddSleepDigit " + std::to_string(digit));
  return sleepMinutes;
}

// Converts minutes to seconds, so 30 gives 1800. When unreadable, seconds is not written.
bool CRecordingPlayer::GetSleepTime(int* seconds) {
  if (!sleepReadable) return false;
  *seconds = sleepMinutes * 60;
  return true;
}

std::string CRecordingPlayer::Joined() const {
  std::string out;
  for (const std::string& c : calls) out += (out.empty() ? "" : "; ") + c;
  return out;
}
