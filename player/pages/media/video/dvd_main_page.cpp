#include "player/pages/media/video/dvd_main_page.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dshow/dvdnav/dvd_nav_session.h"
#include "platform/dshow/dvdnav/dvd_navigator.h"
#include "platform/win32/debug.h"

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/controls.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/media_host.h"
#include "player/pages/media/video/disc_files.h"
#include "player/pages/media/video/dvd_fs_path_page.h"
#include "player/pages/media/video/video_host.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/combo/popup_list.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/osd/dvd_navigator.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"
#include "skin/strings.h"

namespace {

constexpr UINT kKeyLeft = 0x25;
constexpr UINT kKeyUp = 0x26;
constexpr UINT kKeyRight = 0x27;
constexpr UINT kKeyDown = 0x28;
constexpr int kTitleImage = 2437;
constexpr int kTitleText = 233;
constexpr int kBrowseText = 413;
// Said over the no-disc picture: a start that failed (no disc, a damaged one, one whose program
// crashed or hung the DVD reader).
constexpr int kCannotPlayText = skin::str::kTheDiscCannotBePlayed;
constexpr int kReadingText = skin::str::kReadingTheDisc;
// Said over it while no disc plays, or the chosen drive is empty.
constexpr int kNoDiscText = skin::str::kNoDisc;
constexpr int kLastDeviceButton = 3466;
// The layout entry whose colours the device buttons take (an invisible button of the page).
constexpr int kDeviceButtonLook = 3150;
constexpr int kFullVideoPage = 3;
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr UINT kRefreshStatusMessage = 1560;
constexpr int kPlaybackState = 5;
constexpr int kPipState = 6;
constexpr int kDvdState = 8;

SIZE BitmapSize(CBitmap* bitmap) {
  BITMAP info{};
  if (bitmap != nullptr) bitmap->GetBitmap(&info);
  return SIZE{info.bmWidth, info.bmHeight};
}

// The page's own words, one line in large white letters centred on `rect`.
void DrawWords(CDC* dc, const CString& text, RECT rect) {
  CFont font;
  font.CreatePointFont(240, u"Segoe UI");
  CFont* oldFont = dc->SelectObject(&font);
  dc->SetTextColor(0xFFFFFF);
  dc->SetBkMode(TRANSPARENT);
  dc->DrawText(text, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SelectObject(oldFont);
}

}  // namespace

// The disc readings running or done: each, on a thread of its own, opens a DVD's program in the
// reader or copies a Video CD's tracks out of the disc, and posts its number to the main window
// when it knows. A DVD that opens stays open for the graph to take. A reading the page no longer
// waits for finishes and is collected (its disc closed) with the next. The threads are not waited
// for: each holds the readings while it runs, so a page that goes (leaving it destroys it) never
// waits for a copy of hundreds of megabytes, and a late answer finds its readings still there.
struct CDvdMainPage::DiscFound {
  std::unique_ptr<DvdNavSession> opened;
  std::string why;
  std::vector<std::u16string> tracks;  // a Video CD's, as files
};

struct CDvdMainPage::DiscChecks : std::enable_shared_from_this<DiscChecks> {
  using Found = DiscFound;
  struct Check {
    unsigned number = 0;
    bool done = false;
    Found found;
  };
  std::mutex lock;
  std::list<Check> checks;  // addresses stay while others come and go

