/*
 * Lists the Windows Media profiles that suit a recording format, describes the selected one and
 * stores its id in the format's record. Activation only puts up the page; Reload fills the list,
 * and it needs the audio flag and the format name set beforehand, which is the order OpenFor
 * keeps. Each combo item carries an index into summaries_, and Selected resolves it for the
 * summary, the buttons, writing, deleting and editing. The vector and the item data must therefore
 * change together, and a pointer from Selected must not be used after the vector has changed.
 */
#include "player/pages/settings_av/setting_record_wmf_page.h"

#include <cstring>

#include "platform/com/combase.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/debug.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/cfg_wmv_record_page.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/wmf_profile_manager.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kEditText = 416;
constexpr int kAddText = 398;
constexpr LONG kKindSystemProfile = 8;
constexpr LONG kKindCustomProfile = 10;

// A GUID is 16 bytes without padding, so comparing the bytes is exact.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

CSettingRecordWmfPage* CSettingRecordWmfPage::OpenFor(CPageLinker* linker, bool audioOnly, const CString& name,
                                                      int mode, BOOL radio) {
  if (linker == nullptr || !linker->ActivatePage(107, nullptr)) return nullptr;
  // Activation reports only success, so the page itself is taken from the linker; an active page
  // of another class gives null.
  auto* list = dynamic_cast<CSettingRecordWmfPage*>(linker->GetActivePage());
  if (list == nullptr) return nullptr;
  list->SetAudioOnly(audioOnly);
  list->SetFormatName(name);
  list->Reload(mode, radio);
  return list;
}

// The mode decides before the radio flag: mode 4 gives 118 either way, while mode 5 gives 152 with
// the flag and 309 without it.
int CSettingRecordWmfPage::SubtitleFor(int mode, BOOL radio) const {
  switch (mode) {
    case 1: return 115;
    case 4: return 118;
    case 11: case 12: case 13: return 641;
    default: return radio ? 152 : 309;
  }
}

BOOL CSettingRecordWmfPage::Activate() {
  IRecordPageHost* host = Host();
  if (host == nullptr) return FALSE;
  // Provisional until Reload knows the mode. The member must hold the number that is on show,
  // because Reload and Deactivate use it to take the subtitle down.
  subtitle_ = host->IsOnlyCaptureDevice() ? 641 : 115;
  if (!ActivateSettings(subtitle_)) return FALSE;
  profiles_ = host->GetWmfProfileStore();
  // Until an opening page reloads the list, nothing is selected: nothing to delete.
  SelectionChanged();
  return TRUE;
}

void CSettingRecordWmfPage::Deactivate() { DeactivateSettings(subtitle_); }

// A profile with video but no audio fits neither case and is listed in neither mode.
bool CSettingRecordWmfPage::Matches(const WmfProfileInfo& info) const {
  return audioOnly_ ? info.hasVideo == 0 && info.hasAudio != 0 : info.hasVideo != 0 && info.hasAudio != 0;
}

// Decided by looking the id up in the custom store, not by which loop of Reload added the entry;
// without a store no profile counts as custom.
bool CSettingRecordWmfPage::IsCustom(const WmfProfileInfo& info) const {
  return profiles_ != nullptr && profiles_->HasCustomProfile(info.profileId);
}

