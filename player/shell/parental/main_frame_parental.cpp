// The main window's parental control: each live window's rating checked about once a second
// against the stored limits, and a window blocked (muted, covered, its recording stopped) or let
// go. Only the examined window is acted on: its device, its recording, its guide.
#include <stdexcept>
#include <string>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/checked_format.h"
#include "player/shell/main_frame.h"
#include "player/shell/parental/guide_event_lookup.h"
#include "player/shell/parental/rating_decisions.h"
#include "player/shell/video_wnd.h"
#include "player/shell/zelk_vyl_app.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/main_window_timers.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

using KORVAN::CONTROL::kInputAnalogTV;
using KORVAN::CONTROL::kInputATSC;
using KORVAN::CONTROL::kInputATSCQAM;
using KORVAN::CONTROL::kInputDVBT;

namespace {

using KORVAN::PROGRAM::BaseProgramInfo;

constexpr int kUnratedLabel = 568, kBlockNotice = 565;
constexpr int kStopRecordControl = 3017, kRecordButton = 3011;

// Used by both the check and ApplyParentalBlock, so a window on another input is neither blocked
// nor has its mute changed there.
bool IsExaminedSource(int source) {
  return source == kInputATSC || source == kInputATSCQAM || source == kInputDVBT || source == kInputAnalogTV;
}

// The text goes in as an argument, not as the format, so a percent sign in it is harmless.
void Trace(const char16_t* text) { DebugTrace(0, u"%s", text); }

}  // namespace

bool CMainFrame::IsParentalBlocked() {
  CVideoWnd* window = GetVideoWindow(currentWnd_);
  return window != nullptr && window->parentalBlocked != 0;
}

// Any running timer is killed first, so repeated calls never leave two; a parentalTimer_ of 0
// means none is running. With no frame window yet, switching on does nothing.
void CMainFrame::EnableParentalTimer(BOOL on) {
  if (parentalTimer_ != 0) {
    KillTimer(parentalTimer_);
    parentalTimer_ = 0;
  }
  if (on && GetSafeHwnd() != nullptr) parentalTimer_ = SetTimer(kParentalTimer, 1000);
}

void CMainFrame::OnParentalTimer() {
  // The timer is stopped for the length of the pass and set again at the end, so a slow pass is
  // not entered a second time. It stays off while parentalUnlocked_ is set or there are no
  // windows, until EnableParentalTimer(TRUE) is called again.
  EnableParentalTimer(FALSE);
  if (videoWnds_.empty()) return;
  CheckParentalControlAll();
  if (!parentalUnlocked_ && parentalTimer_ == 0 && IsWindow(GetSafeHwnd())) EnableParentalTimer(TRUE);
}

void CMainFrame::CheckParentalControlAll() {
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    // Size and pointer are read anew on each turn, because a check can stop a recording and
    // restart a preview. States 0 and 1 are passed over.
    CVideoWnd* window = videoWnds_[i];
    if (window == nullptr || window->GetState() <= 1) continue;
    if (window->GetInputSource() == kInputAnalogTV) {
      CheckVChipParentalControl(static_cast<int>(i));
    } else {
      CheckParentalControl(static_cast<int>(i));
    }
  }
}

namespace {

// The device's country code and the blocking flag, as the check's first step reads them.
struct CheckStart {
  // These defaults mean "do not block": with no store, or no device key, the country stays 0,
  // which neither check accepts, and the window takes the unblock branch.
  DWORD country = 0;
  BOOL blocking = FALSE;
};

CheckStart ReadCheckStart(CVylConfigure* store, CVylControl& control, int device) {
  CheckStart start;
  if (store == nullptr) return start;
  CVylRegKey* key = store->OpenDeviceKey(control.GetDeviceDisplayName(device));
  if (key != nullptr) {
    store->GetCountryCode(key, start.country);
    store->CloseDeviceKey(key);
  }
  store->GetVChipTVBlocking(start.blocking);
  return start;
}

}  // namespace