  unsigned Start(HWND window, std::function<Found()> work) {
    // Numbered across pages: a page made again never takes an earlier page's answer for its own.
    static std::atomic<unsigned> last{0};
    unsigned number = ++last;
    if (number == 0) number = ++last;
    std::lock_guard hold(lock);
    CollectLocked(0, nullptr);
    Check& check = checks.emplace_back();
    check.number = number;
    std::thread([self = shared_from_this(), &check, window, work = std::move(work), number] {
      Found found = work();
      {
        std::lock_guard done(self->lock);
        check.done = true;
        check.found = std::move(found);
      }
      ::PostMessageW(window, kDvdCheckedMessage, number, 0);
    }).detach();
    return number;
  }
  // Reading `number`'s answer once it is done (false while it runs or for one collected). Every
  // other finished reading is collected on the way.
  bool Take(unsigned number, Found* found) {
    std::lock_guard hold(lock);
    return CollectLocked(number, found);
  }
  bool CollectLocked(unsigned number, Found* found) {
    bool taken = false;
    for (auto it = checks.begin(); it != checks.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      if (it->number == number && found != nullptr) {
        *found = std::move(it->found);
        taken = true;
      }
      it = checks.erase(it);
    }
    return taken;
  }
};

namespace {

// A Video CD's tracks copied out of the disc (or listed from its folders), as files. Two copies of
// one drive never run at once: the second would take the first's unfinished file for a leftover.
std::vector<std::u16string> CopyVideoCdTracks(const CString& drive, bool super) {
  // Never destroyed: a copy may still run while the program ends.
  static auto* lock = new std::mutex;
  static auto* drives = new std::map<std::string, std::shared_ptr<std::mutex>>;
  std::shared_ptr<std::mutex> own;
  {
    std::lock_guard hold(*lock);
    std::shared_ptr<std::mutex>& entry = (*drives)[drive.ToUtf8()];
    if (!entry) entry = std::make_shared<std::mutex>();
    own = entry;
  }
  std::vector<CString> tracks;
  {
    std::lock_guard copying(*own);
    if (super) CollectSvcdFiles(drive, tracks);
    else CollectVcdFiles(drive, tracks);
  }
  std::vector<std::u16string> files;
  for (const CString& track : tracks) files.emplace_back(track.GetString());
  return files;
}

}  // namespace

struct CDvdMainPage::DeviceButton {
  std::unique_ptr<CEffectButton> button;
  RECT design{};
};

std::vector<std::pair<int, int>> DvdDeviceButtonNumbers(int windows, int current) {
  std::vector<std::pair<int, int>> numbers;
  if (windows <= 0 || current < 0 || current >= windows) return numbers;
  numbers.emplace_back(current, 1);
  for (int e = 0; e < windows; ++e) {
    if (e != current) numbers.emplace_back(e, e < current ? e + 2 : e + 1);
  }
  return numbers;
}

CDvdMainPage::CDvdMainPage(int pageId, CPageLinker* linker)
    : CVylPage(pageId, linker), checks_(std::make_shared<DiscChecks>()) {
  videoDesignRect_ = pictureRect_;
}

CDvdMainPage::~CDvdMainPage() { DestroyDeviceButtons(); }

void CDvdMainPage::CalcLayout() {
  CVylPage::CalcLayout();
  IPageFrame* frame = GetFrame();
  const int aspect = frame != nullptr ? frame->GetAspectIndex() : 0;
  struct Row {
    RECT picture, frame;
  };
  static constexpr Row kRows[] = {{{444, 381, 1158, 916}, {433, 370, 1165, 950}},
                                  {{443, 360, 1158, 864}, {433, 351, 1165, 890}},
                                  {{441, 279, 1158, 654}, {433, 271, 1165, 675}},
                                  {{442, 303, 1158, 721}, {433, 294, 1165, 742}}};
  if (aspect < 0 || aspect > 3) return;
  pictureRect_ = kRows[aspect].picture;
  frameRect_ = kRows[aspect].frame;
  videoDesignRect_ = pictureRect_;
}

BOOL CDvdMainPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  IPageFrame* frame = GetFrame();
  EnableClockTimers(TRUE);
  SetTitleImage(kTitleImage);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, kTitleText);
  ShowBkgSubtitle(TRUE, kTitleText);
  ShowTime(TRUE);
  ShowDate(TRUE);
  // A picture-in-picture window, a preview or a recording gives up its place to the disc.
  const int state = frame->GetCurrentState();
  IVideoHost* host = VideoHostOf(*this);
  if (state == kPlaybackState || state == kPipState) {
    const int closed = host == nullptr ? 0
                       : state == kPlaybackState ? host->ClosePipOf(frame->GetCurrentWindowIndex())
                                                 : host->CloseCurrentPipWindow();
    if (closed == 1 && !multiViewRects_.empty()) multiViewRects_.pop_back();
  } else if (state == 2 || state == 3) {
    frame->StopCurrentState();
    if (!multiViewRects_.empty()) multiViewRects_.pop_back();
  }
  // A file that played to its end keeps its last picture in the window: it goes, and the page
  // says it plays no disc. A file still playing (or paused) stays.
  if (state == kPlaybackState && PlaybackEnded()) {
    frame->StopCurrentState();
    if (!multiViewRects_.empty()) multiViewRects_.pop_back();
  }
  frameImage_.reset(LoadBitmap(2118));
  focusImage_.reset(LoadBitmap(2327));
  noDiscImage_.reset(frame->IsCjkLanguage() ? LoadBitmap(2508) : nullptr);
  if (!noDiscImage_) noDiscImage_.reset(LoadBitmap(2468));
  if (frame->IsMultiView()) CreateDeviceButtons();
  ScaleRect(&videoDesignRect_, &videoRect_);
  CWnd* main = GetMainWnd();
  combo_ = main != nullptr ? dynamic_cast<CBitmapComboBox*>(main->GetDlgItem(kDvdSourceComboId)) : nullptr;
  // A chosen folder is a path: its last folder stays whole and the middle gives way (it was cut
  // at the box's right edge).
  if (combo_ != nullptr) combo_->textFormat |= DT_PATH_ELLIPSIS;
  FillSourceCombo();
  if (combo_ != nullptr && selectedIndex_ != -1) combo_->SetCurSel(selectedIndex_);
  if (startFailed_) {
    EnableCtrl(kDvdTitleMenuId, FALSE);
    EnableCtrl(kDvdFullVideoId, FALSE);
  }
  return TRUE;
}