void CSettingRecordWmfPage::Reload(int mode, BOOL radio) {
  mode_ = mode;
  // The old subtitle has to go before subtitle_ is overwritten, as nothing else remembers which
  // one is shown.
  ShowBkgSubtitle(FALSE, subtitle_);
  subtitle_ = SubtitleFor(mode, radio);
  ShowBkgSubtitle(TRUE, subtitle_);
  if (CVylConfigure* store = Store()) {
    if (formatName_.IsEmpty()) {
      OutputDebugStringW(u"[Error][CSettingRecordWmfPage::Reload] no format name\n");
    } else {
      // The whole record is kept, so that WriteRecord can replace the kind and the profile id and
      // hand the other fields back as they were read.
      store->GetRecordFormatParams(formatName_, &record_);
    }
  }
  summaries_.clear();
  CBitmapComboBox* combo = Combo(kProfileCombo);
  if (combo == nullptr) return;
  IRecordPageHost* host = Host();
  if (host != nullptr) host->GetWmfSystemProfiles(host->GetCurrentDeviceIndex(), &summaries_);
  combo->ResetContent();
  // If the stored profile is not in the list, the first item is selected; Save then sees a
  // different id and asks, even though the user changed nothing.
  int selected = 0;
  for (size_t i = 0; i < summaries_.size(); ++i) {
    if (!Matches(summaries_[i])) continue;
    const int position = combo->AddString(CString(summaries_[i].name));
    // The index counts the skipped profiles too: if the vector holds a video profile and then two
    // audio ones, the audio list's items carry 1 and 2.
    combo->SetItemData(position, static_cast<DWORD>(i));
    if (SameGuid(summaries_[i].profileId, record_.part.wm.profileId)) selected = position;
  }
  if (profiles_ != nullptr) {
    for (int i = 0; i < profiles_->GetCustomProfileCount(); ++i) {
      WmfProfileInfo info{};
      if (!profiles_->GetCustomProfileInfo(i, &info) || !Matches(info)) continue;
      // Custom profiles join the vector only when they match, so the new entry is the last one:
      // after three system profiles the first custom one gets index 3.
      summaries_.push_back(info);
      const int position = combo->AddString(CString(info.name));
      combo->SetItemData(position, static_cast<DWORD>(summaries_.size() - 1));
      if (SameGuid(info.profileId, record_.part.wm.profileId)) selected = position;
    }
  }
  combo->SetCurSel(selected);
  SelectionChanged();
}

// The first item with exactly this text wins; an unknown name leaves the selection and the summary
// as they are.
void CSettingRecordWmfPage::SelectProfileByName(const CString& name) {
  CBitmapComboBox* combo = Combo(kProfileCombo);
  if (combo == nullptr) return;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString text;
    combo->GetLBText(i, text);
    if (text == name) {
      combo->SetCurSel(i);
      SelectionChanged();
      return;
    }
  }
}

const WmfProfileInfo* CSettingRecordWmfPage::Selected() const {
  CBitmapComboBox* combo = Combo(kProfileCombo);
  if (combo == nullptr || combo->GetCurSel() < 0) return nullptr;
  const DWORD index = combo->GetItemData(combo->GetCurSel());
  // Item data outside the vector gives null instead of a stray read, and the callers treat that
  // like no selection.
  return index < summaries_.size() ? &summaries_[index] : nullptr;
}

void CSettingRecordWmfPage::UpdateSummary(const WmfProfileInfo& info) {
  CResHolder* holder = GetResHolder();
  CString a, b, c, d, e, f;
  if (holder != nullptr) {
    holder->LoadStrWithColon(280, a);
    holder->LoadStrWithColon(243, b);
    holder->LoadStrWithColon(453, c);
    holder->LoadStrWithColon(245, d);
    holder->LoadStrWithColon(458, e);
    holder->LoadStrWithColon(249, f);
  }
  const CString u = Text(454), v = Text(501), m = Text(info.audioChannels != 0 ? 239 : 238);
  const std::u16string description(info.description);
  // Both summaries show kHz and kbit/s, so both divide by 1000.
  const int rate = static_cast<int>(info.audioSamplesPerSec / 1000);
  // Whole-number division drops the rest: 44100 Hz is shown as 44, and 128016 bit/s as 128.
  const int audio = static_cast<int>(info.audioBitrate / 1000);
  if (audioOnly_) {
    // Format does not check its arguments against the placeholders, so their order and types must
    // match by hand; this is why the numbers are cast to int and the strings passed as raw
    // pointers.
    summary_.Format(u"%s\n%s\n\n%s %d %s\n%s %d %s\n%s %d %s", a.GetString(), description.c_str(), d.GetString(), rate,
                    v.GetString(), e.GetString(), audio, u.GetString(), f.GetString(),
                    static_cast<int>(info.audioBitsPerSample), m.GetString());
  } else {
    summary_.Format(u"%s\n%s\n\n%s %d x %d\n%s %d %s\n%s %d %s\n%s %d %s\n%s %d %s", a.GetString(), description.c_str(),
                    b.GetString(), static_cast<int>(info.videoWidth), static_cast<int>(info.videoHeight),
                    c.GetString(), static_cast<int>(info.videoBitrate / 1000), u.GetString(), d.GetString(), rate,
                    v.GetString(), e.GetString(), audio, u.GetString(), f.GetString(),
                    static_cast<int>(info.audioBitsPerSample), m.GetString());
  }
  if (CWnd* label = Ctrl(kSummaryLabel)) {
    label->SetWindowText(summary_);
    label->Invalidate(FALSE);
  }
}

