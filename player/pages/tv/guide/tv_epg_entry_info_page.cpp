#include "player/pages/tv/guide/tv_epg_entry_info_page.h"

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/data/epg_records.h"
#include "player/data/program_info.h"
#include "player/data/program_infos.h"
#include "player/pages/tv/guide/guide_host.h"
#include "player/pages/tv/guide/guide_programs.h"
#include "player/pages/tv/guide/guide_rules.h"
#include "player/pages/tv/guide/new_schedule_page.h"
#include "player/pages/tv/guide/tv_epg_search_result_page.h"
#include "player/ui/controls/basic/file_list_label.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "skin/commands.h"
#include "skin/controls.h"
#include "skin/images.h"
#include "skin/pages.h"
#include "skin/strings.h"

namespace {

namespace ids = skin::ctl::tv_epg_entry_info_page;
// The two hidden buttons under Record and Watch: the layout keeps them, they do nothing.
constexpr int kHiddenButton1 = ids::kButtonButton_3605, kHiddenButton2 = ids::kButtonButton_3606;
constexpr int kDescriptionLabel = ids::kLabel;
// The row labels in row order: channel, title, schedule, category, rating, description.
constexpr int kFirstRowLabel = skin::str::kChannel;
static_assert(skin::str::kTitle == kFirstRowLabel + 1 && skin::str::kDescription == kFirstRowLabel + 5);
// A programme's category (1 to 11) is the text that many after this one: 1 Film ... 11 Special.
// Past 11 lie the row labels, so a category the table does not name shows nothing.
constexpr int kBeforeFirstCategory = skin::str::kFilm - 1;
constexpr int kCategories = 11;
static_assert(skin::str::kSpecial == kBeforeFirstCategory + kCategories);

}  // namespace

CTvEpgEntryInfoPage::CTvEpgEntryInfoPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

CTvEpgEntryInfoPage::~CTvEpgEntryInfoPage() = default;

void CTvEpgEntryInfoPage::CalcLayout() {
  CVylPage::CalcLayout();
  IPageFrame* frame = GetFrame();
  static constexpr int kRows[4][4] = {{300, 970, 311, 926}, {281, 951, 292, 907}, {200, 715, 211, 671}, {234, 789, 245, 745}};
  const int aspect = frame != nullptr ? frame->GetAspectIndex() : 0;
  const int* r = kRows[aspect >= 0 && aspect <= 3 ? aspect : 0];
  const bool rtl = frame != nullptr && frame->GetCurrentLanguage() == 1025;
  frameRect_ = RECT{rtl ? 32 : 432, r[0], rtl ? 848 : 1248, r[1]};
  textRect_ = RECT{rtl ? 44 : 444, r[2], rtl ? 836 : 1236, r[3]};
  PlaceDescription();
}

BOOL CTvEpgEntryInfoPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  frameImage_.reset(LoadBitmap(skin::img::kTvEpgEntryInfoPageFrame));
  descriptionLabel_ = dynamic_cast<CFileListLabel*>(GetMainWnd()->GetDlgItem(kDescriptionLabel));
  font_ = std::make_unique<CFont>();
  font_->CreatePointFont(200, u"Segoe UI");
  for (int i = 0; i < 6; ++i) labels_[i] = Text(kFirstRowLabel + i);
  // Items 1 and 2 of the table are swapped in the drawing: title before mode.
  modeTexts_[0] = Text(skin::str::kNotPlanned);
  modeTexts_[1] = Text(skin::str::kRecordingPlanned);
  modeTexts_[2] = Text(skin::str::kSchedule_261);
  if (GetCountryCode() != static_cast<unsigned>(guide::kClassRatingCountry)) ageFormat_ = Text(skin::str::kFromAge);
  if (descriptionLabel_ != nullptr) {
    FillDescription();
    PlaceDescription();
  }
  if (!title_.IsEmpty()) UpdatePlannedMode();
  EnableClockTimers(TRUE);
  SetTitleImage(skin::img::kMainPageTVIcon);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, skin::str::kProgrammeGuide_113);
  ShowBkgSubtitle(TRUE, skin::str::kProgrammeGuide_113);
  ShowTime(TRUE);
  ShowDate(TRUE);
  return TRUE;
}

void CTvEpgEntryInfoPage::Deactivate() {
  frameImage_.reset();
  font_.reset();
  descriptionLabel_ = nullptr;
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, skin::str::kProgrammeGuide_113);
  ShowBkgSubtitle(FALSE, skin::str::kProgrammeGuide_113);
  ShowTime(FALSE);
  ShowDate(FALSE);
  CVylPage::Deactivate();
}