void CDvdMainPage::Deactivate() {
  frameImage_.reset();
  focusImage_.reset();
  noDiscImage_.reset();
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowBkgTitle(FALSE, kTitleText);
  ShowBkgSubtitle(FALSE, kTitleText);
  ShowTime(FALSE);
  ShowDate(FALSE);
  DestroyDeviceButtons();
  combo_ = nullptr;
  // A reading still running is left to finish; what it finds plays nothing.
  StopWaiting();
  CVylPage::Deactivate();
}

void CDvdMainPage::FillSourceCombo() {
  if (combo_ == nullptr) return;
  combo_->ResetContent();
  std::vector<CString> shown;
  GetCdRomDriveList(drivePaths_, shown);
  for (const CString& text : shown) combo_->SetItemData(combo_->AddString(text), kDvdSourceDrive);
  if (!folder_.IsEmpty()) combo_->SetItemData(combo_->AddString(folder_), kDvdSourceFolder);
  combo_->SetItemData(combo_->AddString(Text(kBrowseText)), kDvdSourceBrowse);
}

void CDvdMainPage::SelectFolder(const CString& folder) {
  if (combo_ == nullptr) return;
  // Copied first: the caller's text may live in a page that goes.
  const CString chosen = folder;
  int at = -1;
  for (int i = 0; i < combo_->GetCount() && at < 0; ++i) {
    if (combo_->GetItemData(i) == kDvdSourceFolder) at = i;
  }
  if (at >= 0) {
    combo_->DeleteString(at);
  } else {
    at = combo_->FindStringExact(-1, Text(kBrowseText));
    if (at < 0) at = combo_->GetCount();
  }
  at = combo_->InsertString(at, chosen);
  if (at < 0) return;
  combo_->SetItemData(at, kDvdSourceFolder);
  combo_->SetCurSel(at);
  OnSourceSelected();
  folder_ = chosen;
}

CDvdMainPage::Start CDvdMainPage::StartSource(DWORD kind, const CString& text) {
  IVideoHost* host = VideoHostOf(*this);
  tracksAfter_ = 0;
  if (host == nullptr) return Start::Failed;
  if (kind == kDvdSourceDrive) {
    if (IsVcdDisc(text)) return CopyTracks(text, false);
    if (IsSvcdDisc(text)) return CopyTracks(text, true);
    return CheckDvd(JoinFsPath(text, u"VIDEO_TS").GetString());
  }
  const CString ifo = FindIfoFile(text);
  return ifo.IsEmpty() ? Start::Failed : CheckDvd(ifo.GetString());
}

CDvdMainPage::Start CDvdMainPage::Read(std::function<DiscFound()> work) {
  CWnd* main = GetMainWnd();
  if (main == nullptr || main->m_hWnd == nullptr) return Start::Failed;
  // What played before gives way: the page reads the new disc in its place.
  if (IPageFrame* frame = GetFrame()) {
    const int state = frame->GetCurrentState();
    if (state == kPlaybackState || state == kDvdState) frame->StopCurrentState();
  }
  opening_ = checks_->Start(main->m_hWnd, std::move(work));
  return Start::Opening;
}

