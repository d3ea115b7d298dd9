#include "player/pages/tv/guide/new_schedule_page.h"

#include <algorithm>
#include <new>

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/text.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_info.h"
#include "player/data/program_infos.h"
#include "player/pages/media/change_title_page.h"
#include "player/pages/media/folder_pages.h"
#include "player/pages/tv/guide/guide_programs.h"
#include "player/pages/tv/guide/schedule_form_rules.h"
#include "player/pages/tv/schedule/schedule_program.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/basic/month_label.h"
#include "player/ui/controls/calendar/calendar_ctrl.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

// Device names of the two tuners of a card end in two characters of their own.
CString Shortened(const CString& name) {
  if (name.GetLength() >= 1 && name.Right(1) == u"#") return name;
  return name.GetLength() >= 2 ? name.Left(name.GetLength() - 2) : CString();
}

}  // namespace

CNewSchedulePage::CNewSchedulePage(int pageId, CPageLinker* linker, bool radio) : CVylPage(pageId, linker), radio_(radio) {}

CNewSchedulePage::~CNewSchedulePage() {
  if (calendar_ != nullptr && calendar_->m_hWnd != nullptr) calendar_->DestroyWindow();
  if (monthLabel_ != nullptr && monthLabel_->m_hWnd != nullptr) monthLabel_->DestroyWindow();
}

void CNewSchedulePage::SetEditedSchedule(std::unique_ptr<KORVAN::SCHEDULE::ScheduleProgram> schedule) {
  edited_ = std::move(schedule);
}

CBitmapComboBox* CNewSchedulePage::Combo(int id) const {
  return dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(id));
}

CString CNewSchedulePage::EditText(int id) const {
  CString text;
  if (CWnd* w = GetMainWnd()->GetDlgItem(id)) w->GetWindowText(text);
  return text;
}

void CNewSchedulePage::SetEditText(int id, const CString& text) {
  if (CWnd* w = GetMainWnd()->GetDlgItem(id)) {
    w->SetWindowText(text.GetString());
    w->Invalidate(FALSE);
  }
}

void CNewSchedulePage::SetEditNumber(int id, long long value) {
  CString text;
  text.Format(u"%lld", value);
  SetEditText(id, text);
}