// Works in steps: a gate that lets the window go, then the DVB rating for country 61 or the ATSC
// rating for 1 and 2, then ApplyParentalBlock. Each step that decides sets parentalBlocked before
// applying it, since the mute code and the repaint look at the window's own flag.
void CMainFrame::CheckParentalControl(int index) {
  CVideoWnd* window = GetVideoWindow(index);
  if (window == nullptr || !vylControl_) return;
  if (window->GetInputSource() == kInputAnalogTV) {
    CheckVChipParentalControl(index);
    return;
  }
  ParentalWindowState& state = window->Parental();
  const int device = window->GetDeviceNumber();
  const CheckStart start = ReadCheckStart(configure_, *vylControl_, device);
  const bool countryChecked = start.country == 1 || start.country == 2 || start.country == 61;
  // One of these is enough to let the window go: another country, blocking switched off, a bypass
  // on this window, the frame-wide unlock, an input not examined, or state 5.
  if (!countryChecked || !start.blocking || window->parentalBypass || parentalUnlocked_ ||
      !IsExaminedSource(window->GetInputSource()) || window->GetState() == 5) {
    if (window->parentalBlocked) {
      window->parentalBlocked = FALSE;
      ApplyParentalBlock(index, FALSE, FALSE, FALSE);
    } else {
      // No block is recorded, but a stream found muted is still handed over to be let go, so a
      // mute left behind does not outlast the next poll.
      INT muted = 0;
      if (vylControl_->DTVGetStreamMute(device, &muted) && muted) ApplyParentalBlock(index, FALSE, FALSE, FALSE);
    }
    Trace(u"CMainFrame::CheckParentalControl 1 unblock");
    return;
  }
  if (!IsWindow(window->GetSafeHwnd())) return;

  // The way out for a programme without a usable rating, shared by the DVB, missing-rating and
  // unknown-region cases: the label becomes the unrated text and the user's block-unrated setting
  // alone decides.
  const auto unrated = [&](bool trace) {
    CString text;
    BOOL labelChanged = FALSE;
    if (resHolder_ != nullptr) resHolder_->LoadStrById(kUnratedLabel, text);
    if (text != state.ratingLabel) {
      state.ratingLabel = text;
      labelChanged = TRUE;
    }
    // Starts as FALSE, so without a store an unrated programme is let through.
    BOOL blockUnrated = FALSE;
    if (configure_ != nullptr) configure_->GetVChipBlockUnratedTV(blockUnrated);
    window->parentalBlocked = blockUnrated ? TRUE : FALSE;
    if (IsWindow(window->GetSafeHwnd())) ApplyParentalBlock(index, window->parentalBlocked, labelChanged, FALSE);
    if (trace) Trace(u"CMainFrame::CheckParentalControl !bHasParentalRating 1");
  };

  if (start.country == 61) {
    int rating = 0;
    // A value of 0xFF is treated like no answer at all. For example, a guide event carrying 0xFF
    // follows the block-unrated setting and is not compared with the age limit.
    if (!GetDvbParentalRating(index, rating) || rating == 0xFF) {
      unrated(false);
      return;
    }
    // This call also stores the rating's label in the window, so it has to come before
    // ApplyParentalBlock, which builds the notice from that label.
    window->parentalBlocked = IsDvbRatingBlocked(index, rating);
    ApplyParentalBlock(index, window->parentalBlocked, FALSE, FALSE);
    return;
  }

  // Fills the window's rating pairs and region, which the switch, the decision and the label below
  // all read.
  const BOOL hasEit = GetEitRating(index, state.ratings, state.ratingCount, state.ratingRegion);
  CString line;
  line.Format(u"[Parental Control] bhasEitRating = %d, bHasPmtRating = %d", static_cast<int>(hasEit), 0);
  Trace(line.GetString());
  if (!hasEit) {
    unrated(true);
    return;
  }
  // The region and the dimension of the first pair choose the rating system. In region 1 a first
  // pair of (7, 3) selects kMpaa and (0, 3) selects kUsTv; in region 2 dimension 0 selects
  // kCanadaEnglish and another one kCanadaFrench. ratingSystem_ belongs to the frame, not the
  // window, so it must be set right before IsAtscRatingBlocked reads it.
  switch (state.ratingRegion) {
    case 1:
      if (!state.ratings.empty()) ratingSystem_ = state.ratings.front().first == 7 ? parental::kMpaa : parental::kUsTv;
      break;
    case 2:
      if (!state.ratings.empty()) {
        ratingSystem_ = state.ratings.front().first == 0 ? parental::kCanadaEnglish : parental::kCanadaFrench;
      }
      break;
    case 5:
      ratingSystem_ = parental::kDownloadable;
      if (rrtDownload_.dimensions.empty()) {
        // Fetched from the examined window's own device (the one that aired the rating); the
        // next poll decides.
        auto record = std::make_unique<RRTTable>();
        // Stays 0 if the device gives no count, and the loop is then skipped.
        INT count = 0;
        vylControl_->GetRRTCount(device, &count);
        for (INT k = 0; k < count; ++k) {
          *record = RRTTable{};
          // Only region 5 is taken here; the tables of the other regions are left alone on this
          // path.
          if (vylControl_->GetRRT(device, k, record.get()) && record->RatingRegion == 5) {
            LoadRatingTables(*record);
          }
        }
        // Leaves without a decision, so the window's block and mute stay as the last poll set
        // them.
        return;
      }
      break;
    default:
      unrated(true);
      return;
  }
  window->parentalBlocked = IsAtscRatingBlocked(state.ratings);
  // Copied before ComposeRatingLabel overwrites it, so the old and new labels can be compared.
  const CString before = state.ratingLabel;
  ComposeRatingLabel(index);
  ApplyParentalBlock(index, window->parentalBlocked, state.ratingLabel != before, FALSE);
}