CDvdMainPage::Start CDvdMainPage::CheckDvd(const std::u16string& path) {
  openingPath_ = path;
  openingTracks_ = false;
  return Read([path] {
    DiscFound found;
    found.opened = std::make_unique<DvdNavSession>();
    if (!found.opened->Open(DvdDiscPath(path))) {
      found.why = found.opened->LastError();
      found.opened.reset();
    }
    return found;
  });
}

CDvdMainPage::Start CDvdMainPage::CopyTracks(const CString& drive, bool super) {
  openingTracks_ = true;
  const Start start = Read([drive = CString(drive), super] {
    DiscFound found;
    found.tracks = CopyVideoCdTracks(drive, super);
    return found;
  });
  // A disc's tracks run to hundreds of megabytes: the frame shows it is busy while they copy.
  if (start == Start::Opening && !busy_) {
    if (IMediaHost* media = MediaHostOf(GetFrame())) {
      media->ShowLoading(true);
      busy_ = true;
    }
  }
  return start;
}

void CDvdMainPage::StopWaiting() {
  opening_ = 0;
  if (!busy_) return;
  busy_ = false;
  if (IMediaHost* media = MediaHostOf(GetFrame())) media->ShowLoading(false);
}

void CDvdMainPage::OnDiscRead(unsigned check) {
  DiscFound found;
  if (!checks_->Take(check, &found) || check != opening_) return;
  StopWaiting();
  IVideoHost* host = VideoHostOf(*this);
  if (openingTracks_) {
    if (found.tracks.empty()) {
      OutputDebugStringA("[Error][CDvdMainPage] the disc cannot be played: no track could be copied\n");
      return ShowStart(false);
    }
    const bool started = host != nullptr && host->StartVideoPlayback(videoRect_, found.tracks) != 0;
    if (started) tracksAfter_ = static_cast<int>(found.tracks.size()) - 1;
    return ShowStart(started);
  }
  if (!found.opened) {
    OutputDebugStringA(("[Error][CDvdMainPage] the disc cannot be played: " + found.why + "\n").c_str());
    return ShowStart(false);
  }
  bool started = false;
  {
    // The graph's navigator takes the disc as read here instead of reading it again.
    const DvdSessionHandoff lent(DvdDiscPath(openingPath_), std::move(found.opened));
    started = host != nullptr && host->StartDvdPlayback(videoRect_, openingPath_) != 0;
  }
  ShowStart(started);
}

void CDvdMainPage::OnDvdPlayFailed(WPARAM deviceTag) {
  IPageFrame* frame = GetFrame();
  if (frame == nullptr || frame->GetCurrentState() != kDvdState ||
      deviceTag != static_cast<WPARAM>(frame->GetCurrentDeviceIndex() + 1)) {
    return;
  }
  ShowStart(false);
}

void CDvdMainPage::ShowStart(bool started) {
  if (started) {
    startFailed_ = false;
    EnableCtrl(kDvdTitleMenuId, TRUE);
    EnableCtrl(kDvdFullVideoId, TRUE);
    RefreshStatus();
  } else {
    if (IPageFrame* frame = GetFrame()) frame->StopCurrentState();
    startFailed_ = true;
    EnableCtrl(kDvdTitleMenuId, FALSE);
    EnableCtrl(kDvdFullVideoId, FALSE);
  }
  if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
}

void CDvdMainPage::OnSourceSelected() {
  if (combo_ == nullptr) return;
  const int previous = selectedIndex_;
  selectedIndex_ = combo_->GetCurSel();
  if (selectedIndex_ < 0) return;
  const DWORD kind = combo_->GetItemData(selectedIndex_);
  if (kind == kDvdSourceBrowse) {
    selectedIndex_ = previous;
    if (linker_ != nullptr) linker_->ActivatePage(kDvdFolderPage, nullptr);
    if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
    return;
  }
  CString text;
  // A drive's item shows its label: the drive itself is what is read.
  if (kind == kDvdSourceDrive && selectedIndex_ < static_cast<int>(drivePaths_.size())) {
    text = drivePaths_[static_cast<size_t>(selectedIndex_)];
  } else {
    combo_->GetLBText(selectedIndex_, text);
  }
  // Still tried as a disc; the failure then says why in words.
  noDiscInDrive_ = kind == kDvdSourceDrive && DriveHoldsNoDisc(text);
  StopWaiting();  // a reading still running for an earlier choice plays nothing
  const Start start = StartSource(kind, text);
  if (start != Start::Opening) return ShowStart(start == Start::Started);
  startFailed_ = false;
  EnableCtrl(kDvdTitleMenuId, FALSE);
  EnableCtrl(kDvdFullVideoId, FALSE);
  if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
}