bool CNewSchedulePage::IsChecked(int id) const {
  CWnd* w = GetMainWnd()->GetDlgItem(id);
  return w != nullptr && w->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CNewSchedulePage::SetChecked(int id, bool checked) {
  if (CWnd* w = GetMainWnd()->GetDlgItem(id)) w->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CNewSchedulePage::FocusControl(int id) {
  CWnd* w = GetMainWnd()->GetDlgItem(id);
  if (w != nullptr && w->IsWindowEnabled()) w->SetFocus();
}

int CNewSchedulePage::ChosenDevice() {
  IGuideHost* host = GuideHostOf(*this);
  return host != nullptr && v_.window >= 0 ? host->WindowDevice(v_.window) : -1;
}

CString CNewSchedulePage::ChosenDisplayName() {
  IGuideHost* host = GuideHostOf(*this);
  GuideCardInfo card;
  const int device = ChosenDevice();
  if (host == nullptr || device < 0 || !host->CardOf(device, true, &card)) return CString();
  return card.displayName;
}

void CNewSchedulePage::FillDeviceList() {
  CBitmapComboBox* list = Combo(3571);
  IGuideHost* host = GuideHostOf(*this);
  if (list == nullptr || host == nullptr) return;
  IPageFrame* frame = GetFrame();
  std::vector<CString> shortNames;
  for (int i = 0; i < frame->GetVideoWindowCount(); ++i) {
    const int device = host->WindowDevice(i);
    GuideCardInfo card;
    if (device < 0 || !host->CardOf(device, false, &card)) continue;
    if ((card.combo && card.comboPrimary) || (!card.sharedMask && !card.paired)) {
      const int item = list->AddString(card.deviceName.GetString());
      if (item >= 0) list->SetItemData(item, static_cast<DWORD>(i));
      continue;
    }
    // The two tuners of a card are one entry.
    const CString shortName = Shortened(card.displayName);
    bool listed = false;
    for (int j = 0; j < list->GetCount(); ++j) {
      const int other = host->WindowDevice(static_cast<int>(list->GetItemData(j)));
      GuideCardInfo otherCard;
      if (other >= 0 && host->CardOf(other, false, &otherCard) && Shortened(otherCard.displayName) == shortName) {
        listed = true;
      }
    }
    if (!listed) {
      const int item = list->AddString(Shortened(card.deviceName).GetString());
      if (item >= 0) list->SetItemData(item, static_cast<DWORD>(i));
    }
  }
}

BOOL CNewSchedulePage::Activate() {
  IPageFrame* frame = GetFrame();
  IGuideHost* host = GuideHostOf(*this);
  if (host != nullptr && v_.window >= 0 && frame->GetWindowState(v_.window) == 1) {
    GuideCardInfo card;
    const int device = host->WindowDevice(v_.window);
    if (device >= 0 && host->CardOf(device, true, &card) && !(card.combo && !card.comboPrimary)) {
      host->StartPreview(GetVideoRect());
    }
  }
  if (!CVylPage::Activate()) return FALSE;
  CVylConfigure* config = frame->GetConfigure();
  BOOL sleep = TRUE;
  if (config != nullptr && config->GetIsSleepSupported(sleep) == 0) sleepSupported_ = sleep != FALSE;
  EnableClockTimers(TRUE);
  const int texts = radio_ ? 102 : 101;
  SetTitleImage(radio_ ? 2011 : 2010);
  ShowBkgTitle(TRUE, texts);
  ShowBkgSubtitle(TRUE, texts);
  ShowTitleImage(TRUE);
  ShowTime(TRUE);
  ShowDate(TRUE);

  // The band runs from the first row's top down to the scroll-down button.
  band_ = RECT{1280, 1024, 1280, 1024};
  if (CUiCtrlList* layout = GetLayout()) {
    const int index = layout->FindById(3351);
    if (const UiCtrlEntry* e = index >= 0 ? layout->GetEntry(static_cast<unsigned>(index)) : nullptr) {
      band_ = RECT{e->x + e->width, e->y, e->x + e->width, e->y};
    }
  }
  FillDeviceList();
  if (CEditControl* name = dynamic_cast<CEditControl*>(GetMainWnd()->GetDlgItem(3353))) name->SendMessage(EM_LIMITTEXT, 255, 0);
  if (CBitmapComboBox* kinds = Combo(3355)) {
    for (int id : {228, 229, 230}) kinds->AddString(Text(id).GetString());
  }
  if (CBitmapComboBox* actions = Combo(3357)) {
    for (int id : schedform::ActionItems(sleepSupported_)) actions->AddString(Text(id).GetString());
  }
  if (CBitmapComboBox* split = Combo(3384)) {
    for (int id : {208, 209, 210}) split->AddString(Text(id).GetString());
  }
  AddRow(3570, 3571, 0);
  AddRow(3352, 3353, 0);
  AddRow(3354, 3355, 0);
  AddRow(3356, 3357, 0);
  AddRow(3358, 3359, 0);
  AddRow(3360, 3361, 0);
  AddRow(3363, 3364, 3368);
  AddRow(3369, 3370, 3373);
  AddRow(3374, 3375, 0);
  AddRow(3376, 3377, 0);
  AddRow(3378, 3379, 3382);
  AddRow(3383, 3384, 3385);
  AddToRow(3383, 3572);
  AddRow(3386, 3387, 3388);
  AddRow(3702, 3703, 0);
  allRows_ = rows_;
  topRow_ = 0;
  UpdateRowVisibility();
  if (valuesSet_) UpdateControls();
  return TRUE;
}

void CNewSchedulePage::Deactivate() {
  if (scrollTimer_ != 0) {
    KillTimer(scrollTimer_);
    scrollTimer_ = 0;
  }
  pendingFocus_ = nullptr;
  rows_.clear();
  allRows_.clear();
  items_.clear();
  hiddenWhilePopup_.clear();
  if (calendar_ != nullptr && calendar_->m_hWnd != nullptr) calendar_->DestroyWindow();
  calendar_.reset();
  if (monthLabel_ != nullptr && monthLabel_->m_hWnd != nullptr) monthLabel_->DestroyWindow();
  monthLabel_.reset();
  popupBackground_.reset();
  EnableClockTimers(FALSE);
  const int texts = radio_ ? 102 : 101;
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, texts);
  ShowBkgSubtitle(FALSE, texts);
  ShowTime(FALSE);
  ShowDate(FALSE);
  CVylPage::Deactivate();
}

void CNewSchedulePage::InitNewSchedule() {
  IPageFrame* frame = GetFrame();
  IGuideHost* host = GuideHostOf(*this);
  CVylConfigure* config = frame->GetConfigure();
  v_.window = frame->GetCurrentWindowIndex();
  if (host != nullptr && v_.window >= 0) {
    const int current = host->WindowDevice(v_.window);
    if (current >= 0 && host->IsComboDevice(current) && !host->WindowComboView(v_.window)) {
      GuideCardInfo mine;
      if (host->CardOf(current, false, &mine)) {
        for (int i = 0; i < frame->GetVideoWindowCount(); ++i) {
          GuideCardInfo other;
          const int device = host->WindowDevice(i);
          if (device >= 0 && host->CardOf(device, false, &other) && other.displayName == mine.displayName) {
            v_.window = i;
            break;
          }
        }
      }
    }
  }
  const int device = ChosenDevice();
  sources_ = host != nullptr && device >= 0 ? host->InputSources(device, true) : std::vector<GuideInputSource>{};
  v_.name = Text(227);
  v_.kind = 0;
  v_.action = 0;
  GuideInputSource currentInput;
  bool haveInput = false;
  if (host != nullptr && device >= 0) {
    const bool blank = frame->GetWindowState(v_.window) == 1;
    const bool created = blank && host->CreateDevice(device);
    haveInput = host->CurrentInput(device, &currentInput);
    if (created) host->DestroyDevice(device);
  }
  v_.sourceIndex = 0;
  if (haveInput) {
    for (size_t i = 0; i < sources_.size(); ++i) {
      if (sources_[i].type == currentInput.type && sources_[i].index == currentInput.index) {
        v_.sourceIndex = static_cast<int>(i);
        break;
      }
    }
  }
  v_.channelUid = host != nullptr ? host->CurrentChannelUid() : 0;
  v_.recurrence = 0;
  v_.start = schedform::NewScheduleStart(CTime::GetCurrentTime());
  v_.format.Empty();
  if (config != nullptr && haveInput) {
    if (CVylRegKey* key = config->OpenDeviceKey(ChosenDisplayName())) {
      config->GetSourceRecordFormat(key, currentInput.type, v_.format, radio_ ? TRUE : FALSE);
      config->CloseDeviceKey(key);
    }
  }
  DWORD recordTime = 0;
  const bool read = config != nullptr && config->GetRecordTime(recordTime) == 0;
  v_.duration = static_cast<uint64_t>(schedform::DefaultDuration(read, recordTime));
  DWORD split = 0;
  if (config != nullptr && config->GetSplitFileSize(split) == 0) v_.splitSize = static_cast<int>(split);
  if (config != nullptr) config->GetSavedPath(v_.outputFolder);
  v_.audioMode = 0;
  valuesSet_ = true;
}

void CNewSchedulePage::InitFromSchedule() {
  if (edited_ == nullptr) return;
  IPageFrame* frame = GetFrame();
  IGuideHost* host = GuideHostOf(*this);
  const KORVAN::SCHEDULE::ScheduleProgram& s = *edited_;
  v_.window = -1;
  if (host != nullptr) {
    for (int i = 0; i < frame->GetVideoWindowCount(); ++i) {
      GuideCardInfo card;
      const int device = host->WindowDevice(i);
      if (device >= 0 && host->CardOf(device, true, &card) && card.displayName == s.GetDeviceName()) {
        v_.window = i;
        sources_ = host->InputSources(device, true);
        break;
      }
    }
  }
  v_.name = s.GetName();
  v_.kind = s.GetKind();
  v_.action = s.GetSubKind();
  v_.format = s.GetFormat();
  v_.duration = static_cast<uint64_t>(s.GetDuration() < 0 ? 0 : s.GetDuration());
  v_.splitSize = s.GetSplitValue();
  v_.outputFolder = s.GetOutputFolder();
  v_.audioMode = s.GetAudioMode();
  v_.start = CTime(s.GetStartTime());
  v_.sourceIndex = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].type == s.GetSourceType() && sources_[i].index == s.GetSourceIndex()) {
      v_.sourceIndex = static_cast<int>(i);
      break;
    }
  }
  v_.channelUid = s.GetProgramUid();
  v_.recurrence = 0;
  if (s.GetRecurrence() == 1) v_.recurrence = 2;
  if (s.GetRecurrence() == 2) {
    v_.recurrence = 1;
    for (int i = 0; i < 7; ++i) v_.weekdays[i] = s.GetWeekday(i);
  }
  valuesSet_ = true;
}