// The analog counterpart of the check above: only countries 1 and 2 take part, and the rating
// comes from the device's V-chip instead of the guide.
void CMainFrame::CheckVChipParentalControl(int index) {
  CVideoWnd* window = GetVideoWindow(index);
  if (window == nullptr || !vylControl_) return;
  ParentalWindowState& state = window->Parental();
  const int device = window->GetDeviceNumber();
  const CheckStart start = ReadCheckStart(configure_, *vylControl_, device);
  if ((start.country != 1 && start.country != 2) || !start.blocking || window->parentalBypass || parentalUnlocked_ ||
      window->GetInputSource() != kInputAnalogTV || window->GetState() == 5) {
    if (window->parentalBlocked) {
      window->parentalBlocked = FALSE;
      ApplyParentalBlock(index, FALSE, FALSE, FALSE);
    }
    Trace(u"CMainFrame::CheckParentalControl 1 unblock");
    return;
  }
  if (!IsWindow(window->GetSafeHwnd())) return;
  BOOL blocked = FALSE;
  CString label;
  // FALSE means the V-chip gave no usable rating, and the unrated handling below takes over. The
  // label is a local, so a failed judgement cannot overwrite the window's label.
  if (GetVChipBlockState(device, blocked, label)) {
    window->parentalBlocked = blocked;
    const BOOL labelChanged = label != state.ratingLabel;
    state.ratingLabel = label;
    ApplyParentalBlock(index, blocked, labelChanged, FALSE);
    return;
  }
  CString text;
  BOOL labelChanged = FALSE;
  if (resHolder_ != nullptr) resHolder_->LoadStrById(kUnratedLabel, text);
  if (text != state.ratingLabel) {
    state.ratingLabel = text;
    labelChanged = TRUE;
  }
  BOOL blockUnrated = FALSE;
  if (configure_ != nullptr) configure_->GetVChipBlockUnratedTV(blockUnrated);
  window->parentalBlocked = blockUnrated ? TRUE : FALSE;
  ApplyParentalBlock(index, window->parentalBlocked, labelChanged, FALSE);
  Trace(u"CMainFrame::CheckParentalControl !bHasParentalRating 1");
}

// Builds the key that finds this window's event in the guide lists. False when the window has no
// list, its programme is not found or the selected sub-programme is out of range; the key may then
// be partly filled and must not be used.
bool CMainFrame::GuideKeyOf(int index, bool subProgramService, parental::GuideKey& key) {
  CVideoWnd* window = GetVideoWindow(index);
  if (window == nullptr || window->programList == nullptr) return false;
  try {
    // TRUE is passed where tuning passes showScrambled_, so that setting does not affect the
    // lookup of a programme already on screen.
    const BaseProgramInfo* program = window->programList->Find(static_cast<LONG>(window->currentUid), TRUE);
    key.frequencyRaw = program->GetFrequency(TRUE);
    key.frequency = program->GetFrequency(FALSE);
    key.serviceId = program->GetServiceId();
  } catch (const std::invalid_argument&) {
    return false;
  }
  if (subProgramService) {
    // The service this preview window itself shows, from the array its device's windows share.
    const auto services = window->subPrograms;
    // A negative selection turns into a huge size_t here, so the one bounds test below refuses it
    // as well.
    const size_t selected = static_cast<size_t>(window->selectedSubProgram);
    if (!services || selected >= services->size()) return false;
    key.serviceId = (*services)[selected].ProgramNumber;
  }
  return true;
}