void CSettingRecordWmfPage::SelectionChanged() {
  const WmfProfileInfo* info = Selected();
  // The edit button keeps its caption here; pressing it does nothing, because OpenEditor returns
  // without a selection.
  if (info == nullptr) {
    summary_.Empty();
    if (CWnd* label = Ctrl(kSummaryLabel)) label->SetWindowText(summary_);
    EnableCtrl(kDeleteButton, FALSE);
    return;
  }
  UpdateSummary(*info);
  const bool custom = IsCustom(*info);
  // A system profile is not edited in place: OpenEditor gives the editor a new id for it, hence
  // the different caption.
  if (CWnd* edit = Ctrl(kEditButton)) edit->SetWindowText(Text(custom ? kEditText : kAddText));
  EnableCtrl(kDeleteButton, custom ? TRUE : FALSE);
}

void CSettingRecordWmfPage::OnCtrlSelChange(const UINT* id) {
  if (id != nullptr && *id == kProfileCombo) SelectionChanged();
}

BOOL CSettingRecordWmfPage::WriteRecord() {
  CVylConfigure* store = Store();
  const WmfProfileInfo* info = Selected();
  if (store == nullptr || info == nullptr) return FALSE;
  if (formatName_.IsEmpty()) {
    // A record under an empty value name would be read by nothing.
    OutputDebugStringW(u"[Error][CSettingRecordWmfPage::WriteRecord] no format name, nothing written\n");
    return FALSE;
  }
  record_.kind = IsCustom(*info) ? kKindCustomProfile : kKindSystemProfile;
  record_.part.wm.profileId = info->profileId;
  return store->SetRecordFormatParams(formatName_, &record_) == 0 ? TRUE : FALSE;
}

// Asks only when the selected id differs from the stored one, read into a local so that record_
// stays untouched. If the record cannot be read, nothing is asked or written, whereas OK writes
// without this comparison.
void CSettingRecordWmfPage::Save() {
  CVylConfigure* store = Store();
  const WmfProfileInfo* info = Selected();
  if (store == nullptr || formatName_.IsEmpty()) return;
  RecordFormatParams stored;
  if (store->GetRecordFormatParams(formatName_, &stored) != 0) return;
  if (info == nullptr || SameGuid(info->profileId, stored.part.wm.profileId)) return;
  if (!ConfirmSave()) return;
  WriteRecord();
}

void CSettingRecordWmfPage::DeleteSelected() {
  CBitmapComboBox* combo = Combo(kProfileCombo);
  const WmfProfileInfo* info = Selected();
  // IsCustom is true only with a custom store present, so profiles_ can be used below without
  // another check.
  if (combo == nullptr || info == nullptr || !IsCustom(*info)) return;
  const int position = combo->GetCurSel();
  const DWORD index = combo->GetItemData(position);
  // The id must be used before the erase below, since info points into summaries_.
  profiles_->DeleteCustomProfile(info->profileId);
  combo->DeleteString(position);
  summaries_.erase(summaries_.begin() + index);
  // The erase moves every later entry down by one, so higher indexes must follow: when entry 3
  // goes, an item carrying 4 must carry 3, or it would describe its neighbour.
  for (int i = 0; i < combo->GetCount(); ++i) {
    const DWORD data = combo->GetItemData(i);
    if (data > index) combo->SetItemData(i, data - 1);
  }
  // The item that moved up into the gap is selected, or the first one if the last was deleted: of
  // four items, deleting position 1 selects 1 again and deleting position 3 selects 0.
  combo->SetCurSel(position < combo->GetCount() ? position : 0);
  SelectionChanged();
}