void CNewSchedulePage::UpdateControls() {
  IGuideHost* host = GuideHostOf(*this);
  if (CBitmapComboBox* devices = Combo(3571)) {
    GuideCardInfo chosen;
    const int chosenDevice = ChosenDevice();
    const bool haveChosen = host != nullptr && chosenDevice >= 0 && host->CardOf(chosenDevice, false, &chosen);
    for (int i = 0; i < devices->GetCount(); ++i) {
      const int window = static_cast<int>(devices->GetItemData(i));
      const int device = host != nullptr ? host->WindowDevice(window) : -1;
      GuideCardInfo card;
      if (device < 0 || !host->CardOf(device, true, &card)) continue;
      const bool match = card.paired ? haveChosen && Shortened(chosen.displayName) == Shortened(card.displayName)
                                     : device == chosenDevice;
      if (match) {
        devices->SetCurSel(i);
        FillSourceList();
        break;
      }
    }
  }
  SetEditText(3353, v_.name);
  if (CBitmapComboBox* kinds = Combo(3355)) kinds->SetCurSel(schedform::ItemOfKind(v_.kind));
  OnKindChanged();
  if (CBitmapComboBox* actions = Combo(3357)) actions->SetCurSel(schedform::ActionItemOfCode(v_.action, sleepSupported_));
  if (CBitmapComboBox* list = Combo(3359)) {
    for (int i = 0; i < list->GetCount(); ++i) {
      if (static_cast<int>(list->GetItemData(i)) == v_.sourceIndex) list->SetCurSel(i);
    }
  }
  OnSourceChanged();
  SetRecurrence(v_.recurrence);
  SetEditNumber(3370, v_.start.GetHour());
  SetEditNumber(3372, v_.start.GetMinute());
  SetEditNumber(3379, static_cast<long long>(v_.duration / 60));
  SetEditNumber(3381, static_cast<long long>(v_.duration % 60));
  if (v_.splitSize == 0) {
    EnableCtrl(3384, FALSE);
    EnableCtrl(3385, FALSE);
    if (CBitmapComboBox* split = Combo(3384)) split->SetCurSel(0);
    SetChecked(3383, false);
    SetEditNumber(3385, 650);
  } else {
    EnableCtrl(3384, TRUE);
    const int item = v_.splitSize == 650 ? 0 : v_.splitSize == 4096 ? 1 : 2;
    if (CBitmapComboBox* split = Combo(3384)) split->SetCurSel(item);
    EnableCtrl(3385, item == 2 ? TRUE : FALSE);
    SetChecked(3383, true);
    SetEditNumber(3385, v_.splitSize);
  }
  SetEditText(3387, v_.outputFolder);
  if (CBitmapComboBox* audio = Combo(3703)) {
    for (int i = 0; i < audio->GetCount(); ++i) {
      if (static_cast<int>(audio->GetItemData(i)) == v_.audioMode) audio->SetCurSel(i);
    }
  }
  if (v_.newSchedule) EnableCtrl(3566, FALSE);
  if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
}