// Asks the device first and the guide lists second. The pairs are cleared at once, but count and
// region are written only on success, so after FALSE they still hold the earlier rating's values
// and must not be read.
BOOL CMainFrame::GetEitRating(int index, std::vector<std::pair<int, int>>& pairs, int& count, int& region) {
  pairs.clear();
  CVideoWnd* window = GetVideoWindow(index);
  if (window == nullptr || !vylControl_) return FALSE;
  std::vector<std::pair<INT, INT>> delivered;
  INT n = 0, r = 0;
  const int device = window->GetDeviceNumber();
  const int sub = window->GetSubProgramSlot();
  // A slot of -1 means the window shows no sub-programme; the slot counts only while the
  // multi-channel preview is on.
  const bool subProgram = multiChannelPreview_ != 0 && sub != -1;
  const BOOL found = subProgram ? vylControl_->GetCur1TMPEPGRating(device, sub, &delivered, &n, &r)
                                : vylControl_->GetCurrentEPGRating(device, &delivered, &n, &r);
  if (found) {
    pairs.assign(delivered.begin(), delivered.end());
    count = n;
    region = r;
    return TRUE;
  }
  // The device cannot say: the guide lists' event on air with an advisory, for this window's
  // own programme.
  parental::GuideKey key;
  if (!GuideKeyOf(index, subProgram, key)) return FALSE;
  // The filter passes only events with an advisory, which is what makes dereferencing
  // GetFirstAdvisory() below valid.
  const auto event = parental::FindEventOnAir(vylControl_->GetEpgList(), key, CTime::GetCurrentTime().GetTime(),
                                              [](const CEpgEntry& e) { return e.GetFirstAdvisory() != nullptr; });
  if (!event) return FALSE;
  const CEpgAtscCAEntry& advisory = *event->GetFirstAdvisory();
  for (const auto& pair : advisory.pairs) pairs.emplace_back(pair.dimension, pair.value);
  count = static_cast<int>(advisory.pairs.size());
  region = advisory.ratingRegion;
  return TRUE;
}

// The same order as GetEitRating, device and then guide, but for one rating number. It is written
// only on success and passed on unjudged; the caller sorts out 0xFF.
BOOL CMainFrame::GetDvbParentalRating(int index, int& rating) {
  CVideoWnd* window = GetVideoWindow(index);
  if (window == nullptr || !vylControl_) return FALSE;
  INT value = 0;
  const int sub = window->GetSubProgramSlot();
  const BOOL found = multiChannelPreview_ != 0 && sub != -1
                         ? vylControl_->GetCurDVB1TMPEPGRating(window->GetDeviceNumber(), sub, &value)
                         : vylControl_->GetCurDVBEPGRating(window->GetDeviceNumber(), &value);
  if (found) {
    rating = value;
    return TRUE;
  }
  // The guide lists' event on air, looked up by the programme's own service.
  parental::GuideKey key;
  if (!GuideKeyOf(index, false, key)) return FALSE;
  // The empty filter asks for no advisory, unlike the ATSC lookup.
  const auto event = parental::FindEventOnAir(vylControl_->GetEpgList(), key, CTime::GetCurrentTime().GetTime(), {});
  if (!event) return FALSE;
  rating = static_cast<int>(event->rating);
  return TRUE;
}

BOOL CMainFrame::GetCurrentEpgEvent(unsigned index, CEpgEntry& event) {
  // The index is unsigned, so a -1 from a caller becomes a very large number and is refused before
  // the cast back to int.
  if (index >= videoWnds_.size() || !vylControl_) return FALSE;
  parental::GuideKey key;
  if (!GuideKeyOf(static_cast<int>(index), false, key)) return FALSE;
  const auto found = parental::FindEventOnAir(vylControl_->GetEpgList(), key, CTime::GetCurrentTime().GetTime(), {});
  if (!found) return FALSE;
  event = *found;
  return TRUE;
}

namespace {

// Traces go to the debug output in any case, errors only where there is a logger. The lines are
// passed as arguments, so their own percent signs are not read as formats.
void WriteNotes(const parental::DecisionNotes& notes, KORVAN::LOG::NamedLogger* logger) {
  for (const std::string& line : notes.traces) DebugTrace(0, u"%s", CString(line.c_str()).GetString());
  for (const std::string& line : notes.errors) {
    if (logger != nullptr) KORVAN::LOG::LogError(logger, u"%s", CString(line.c_str()).GetString());
  }
}

}  // namespace