void CTvEpgEntryInfoPage::SetEntry(const CEpgEntry& entry) {
  programUid_ = entry.GetUiState();
  const KORVAN::PROGRAM::BaseProgramInfo* program = guide::FindByUid(guide::CurrentPrograms(*this), programUid_);
  hasProgram_ = program != nullptr;
  channelName_ = program != nullptr ? program->GetDisplayName() : CString();
  title_ = entry.title;
  guideMode_ = entry.code;
  start_ = entry.start;
  end_ = entry.end;
  UpdatePlannedMode();
  category_ = static_cast<int>(entry.genre);
  advisory_.Empty();
  rating_ = 0;
  if (const CEpgAtscCAEntry* advisory = entry.GetFirstAdvisory()) {
    IGuideHost* host = GuideHostOf(*this);
    if (host != nullptr) advisory_ = guide::AdvisoryText(*advisory, host->RatingTable(advisory->ratingRegion));
  } else {
    rating_ = static_cast<int>(entry.rating);
  }
  description_ = entry.description;
  start_ = entry.start;
  end_ = entry.end;
  if (descriptionLabel_ != nullptr) FillDescription();
  if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
}

void CTvEpgEntryInfoPage::UpdatePlannedMode() {
  if (guideMode_ >= 0) {
    mode_ = guideMode_;
    return;
  }
  mode_ = guide::PlannedMode(guide::PlannedRuns(*this), guide::CurrentProgramsPath(*this), programUid_,
                             start_.GetTime(), end_.GetTime());
}

CString CTvEpgEntryInfoPage::GetValueText(int row) const {
  switch (row) {
    case 0: return channelName_;
    case 1: return title_;
    case 2:
      return category_ >= 1 && category_ <= kCategories
                 ? const_cast<CTvEpgEntryInfoPage*>(this)->Text(kBeforeFirstCategory + category_)
                 : CString();
    case 3: return modeTexts_[mode_ == 0 ? 0 : mode_ == 1 ? 1 : 2];
    case 4: {
      int id = 0;
      CString text;
      guide::RatingValue(rating_, advisory_, static_cast<int>(GetCountryCode()), ageFormat_, &id, &text);
      return id != 0 ? const_cast<CTvEpgEntryInfoPage*>(this)->Text(id) : text;
    }
    default: return CString();
  }
}

CString CTvEpgEntryInfoPage::GetWhenText() const {
  if (start_.GetTime() <= 0 || end_ < start_) return CString();
  IPageFrame* frame = GetFrame();
  return guide::EventTimeText(start_, end_, frame != nullptr ? frame->GetCurrentLanguage() : 1033);
}

void CTvEpgEntryInfoPage::OnDraw(CDC* dc, const RECT* paint) {
  if (dc == nullptr || paint == nullptr || frameImage_ == nullptr) return;
  if (!(frameRect_.left < paint->right && paint->left < frameRect_.right && frameRect_.top < paint->bottom &&
        paint->top < frameRect_.bottom)) {
    return;
  }
  guide::DrawFrameImage(dc, frameImage_.get(), frameRect_);
  const bool rtl = GetFrame()->GetCurrentLanguage() == 1025;
  constexpr COLORREF kGrey = RGB(200, 200, 200);
  CPen pen(PS_SOLID, 1, kGrey);
  CPen* oldPen = dc->SelectObject(&pen);
  CFont* oldFont = font_ != nullptr ? dc->SelectObject(font_.get()) : nullptr;
  const COLORREF oldColor = dc->SetTextColor(kGrey);
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const UINT format = rtl ? 0x8026u : 0x8024u;
  const int shift = rtl ? -100 : 100;
  // Label, then value one row lower and 100 units in; the mode row follows the category.
  static constexpr int kLabelOrder[6] = {0, 1, 3, 2, 4, 5};
  static constexpr int kValueRow[6] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) {
    const RECT rows = GetRowRect(i);
    RECT line{rows.left, rows.top, rows.right, rows.top + kTextRow};
    dc->DrawText(labels_[kLabelOrder[i]], &line, format);
    OffsetRect(&line, shift, kTextRow);
    if (i < 5) dc->DrawText(GetValueText(kValueRow[i]), &line, format);
    if (i < 5) {
      dc->MoveTo(rows.left, rows.bottom);
      dc->LineTo(rows.right, rows.bottom);
    }
  }
  // When the event is on: the rows have no place for it, the channel label's line has room on
  // its far side.
  const CString when = GetWhenText();
  if (!when.IsEmpty()) {
    const RECT rows = GetRowRect(0);
    RECT line{rows.left, rows.top, rows.right, rows.top + kTextRow};
    dc->DrawText(when, &line, rtl ? 0x8024u : 0x8026u);
  }
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColor);
  if (oldFont != nullptr) dc->SelectObject(oldFont);
  dc->SelectObject(oldPen);
}