void CNewSchedulePage::SetRecurrence(int recurrence) {
  v_.recurrence = recurrence;
  SetChecked(3364, recurrence == 0);
  SetChecked(3365, recurrence == 1);
  SetChecked(3366, recurrence == 2);
  EnableCtrl(3367, recurrence != 2 ? TRUE : FALSE);
  EnableCtrl(3368, recurrence != 2 ? TRUE : FALSE);
  if (recurrence == 1) {
    bool any = false;
    for (int flag : v_.weekdays) any = any || flag != 0;
    if (!any) v_.weekdays[schedform::TodaysWeekdayFlag(CTime::GetCurrentTime())] = 1;
    UpdateWeekdayText();
  } else if (recurrence == 0) {
    SetEditText(3368, v_.start.Format(u"%x"));
  }
}

void CNewSchedulePage::UpdateWeekdayText() { SetEditText(3368, schedform::WeekdayText(CTime::GetCurrentTime(), v_.weekdays)); }

void CNewSchedulePage::OnKindChanged() {
  CBitmapComboBox* kinds = Combo(3355);
  const int item = kinds != nullptr ? kinds->GetCurSel() : schedform::ItemOfKind(v_.kind);
  // Watching records nothing: the drive, format, length, split, folder and audio rows go; any
  // other kind has every row back, in the form's order and each once.
  std::vector<CScheduleRowItem*> shown;
  for (CScheduleRowItem* row : allRows_) {
    const int id = row->control != nullptr ? row->control->GetDlgCtrlID() : 0;
    if (item == 0 && id >= 3374 && id != 3570 && id != 3571 && id != 3566) {
      row->Show(false);
      continue;
    }
    shown.push_back(row);
  }
  if (!allRows_.empty()) rows_ = shown;
  EnableCtrl(3357, item == 0 ? FALSE : TRUE);
  if (topRow_ >= rows_.size()) topRow_ = 0;
  if (item >= 0) v_.kind = schedform::KindOfItem(item);
  if (!items_.empty()) UpdateRowVisibility();
}