BOOL CMainFrame::GetVChipBlockState(int device, BOOL& blocked, CString& label) {
  if (!vylControl_) return FALSE;
  INT system = 0, level = 0, flags = 0;
  if (!vylControl_->GetVChipRatingLevel(device, &system, &level, &flags)) return FALSE;
  // The limits are read from the store on each call, so a changed setting takes effect at the next
  // poll; without a store the default limits apply.
  const parental::ParentalLimits limits =
      configure_ != nullptr ? parental::ReadParentalLimits(*configure_) : parental::ParentalLimits{};
  parental::DecisionNotes notes;
  const parental::VChipJudgement judged = parental::JudgeVChipRating(system, level, flags, limits, &notes);
  WriteNotes(notes, logger_);
  label = judged.label;
  // blocked changes only when there is a judgement, while label is set either way; a caller should
  // use the label only after TRUE.
  if (judged.result) blocked = judged.blocked;
  return judged.result;
}

BOOL CMainFrame::IsAtscRatingBlocked(std::vector<std::pair<int, int>> pairs) {
  const parental::ParentalLimits limits =
      configure_ != nullptr ? parental::ReadParentalLimits(*configure_) : parental::ParentalLimits{};
  parental::DecisionNotes notes;
  // Depends on ratingSystem_ and rrtDownload_ as they stand now, so the caller must have set the
  // system for this programme's region beforehand.
  const BOOL blocked = parental::IsAtscRatingBlocked(pairs, ratingSystem_, rrtDownload_, limits, &notes);
  WriteNotes(notes, logger_);
  return blocked;
}

BOOL CMainFrame::IsDvbRatingBlocked(int index, int rating) {
  const parental::ParentalLimits limits =
      configure_ != nullptr ? parental::ReadParentalLimits(*configure_) : parental::ParentalLimits{};
  // Tested before the label is touched: with TV blocking off the window keeps its old label. A
  // rating whose label id is 0 keeps it too.
  if (!limits.tvBlocking) return FALSE;
  CVideoWnd* window = GetVideoWindow(index);
  if (const int id = parental::DvbRatingLabelId(rating); id != 0 && window != nullptr && resHolder_ != nullptr) {
    resHolder_->LoadStrById(id, window->Parental().ratingLabel);
  }
  return parental::IsDvbRatingBlocked(rating, limits);
}