void CSettingRecordWmfPage::OpenEditor() {
  CPageLinker* linker = GetLinker();
  const WmfProfileInfo* info = Selected();
  if (linker == nullptr || info == nullptr) return;
  const bool custom = IsCustom(*info);
  GUID id = info->profileId;
  // A custom profile keeps its id; for a system profile a fresh one is made, so the editor is not
  // handed the system profile's own id.
  if (!custom && FAILED(CoCreateGuid(&id))) return;
  // What is needed after the page switch is copied into locals first, so the code after
  // ActivatePage does not rely on this page or its list.
  const int mode = mode_;
  if (!linker->ActivatePage(audioOnly_ ? 175 : 174, nullptr)) return;
  if (auto* editor = dynamic_cast<CCfgWMVRecordPage*>(linker->GetActivePage())) {
    editor->SetProfileId(id);
    editor->SetEditExisting(custom);
    editor->LoadProfileSettings(mode);
  }
}

void CSettingRecordWmfPage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (id) {
    case kEditButton:
      OpenEditor();
      return;
    case kDeleteButton:
      DeleteSelected();
      return;
    case kOkButton:
      WriteRecord();
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kBackButton:
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingRecordWmfPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  const bool arrow = key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT;
  if (!arrow) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  const int focused = FocusedCtrlId();
  if (focused == 0) return;
  const bool video = VideoTakesPart();
  // The first enabled button of the list, the last one in any case.
  auto firstEnabled = [this](std::initializer_list<int> ids) {
    // The ids come in the order of travel. Up from OK with a system profile selected finds Delete
    // disabled and lands on Edit.
    int last = 0;
    for (int id : ids) {
      last = id;
      CWnd* control = Ctrl(id);
      if (control != nullptr && control->IsWindowEnabled()) return id;
    }
    return last;
  };
  // Left and Right are the arrow keys' way out of the combo, because Up and Down there change the
  // selection.
  if (key == VK_LEFT || key == VK_RIGHT) {
    SetFocusTo(focused == kProfileCombo ? kOkButton : kProfileCombo);
    return;
  }
  if (focused == kProfileCombo) {
    CVylPage::OnKeyDown(key, repeat, flags);  // the list moves its selection
    return;
  }
  if (key == VK_UP) {
    if (focused == kFocusVideo) {
      SetFocusTo(kBackButton);
    } else if (focused == kOkButton) {
      SetFocusTo(video ? kFocusVideo : firstEnabled({kDeleteButton, kEditButton, kBackButton}));
    } else {
      CVylPage::OnKeyDown(key, repeat, flags);
    }
    return;
  }
  // With the video taking part, Down from Back, Edit or Delete goes to the video and from there to
  // OK. Without it Down steps through Back, Edit, Delete and OK, passing over disabled buttons.
  switch (focused) {
    case kFocusVideo:
      SetFocusTo(kOkButton);
      return;
    case kBackButton:
      SetFocusTo(video ? kFocusVideo : firstEnabled({kEditButton, kDeleteButton, kOkButton}));
      return;
    case kEditButton:
      SetFocusTo(video ? kFocusVideo : firstEnabled({kDeleteButton, kOkButton}));
      return;
    case kDeleteButton:
      SetFocusTo(video ? kFocusVideo : kOkButton);
      return;
    default:
      break;
  }
  // Down from OK, or from a control not named above, follows the tab order.
  CWnd* main = GetMainWnd();
  CWnd* current = CWnd::GetFocus();
  if (main != nullptr && current != nullptr) {
    if (CWnd* next = main->GetNextDlgTabItem(current)) next->SetFocus();
  }
}