void CNewSchedulePage::OnDeviceChanged() {
  CBitmapComboBox* devices = Combo(3571);
  IGuideHost* host = GuideHostOf(*this);
  if (devices == nullptr || devices->GetCurSel() < 0) return;
  v_.window = static_cast<int>(devices->GetItemData(devices->GetCurSel()));
  const int device = ChosenDevice();
  sources_ = host != nullptr && device >= 0 ? host->InputSources(device, true) : std::vector<GuideInputSource>{};
  FillSourceList();
  if (CBitmapComboBox* list = Combo(3359)) list->SetCurSel(0);
  OnSourceChanged();
}

void CNewSchedulePage::OnChannelChanged() {
  CBitmapComboBox* list = Combo(3361);
  if (list != nullptr && list->GetCurSel() >= 0) {
    v_.channelUid = static_cast<int>(list->GetItemData(list->GetCurSel()));
    return;
  }
  v_.channelUid = 0;
  const int type = v_.sourceType;
  if (type == 1 || (type >= 5 && type <= 10)) GetFrame()->ShowMessageBox(Text(1003), Text(211), 0, false);
}

void CNewSchedulePage::SetSplitItem(int item) {
  if (item == 0) v_.splitSize = 650;
  if (item == 1) v_.splitSize = 4096;
  EnableCtrl(3385, item == 2 ? TRUE : FALSE);
  SetEditNumber(3385, v_.splitSize);
}

void CNewSchedulePage::OnEditKillFocus(int id) {
  IGuideHost* host = GuideHostOf(*this);
  const CString text = EditText(id);
  switch (id) {
    case 3353:
      v_.name = text;
      return;
    case 3370:
    case 3372: {
      bool number = !text.IsEmpty();
      for (int i = 0; i < text.GetLength(); ++i) number = number && text[i] >= u'0' && text[i] <= u'9';
      const int value = number && text.GetLength() < 6 ? _wtoi(text.GetString()) : -1;
      if (id == 3370 && schedform::TakeHour(value)) {
        v_.start = CTime(v_.start.GetYear(), v_.start.GetMonth(), v_.start.GetDay(), value, v_.start.GetMinute(), 0);
      } else if (id == 3372 && schedform::TakeMinute(value)) {
        v_.start = CTime(v_.start.GetYear(), v_.start.GetMonth(), v_.start.GetDay(), v_.start.GetHour(), value, 0);
      }
      SetEditNumber(3370, v_.start.GetHour());
      SetEditNumber(3372, v_.start.GetMinute());
      return;
    }
    case 3379:
    case 3381: {
      const CString hours = EditText(3379), minutes = EditText(3381);
      uint64_t duration = 0;
      if (hours.GetLength() < 7 && minutes.GetLength() < 9 &&
          schedform::TakeDuration(_wtoi(hours.GetString()), _wtoi(minutes.GetString()), &duration)) {
        v_.duration = duration;
      }
      SetEditNumber(3379, static_cast<long long>(v_.duration / 60));
      SetEditNumber(3381, static_cast<long long>(v_.duration % 60));
      return;
    }
    case 3385: {
      DWORD limit = 0;
      if (host == nullptr || !host->MaxFileMegabytes(EditText(3387), &limit) || limit == 0) return;
      const int value = text.GetLength() < 10 ? _wtoi(text.GetString()) : -1;
      if (!schedform::TakeSplitSize(value, limit)) {
        SetEditNumber(3385, v_.splitSize);
        CString message;
        message.Format(Text(1008).GetString(), 2, static_cast<int>(limit));
        GetFrame()->ShowMessageBox(message, Text(194), 0, false);
        FocusControl(3385);
        return;
      }
      v_.splitSize = value;
      return;
    }
    case 3387:
      if (host != nullptr && host->IsFolder(text)) {
        v_.outputFolder = text;
      } else {
        GetFrame()->ShowMessageBox(Text(1009), Text(310), 0, false);
      }
      SetEditText(3387, v_.outputFolder);
      UpdateDiskSpace();
      return;
    default:
      return;
  }
}

