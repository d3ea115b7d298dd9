// Typed channel numbers on the current video window: the parser collects the digits, the number
// is looked up in the window's list and tuned, or selects a multi-channel preview service.
#include <stdexcept>

#include "platform/user/message.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "player/data/program_infos.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/tv/schedule/schedule_program.h"
#include "player/shell/events/channel_entry.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

using KORVAN::PROGRAM::BaseProgramInfo;

void CMainFrame::EventsDelete::operator()(CChInfo* entry) const { delete entry; }
void CMainFrame::EventsDelete::operator()(KORVAN::SCHEDULE::ScheduleProgram* schedule) const { delete schedule; }

namespace {
constexpr int kNoSuchChannelText = 9390;
}  // namespace

void CMainFrame::DiscardChannelEntry() {
  chInfo_.reset();
  unknownChannel_.Empty();
}

void CMainFrame::OnChannelDigit(char16_t key) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr || video->programList == nullptr) return;
  if (!chInfo_) {
    unknownChannel_.Empty();
    std::unique_ptr<CChInfo> entry = MakeChannelEntry(video->GetInputSource(), video->GetState() == 7);
    if (!entry) return;
    // The limit is the length of the list's last channel; an empty list has no numbers to type.
    const int count = video->programList->GetCount();
    if (count == 0) return;
    const bool atsc = dynamic_cast<CATSCChInfo*>(entry.get()) != nullptr;
    entry->SetMaxDigits(atsc ? 3 : video->programList->GetProgram(count - 1)->GetChannel().GetLength());
    chInfo_.reset(entry.release());
  }
  if (chInfo_->AddKey(key) != 1) return;
  ChannelEntryCompleted(true);
  chInfo_.reset();
}

int CMainFrame::FinishChannelEntry() {
  if (!chInfo_) {
    // The display that said a number had no channel is going: from now on it names the channel.
    unknownChannel_.Empty();
    return 0;
  }
  const int result = GetCurrentVideoWndObject() != nullptr ? ChannelEntryCompleted(false) : 1;
  chInfo_.reset();
  return result;
}

// The number in the parser is complete (typed) or its time ran out.
int CMainFrame::ChannelEntryCompleted(bool typed) {
  CVideoWnd* video = GetCurrentVideoWndObject();
  const int device = video->GetDeviceNumber();
  if (video->GetState() == 7) {
    const int n = _wtoi(chInfo_->GetNumber().GetString()) - 1;
    const auto services = video->subPrograms;
    if (services && n >= 0 && n < static_cast<int>(services->size())) {
      video->selectedSubProgram = n;
      vylControl_->Set1TMPService(device, video->GetSubProgramSlot(), (*services)[static_cast<size_t>(n)]);
    }
    return 1;
  }
  if (video->programList == nullptr) return 1;
  CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr;
  if (typed) {
    if (page != nullptr) page->ShowChannelOsd();
    Sleep(100);
  }
  const BaseProgramInfo* running = vylControl_->GetCurrentProgramInfo(device);
  const LONG frequency = running != nullptr ? running->GetFrequency(FALSE) : 0;
  const CString number = chInfo_->GetNumber();
  try {
    const BaseProgramInfo* program = video->programList->Find(number, 0, showScrambled_);
    if (!ConfirmChannelChange(*program)) return 0;
    if (!vylControl_->SetProgram(device, *program, 1, video->GetState(), 1)) return 1;
    const int uid = static_cast<int>(program->uid);
    SetCurrentChannelUid(&uid);
    if (!typed && video->GetInputSource() != KORVAN::CONTROL::kInputFM) video->ApplyAspectMode(aspectMode_);
    if (multiChannelPreview_ != 0 && program->GetFrequency(FALSE) != frequency) Refresh1TMPServices();
    ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
  } catch (const std::invalid_argument&) {
    // Not in the list, disabled or not allowed: nothing is tuned, and the channel display says so
    // (naming the channel playing instead would read as if the number had been taken for it).
    unknownChannel_ = number;
  }
  return 1;
}

bool CMainFrame::GetCurrentChannelText(CString& channel, CString& program) {
  if (chInfo_) {
    channel = chInfo_->GetText();
    return true;
  }
  if (!unknownChannel_.IsEmpty()) {
    channel = unknownChannel_;
    program.Empty();
    if (resHolder_ != nullptr) resHolder_->LoadStrById(kNoSuchChannelText, program, u"No such channel.");
    if (program.IsEmpty()) program = u"No such channel.";
    return true;
  }
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return false;
  if (video->GetState() != 7) {
    if (video->programList == nullptr) return false;
    try {
      const BaseProgramInfo* current = video->programList->Find(static_cast<LONG>(video->currentUid), showScrambled_);
      channel = current->GetChannel();
      program = current->GetDisplayName();
      return true;
    } catch (const std::invalid_argument&) {
      return false;
    }
  }
  if (video->programList == nullptr) return true;
  const auto services = video->subPrograms;
  try {
    const BaseProgramInfo* current = video->programList->Find(static_cast<LONG>(video->currentUid), TRUE);
    if (!services || services->empty()) return true;
    const size_t selected = static_cast<size_t>(video->selectedSubProgram);
    if (selected >= services->size()) throw std::invalid_argument("selected");
    const BaseProgramInfo* shown =
        video->programList->Find(current->GetFrequency(TRUE), (*services)[selected].ProgramNumber, TRUE);
    channel = shown->GetChannel();
    program = shown->GetDisplayName();
    return true;
  } catch (const std::invalid_argument&) {
    channel.Format(u"%d", video->selectedSubProgram + 1);
    return false;
  }
}