void CTvEpgEntryInfoPage::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  PlaceDescription();
}

RECT CTvEpgEntryInfoPage::GetRowRect(int row) const {
  const int top = textRect_.top + row * 2 * kTextRow;
  return RECT{textRect_.left, top, textRect_.right, top + 2 * kTextRow};
}

void CTvEpgEntryInfoPage::PlaceDescription() {
  // Under the description's row label, as the rows are drawn at this aspect: the layout's place
  // is the 5:4 one, which lies over the rating row at the wider aspects. The layout's entry is
  // moved, so every placing of the page's controls (the first paint's too) keeps it there.
  const int index = layout_ != nullptr ? layout_->FindById(kDescriptionLabel) : -1;
  if (index < 0) return;
  auto* entry = const_cast<UiCtrlEntry*>(layout_->GetEntry(static_cast<unsigned>(index)));
  const RECT row = GetRowRect(5);
  entry->x = row.left;
  entry->y = row.top + kTextRow;
  entry->width = row.right - row.left;
  // Down to the frame's inner edge: at the wide aspects the text rows leave the description about
  // one line, where a line's leading made it scroll.
  entry->height = frameRect_.bottom - (textRect_.top - frameRect_.top) - entry->y;
  if (descriptionLabel_ == nullptr || descriptionLabel_->m_hWnd == nullptr) return;
  // Its text is laid out in its design size and scaled to the window: a new size, not a stretch.
  descriptionLabel_->SetDesignSize(entry->width, entry->height);
  int x, y, cx, cy;
  ScaleCoords(entry->x, entry->y, entry->width, entry->height, &x, &y, &cx, &cy);
  descriptionLabel_->MoveWindow(x, y, cx, cy, TRUE);
}

void CTvEpgEntryInfoPage::FillDescription() {
  descriptionLabel_->SetStyleFlags(12);
  descriptionLabel_->SetWrapMode(1);
  descriptionLabel_->SetTextColor(RGB(200, 200, 200));
  descriptionLabel_->Clear();
  // A DVB event's description is its short text, a blank line and its extended text: without an
  // extended text the blank lines alone made one line taller than its room, and it scrolled.
  CString shown = description_;
  shown.Trim();
  if (!shown.IsEmpty()) descriptionLabel_->AddLine(shown.GetString(), FALSE);
}

void CTvEpgEntryInfoPage::ClearResultsBelow(bool twoBelow) {
  CVylPage* below = linker_->GetPreviousPage(twoBelow ? TRUE : FALSE);
  if (below != nullptr && below->GetPageId() == skin::page::kTvEpgSearchResultPage) {
    if (auto* results = dynamic_cast<CTvEpgSearchResultPage*>(below)) results->ClearResults();
  }
}

bool CTvEpgEntryInfoPage::ScheduleEvent(bool record) {
  if (!linker_->ActivatePage(skin::page::kTvNewSchedulePage, nullptr)) return false;
  auto* page = dynamic_cast<CNewSchedulePage*>(linker_->GetActivePage());
  if (page == nullptr) return false;
  const uint64_t minutes = end_ > start_ ? static_cast<uint64_t>((end_.GetTime() - start_.GetTime()) / 60) : 0;
  try {
    ScheduleFormValues& v = page->Values();
    if (record) {
      v.epgStart = start_;
      v.epgUid = programUid_;
      v.epgDuration = minutes;
      v.newSchedule = true;
      v.fromEpg = true;
    }
    page->InitNewSchedule();
    if (!title_.IsEmpty()) v.name = title_;
    v.start = start_;
    v.duration = minutes;
    v.channelUid = programUid_;
    if (!record) {
      v.newSchedule = true;
      v.fromEpg = true;
      v.kind = 2;
    }
    page->UpdateControls();
  } catch (const std::bad_alloc&) {
    linker_->ActivatePreviousPage();
    return false;
  }
  return true;
}

void CTvEpgEntryInfoPage::OnCtrl(UINT id) {
  switch (id) {
    case skin::cmd::kHome:
      ClearResultsBelow(false);
      CVylPage::OnCtrl(id);
      return;
    case ids::kRecordButton:
      ScheduleEvent(true);
      return;
    case ids::kWatchButton:
      ScheduleEvent(false);
      return;
    case kHiddenButton1:
    case kHiddenButton2:
      return;
    default:
      CVylPage::OnCtrl(id);
      return;
  }
}