// Brings one window in line with the decision, in a fixed order: recording stopped, mute read and
// set, notice composed, record button, repaint. It runs on each poll, so the mute and button steps
// first look at the present state and act only on a difference.
void CMainFrame::ApplyParentalBlock(int index, BOOL block, BOOL /*labelChanged*/, BOOL /*force*/) {
  CVideoWnd* window = GetVideoWindow(index);
  if (window == nullptr || !vylControl_ || !IsWindow(window->GetSafeHwnd())) return;
  const int source = window->GetInputSource();
  if (!IsExaminedSource(source)) return;
  // Only this window's recording stops, and before the mute: going back to preview sets the
  // sound anew. The current window's page stops it; a window the page did not stop (another
  // window, or a page without a stop button such as the parental settings) goes back to preview
  // the way a recording that reaches its end does, and the current window stays current.
  if (block && window->GetState() == 3) {
    if (index == currentWnd_ && pageLinker_ != nullptr) {
      if (CVylPage* page = pageLinker_->GetActivePage()) page->OnCtrl(kStopRecordControl);
    }
    // Fetched and tested again, since the page's stop command may have changed the windows.
    window = GetVideoWindow(index);
    if (window == nullptr || !IsWindow(window->GetSafeHwnd())) return;
    if (window->GetState() == 3) {
      // StartPreview takes no window, so currentWnd_ is pointed at this one for the call and put
      // back straight after, with mainMute_. A return added in between would leave the frame on
      // the wrong window.
      const int current = currentWnd_;
      const int mainMute = mainMute_;
      if (index != current) mainMute_ = 1;  // a background window stays silent
      currentWnd_ = index;
      StartPreview(nullptr);
      currentWnd_ = current;
      mainMute_ = mainMute;
      window = GetVideoWindow(index);
      if (window == nullptr || !IsWindow(window->GetSafeHwnd())) return;
    }
  }
  const int device = window->GetDeviceNumber();
  const int sub = window->GetSubProgramSlot();
  const bool subProgram = multiChannelPreview_ != 0 && sub != -1;
  // Each route reads and sets the mute of this window's own stream.
  INT muted = 0;
  // The mute is per device for analog, per slot for a sub-programme, and otherwise on the device's
  // main stream. If reading fails, muted stays 0: a block then sets the mute anyway, and a release
  // leaves the sound alone.
  if (source == kInputAnalogTV) {
    vylControl_->GetMute(device, &muted);
  } else if (subProgram) {
    vylControl_->DTVGetSubStreamMute(device, sub, &muted);
  } else {
    vylControl_->DTVGetStreamMute(device, &muted);
  }
  const auto setMute = [&](BOOL on) {
    if (source == kInputAnalogTV) {
      vylControl_->SetMute(device, on);
    } else if (subProgram) {
      vylControl_->DTVSetSubStreamMute(device, sub, on);
    } else {
      vylControl_->DTVSetStreamMute(device, on);
    }
  };
  const ParentalWindowState& state = window->Parental();
  if (block) {
    if (!muted) setMute(TRUE);
    CString format(u"%s");
    if (resHolder_ != nullptr) resHolder_->LoadStrById(kBlockNotice, format, u"%s");
    // The language's text is a format: one that does not take exactly the label gives way.
    if (!state.ratingLabel.IsEmpty()) {
      window->blockNotice =
          CString(FormatResourceText(kBlockNotice, format.str(), u"%s", u"s", state.ratingLabel.GetString()));
    }
  } else if (muted) {
    setMute(FALSE);
  }
  const int button = GetToolButtonState(kRecordButton);
  if (block) {
    // Bit 2 is the one that changes: blocking takes a 3 to 1, and the next poll finds the bit
    // clear and does nothing. Letting go sets 3 again, but only when the current state is 2 or 4
    // and no 1TMP is active.
    if (button & 2) SetToolButtonState(kRecordButton, 1);
  } else if (!(button & 2) && (GetCurrentState() == 2 || GetCurrentState() == 4) && !Is1TMPActive()) {
    SetToolButtonState(kRecordButton, 3);
  }
  // The picture gives way to the notice (or comes back), whatever changed.
  window->UpdateVideoRect();
  window->InvalidateRect(nullptr, TRUE);
}

int CMainFrame::SetMainMute(int /*ignored*/, const int* mute) {
  if (!vylControl_ || mute == nullptr) return 0;
  if (vylControl_->SetMainMute(*mute)) return 1;
  // Without a sound card's mixer there is no main line to mute, and the mute key did nothing and
  // showed nothing: the main mute is then the frame's own, on the current window's sound. A mixer
  // that is there and refused leaves everything as it was.
  INT mixer = 0;
  // A 1 here means the mixer exists, so the failed call above was a real refusal and 0 is
  // returned.
  if (vylControl_->GetMainMute(&mixer) == 1) return 0;
  mainMute_ = *mute != 0 ? 1 : 0;
  // Switching the mute off is not passed on to a blocked window, as that would bring back the
  // sound the parental block took away; mainMute_ still records the wish.
  if (CVideoWnd* window = GetVideoWindow(currentWnd_); window != nullptr && !(mainMute_ == 0 && window->parentalBlocked))
    vylControl_->SetMute(window->GetDeviceNumber(), mainMute_);
  return 1;
}

void CMainFrame::SyncWindowMute(const int* index) {
  // Before the devices are up there is no control layer to ask.
  if (!vylControl_ || index == nullptr || !deviceInitDone_) return;
  INT main = 0;
  if (vylControl_->GetMainMute(&main) != 1) return;
  mainMute_ = main;
  CVideoWnd* window = GetVideoWindow(*index);
  if (window == nullptr) return;
  // As in SetMainMute, an open main line must not undo a block's mute.
  if (main == 0 && window->parentalBlocked) return;
  INT own = 0;
  // Writes only on a difference: main 1 and own 0 sets the mute, equal values do nothing. A failed
  // read counts as a difference.
  if (!vylControl_->GetMute(window->GetDeviceNumber(), &own) || own != main) {
    vylControl_->SetMute(window->GetDeviceNumber(), main);
  }
}