void CDvdMainPage::CreateDeviceButtons() {
  DestroyDeviceButtons();
  IPageFrame* frame = GetFrame();
  CWnd* main = GetMainWnd();
  if (frame == nullptr || main == nullptr) return;
  for (int image : {2308, 2310, 2311, 2309}) {
    std::unique_ptr<CBitmap> bitmap(LoadBitmap(image));
    if (!bitmap) {
      buttonImages_.clear();
      return;
    }
    buttonImages_.push_back(std::move(bitmap));
  }
  const SIZE size = BitmapSize(buttonImages_[0].get());
  const int n = frame->GetVideoWindowCount();
  captionFont_ = std::make_unique<CFont>();
  captionFont_->CreatePointFont(150, u"Segoe UI");
  const int firstRight = frameRect_.right - (n - 1) * (size.cx + 10);
  RECT rect{firstRight - size.cx, frameRect_.bottom, firstRight, frameRect_.bottom + size.cy};
  for (const auto& [window, number] : DvdDeviceButtonNumbers(n, frame->GetCurrentWindowIndex())) {
    if (kDvdFirstDeviceButton + window > kLastDeviceButton) break;
    auto entry = std::make_unique<DeviceButton>();
    entry->button = std::make_unique<CEffectButton>();
    entry->design = rect;
    CEffectButton& button = *entry->button;
    button.ownsStateBitmaps = false;  // the page's four images, shared by every button
    for (int i = 0; i < 4; ++i) button.SetStateBitmap(i, buttonImages_[static_cast<size_t>(i)].get());
    button.SetFont(captionFont_.get());
    button.SetDesignSize(size.cx, size.cy);
    CString caption;
    caption.Format(u"%d", number);
    RECT device{};
    ScaleRect(&rect, &device);
    if (!button.Create(caption.GetString(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, device, main,
                       static_cast<UINT>(kDvdFirstDeviceButton + window))) {
      continue;
    }
    buttons_.push_back(std::move(entry));
    rect.left += size.cx + 10;
    rect.right += size.cx + 10;
  }
}

void CDvdMainPage::DestroyDeviceButtons() {
  for (auto& entry : buttons_) {
    if (entry->button->m_hWnd != nullptr) entry->button->DestroyWindow();
  }
  buttons_.clear();
  buttonImages_.clear();
  captionFont_.reset();
}

std::vector<CString> CDvdMainPage::DeviceButtonCaptions() const {
  std::vector<CString> captions;
  for (const auto& entry : buttons_) {
    CString text;
    entry->button->GetWindowText(text);
    captions.push_back(text);
  }
  return captions;
}

void CDvdMainPage::OnCtrl(UINT id) {
  IPageFrame* frame = GetFrame();
  const int control = static_cast<int>(id);
  if (control >= kDvdFirstDeviceButton && control <= kLastDeviceButton) {
    frame->ActivateVideoWindow(control - kDvdFirstDeviceButton);
    RefreshStatus();
    return;
  }
  switch (control) {
    case kDvdFullVideoId:
      if (linker_ != nullptr) linker_->ActivatePage(kFullVideoPage, nullptr);
      return;
    case kDvdTitleMenuId:
      if (IDvdControl2* dvd = frame->GetDvdControl()) dvd->ShowMenu(DVD_MENU_Title, 0, nullptr);
      return;
    default:
      CVylPage::OnCtrl(id);
      if (id == 3027) {
        if (frame->GetVideoWindowCount() > 1 && frame->IsMultiView()) {
          CreateDeviceButtons();
        } else {
          DestroyDeviceButtons();
        }
      }
  }
}

void CDvdMainPage::OnTrackEnded(WPARAM deviceTag) {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  if (tracksAfter_ <= 0 || frame == nullptr || player == nullptr) return;
  const int device = frame->GetCurrentDeviceIndex();
  if (frame->GetCurrentState() != kPlaybackState || deviceTag != static_cast<WPARAM>(device + 1)) return;
  // The window stops a file that ended before it tells; a notice that comes after another disc
  // started (its file runs) belongs to the file before and moves nothing on.
  KORVAN::CONTROL::CVylControl* vyl = player->GetVylControl();
  if (vyl == nullptr || vyl->GetCurrentAction(device) != 0) return;
  --tracksAfter_;
  player->PlayNext();
}

BOOL CDvdMainPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The video window names its device when a file it played to the end has stopped: a disc's
  // next track follows, as a disc player goes on through the disc.
  if (msg == kRefreshStatusMessage && wParam != 0) OnTrackEnded(wParam);
  if (msg == kDvdCheckedMessage) {
    OnDiscRead(static_cast<unsigned>(wParam));
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  if (msg == kDvdPlayFailedMessage) {
    OnDvdPlayFailed(wParam);
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kDvdSourceComboId) {
    OnSourceSelected();
  }
  // Nothing chosen yet: the open list lights its first entry, so OK chooses it at once.
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN && LOWORD(wParam) == kDvdSourceComboId &&
      combo_ != nullptr && combo_->GetCurSel() < 0 && combo_->GetCount() > 0) {
    if (CPopupList* list = combo_->List()) list->MoveHot(0);
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

bool CDvdMainPage::ForwardDvdMenuKey(UINT key) {
  IPageFrame* frame = GetFrame();
  if (frame == nullptr || frame->GetCurrentState() != 8) return false;
  IDvdControl2* dvd = frame->GetDvdControl();
  IDvdInfo2* info = frame->GetDvdInfo();
  ULONG available = 0, before = 0;
  if (dvd == nullptr || info == nullptr || info->GetCurrentButton(&available, &before) != S_OK || available == 0) {
    return false;
  }
  if (key == VK_RETURN) return dvd->ActivateButton() == S_OK;
  DVD_RELATIVE_BUTTON direction = DVD_Relative_Upper;
  switch (key) {
    case kKeyLeft: direction = DVD_Relative_Left; break;
    case kKeyUp: direction = DVD_Relative_Upper; break;
    case kKeyRight: direction = DVD_Relative_Right; break;
    case kKeyDown: direction = DVD_Relative_Lower; break;
    default: return false;
  }
  // A move past the menu's edge leaves the light where it is: the key then leaves the picture
  // for the page's controls, so the arrows never trap the focus in a menu.
  ULONG after = before;
  return dvd->SelectRelativeButton(direction) == S_OK && info->GetCurrentButton(&available, &after) == S_OK &&
         after != before;
}

void CDvdMainPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CWnd* main = GetMainWnd();
  CWnd* focus = CWnd::GetFocus();
  IPageFrame* frame = GetFrame();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  // The disc's menu takes the arrows and Enter while the picture has the focus.
  if (video != nullptr && video->m_hWnd != nullptr && focus == video && ForwardDvdMenuKey(key)) return;
  const int focusId = focus != nullptr && focus->m_hWnd != nullptr ? focus->GetDlgCtrlID() : 0;
  auto focusCtrl = [&](int target) {
    if (main != nullptr) {
      if (CWnd* window = main->GetDlgItem(target)) window->SetFocus();
    }
  };
  const bool onButtons = focusId == kDvdFullVideoId || focusId == kDvdTitleMenuId;
  switch (key) {
    case kKeyLeft:
      if (!onButtons) focusCtrl(kDvdFullVideoId);
      return;
    case kKeyRight:
      if (onButtons) focusCtrl(kDvdSourceComboId);
      return;
    case kKeyUp:
      if (focusId == kDvdFullVideoId) return focusCtrl(kDvdTitleMenuId);
      if (focusId == kDvdSourceComboId) {
        if (video != nullptr) video->SetFocus();
        return;
      }
      break;
    case kKeyDown:
      if (focusId == kDvdTitleMenuId) return focusCtrl(kDvdFullVideoId);
      if (video != nullptr && focus == video) return focusCtrl(kDvdSourceComboId);
      break;
    default:
      break;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}

HBRUSH CDvdMainPage::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  const int id = control != nullptr && control->m_hWnd != nullptr ? control->GetDlgCtrlID() : 0;
  if (id < kDvdFirstDeviceButton || id > kLastDeviceButton) return CVylPage::OnCtlColor(dc, control, kind);
  dc->SetBkMode(TRANSPARENT);
  const int index = layout_ != nullptr ? layout_->FindById(kDeviceButtonLook) : -1;
  if (index < 0) return nullptr;
  UiCtrlInfo info{};
  layout_->GetButtonInfo(static_cast<unsigned>(index), info);
  dc->SetTextColor(info.stateColor[ControlLook(control)]);
  return nullptr;
}

// The page draws in design units (the page's drawing surface scales them), so every rectangle
// here is a design rectangle as it stands.
void CDvdMainPage::OnDraw(CDC* dc, const RECT* paint) {
  if (dc == nullptr || paint == nullptr) return;
  const RECT& frame = frameRect_;
  if (paint->right > frame.left && paint->bottom > frame.top) {
    IPageFrame* host = GetFrame();
    CWnd* video = host != nullptr ? host->GetCurrentVideoWnd() : nullptr;
    const bool focused = video != nullptr && video->m_hWnd != nullptr && CWnd::GetFocus() == video;
    CBitmap* image = focused && focusImage_ ? focusImage_.get() : frameImage_.get();
    if (image != nullptr) {
      CDC source;
      source.CreateCompatibleDC(dc);
      CBitmap* old = source.SelectObject(image);
      // Its own width, its height on the page's vertical scale.
      const SIZE size = BitmapSize(image);
      const int height = static_cast<int>(static_cast<float>(size.cy) * GetScaleY());
      dc->TransparentBlt(frame.left, frame.top, size.cx, height, &source, 0, 0, size.cx, size.cy, kMagenta);
      source.SelectObject(old);
    }
    if (opening_ != 0 && OwnTextsShown()) DrawWords(dc, Text(kReadingText), pictureRect_);
    if ((startFailed_ || PlaysNothing()) && noDiscImage_) {
      // The whole no-disc picture over the picture rectangle.
      const RECT& picture = pictureRect_;
      CDC source;
      source.CreateCompatibleDC(dc);
      CBitmap* old = source.SelectObject(noDiscImage_.get());
      const SIZE size = BitmapSize(noDiscImage_.get());
      // Its rounded corners are keyed like the frame's.
      dc->TransparentBlt(picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top, &source,
                         0, 0, size.cx, size.cy, kMagenta);
      source.SelectObject(old);
      if (OwnTextsShown()) DrawWords(dc, Text(ShownTextId()), picture);
    }
  }
  for (auto& entry : buttons_) {
    if (entry->button->m_hWnd == nullptr) continue;
    RECT overlap{};
    if (!::IntersectRect(&overlap, &entry->design, paint)) continue;
    const POINT at{entry->design.left, entry->design.top};
    entry->button->CaptureBackground(dc, &at);
    entry->button->Invalidate(TRUE);
  }
}

bool CDvdMainPage::PlaybackEnded() {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  KORVAN::CONTROL::CVylControl* vyl = player != nullptr ? player->GetVylControl() : nullptr;
  return frame != nullptr && vyl != nullptr && vyl->GetCurrentAction(frame->GetCurrentDeviceIndex()) == 0;
}

bool CDvdMainPage::PlaysNothing() const {
  if (opening_ != 0 || startFailed_) return false;
  IPageFrame* frame = GetFrame();
  const int state = frame != nullptr ? frame->GetCurrentState() : 0;
  return state != kPlaybackState && state != kPipState && state != kDvdState;
}

int CDvdMainPage::ShownTextId() const {
  if (opening_ != 0) return kReadingText;
  if (startFailed_) return noDiscInDrive_ ? kNoDiscText : kCannotPlayText;
  return PlaysNothing() ? kNoDiscText : 0;
}

void CDvdMainPage::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  for (auto& entry : buttons_) {
    if (entry->button->m_hWnd == nullptr) continue;
    RECT device{};
    ScaleRect(&entry->design, &device);
    entry->button->MoveWindow(device);
  }
}