void CNewSchedulePage::OnSelectionChanged(int id) {
  CBitmapComboBox* list = Combo(id);
  switch (id) {
    case 3571: OnDeviceChanged(); return;
    case 3355: OnKindChanged(); return;
    case 3357:
      if (list != nullptr) v_.action = schedform::ActionCodeOfItem(list->GetCurSel(), sleepSupported_);
      return;
    case 3359: OnSourceChanged(); return;
    case 3361: OnChannelChanged(); return;
    case 3377: OnFormatChanged(); return;
    case 3384:
      if (list != nullptr) SetSplitItem(list->GetCurSel());
      return;
    case 3703:
      if (list != nullptr && list->GetCurSel() >= 0) v_.audioMode = static_cast<int>(list->GetItemData(list->GetCurSel()));
      return;
    default: return;
  }
}

BOOL CNewSchedulePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == 512 || code == EN_KILLFOCUS) {
      OnEditKillFocus(id);
      if (result != nullptr) *result = 0;
      return TRUE;
    }
    if (code == 1 && id != 3183) {
      OnSelectionChanged(id);
      if (result != nullptr) *result = 0;
      return TRUE;
    }
  }
  if (msg == kCalendarPickMessage && static_cast<int>(wParam) == 3427) {
    CloseCalendar(true);
    return TRUE;
  }
  if (msg == WM_MOUSEWHEEL) {
    if (calendar_ == nullptr) {
      if (static_cast<short>(HIWORD(wParam)) < 0) ScrollDown(true);
      else ScrollUp(true);
    }
    return TRUE;
  }
  if (msg == WM_SETCURSOR && wParam != 0) {
    CWnd* over = CWnd::FromHandle(reinterpret_cast<HWND>(wParam));
    if (over != nullptr && over->GetDlgCtrlID() != 0) {
      const CString text = RowPositionText(over->GetDlgCtrlID());
      if (!text.IsEmpty()) SetEditText(3545, text);
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CNewSchedulePage::OnCtrl(UINT id) {
  switch (id) {
    case 3347:
      if (calendar_ != nullptr) {
        CloseCalendar(true);
      } else {
        SaveSchedule();
      }
      return;
    case 3348:
      if (calendar_ != nullptr) {
        CloseCalendar(false);
      } else {
        linker_->ActivatePreviousPage();
      }
      return;
    case 3349:
      // The text-entry page edits the name in place; the form is refilled on return.
      if (!EditText(3353).IsEmpty()) v_.name = EditText(3353);
      if (linker_->ActivatePage(9, nullptr)) {
        if (auto* entry = dynamic_cast<CChangeTitlePage*>(linker_->GetActivePage())) entry->SetEditTarget(&v_.name, nullptr);
      }
      return;
    case 3350: ScrollUp(true); return;
    case 3351: ScrollDown(true); return;
    case 3364: SetRecurrence(0); return;
    case 3365: SetRecurrence(1); return;
    case 3366: SetRecurrence(2); return;
    case 3367:
      if (v_.recurrence == 0) OpenMonthCalendar();
      else OpenWeekCalendar();
      return;
    case 3383:
      if (IsChecked(3383)) {
        EnableCtrl(3384, TRUE);
        if (CBitmapComboBox* split = Combo(3384)) SetSplitItem(split->GetCurSel() < 0 ? 0 : split->GetCurSel());
      } else {
        EnableCtrl(3384, FALSE);
        EnableCtrl(3385, FALSE);
      }
      return;
    case 3388:
      if (linker_->ActivatePage(59, nullptr)) {
        if (auto* folders = dynamic_cast<CFolderPage*>(linker_->GetActivePage())) {
          folders->SetResultTarget(&v_.outputFolder, 0);
          folders->ShowFolder(v_.outputFolder);
        }
      }
      if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
      return;
    case 3428:
    case 3429:
      if (calendar_ != nullptr && !weekCalendar_) {
        const int step = id == 3428 ? 1 : -1;
        calendar_->ChangeMonth(step);
        if (monthLabel_ != nullptr) monthLabel_->ScrollMonth(step);
      }
      return;
    case 3431:
      CloseCalendar(true);
      return;
    case 3566:
      DeleteSchedule();
      return;
    default:
      CVylPage::OnCtrl(id);
      return;
  }
}

int CNewSchedulePage::SelectSourceType(int type) {
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].type == type) {
      v_.sourceIndex = static_cast<int>(i);
      return 1;
    }
  }
  return 0;
}
