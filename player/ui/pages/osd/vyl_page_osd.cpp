// The page's on-screen displays: which items each show operation makes, where they go, the OSD
// windows, the hide, chain and slide-out timers, and where the video windows go for the page.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/device/control/input_types.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/osd/osd_texts.h"
#include "player/ui/pages/osd/page_device.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/strings.h"

using namespace KORVAN::CONTROL;

namespace {
// Time a display stays before it gives way to the next one or slides out. UpdateOsd sets the timer
// again on each show, so a repeated show starts the full five seconds anew.
constexpr UINT kOsdHideMs = 5000;
constexpr UINT kOsdStepMs = 30;
// Design units taken off the left side of each item per step tick, scaled to pixels only when the
// window is moved.
constexpr int kSlideStep = 100;
// Used for a single-view OSD window unless the device reports a colour key of its own;
// CreateOsdWindow uses 0 in multi-view.
constexpr COLORREF kOsdColorKey = 0x100010;
constexpr COLORREF kWhite = 0xFFFFFF;

bool IsExternal(int type) {
  return type == kInputComposite || type == kInputSVideo || type == kInputComponent || type == kInputHDMI ||
         type == kInputDSub;
}
bool IsHdInput(int type) { return type == kInputComponent || type == kInputHDMI || type == kInputDSub; }
// A range test: it holds only while the digital inputs stay contiguous in the enum, from
// kInputDVBT to kInputDMBTH.
bool IsDigital(int type) { return type >= kInputDVBT && type <= kInputDMBTH; }
}  // namespace

// The fallback is used both when there is no resource holder and when the load fails, so callers
// that pass one get a readable text either way.
CString CVylPage::Text(int stringId, const WCHAR* fallback) {
  CString text;
  CResHolder* holder = GetResHolder();
  if (holder == nullptr || !holder->LoadStrById(stringId, text, fallback)) {
    if (fallback != nullptr) text = fallback;
  }
  return text;
}

// Gives null for an index out of range, an empty slot or an item of another class, so callers can
// ask what is on screen without checking the size first.
template <class Item>
Item* CVylPage::OsdItemAs(size_t index) const {
  return index < osdItems_.size() ? dynamic_cast<Item*>(osdItems_[index].get()) : nullptr;
}

bool CVylPage::NeedsOsdWindow() {
  IPageFrame* frame = GetFrame();
  return frame != nullptr && frame->IsOsdWindowNeeded(frame->GetCurrentWindowIndex());
}

// Makes osdItems_ hold count items, First in slot 0 and Second in slot 1. The count must be 1 or
// 2, since slot 0 is written unconditionally. When reused comes back true the old items still
// carry their fonts and labels, so callers set those only for new items. False means that memory
// ran out and no display is left.
template <class First, class Second>
bool CVylPage::PrepareOsdItems(size_t count, bool* reused) {
  *reused = false;
  // With a count of 1 only First is compared. Pressing volume up twice therefore keeps the same
  // item and window, and only the numbers change.
  if (osdItems_.size() == count && OsdItemAs<First>(0) != nullptr && (count < 2 || OsdItemAs<Second>(1) != nullptr)) {
    *reused = true;
    return true;
  }
  if (osdItems_.size() == count) {
    // Other classes: the items go, their windows stay for the new ones.
    for (auto& item : osdItems_) item.reset();
    // The windows hold plain pointers to items that osdItems_ owns, so these are cleared until
    // UpdateOsd hands over the new ones.
    for (auto& window : osdWindows_) {
      if (window != nullptr) window->SetItem(nullptr);
    }
  } else {
    // A different count means a different set of windows, so windows and timers go too, not just
    // the items.
    if (!osdItems_.empty()) DestroyOsds();
    osdItems_.resize(count);
  }
  try {
    osdItems_[0] = std::make_unique<First>(GetMainWnd());
    if (count > 1) osdItems_[1] = std::make_unique<Second>(GetMainWnd());
  } catch (const std::bad_alloc&) {
    // Removes a half-made set, for example a first item without its second, so that no later step
    // meets an empty slot.
    DestroyOsds();
    return false;
  }
  for (auto& item : osdItems_) item->color = kWhite;
  return true;
}

// Last step of each show operation. The rectangles are assigned afresh even for reused items,
// because SlideOsdsOut narrows them in place; without this a display shown again in mid-slide
// would stay cut off.
void CVylPage::FinishOsdItems(bool audioModeShift, bool useRectB) {
  if (!osdItems_.empty()) {
    osdItems_[0]->rect = useRectB ? osdRectB_ : osdRectA_;
    // Only the left edge moves, so the item becomes 50 design units wider rather than shifting as
    // a whole.
    if (audioModeShift) osdItems_[0]->rect.left -= 50;
  }
  if (osdItems_.size() > 1) osdItems_[1]->rect = osdRectB_;
  for (unsigned i = 0; i < osdItems_.size(); ++i) UpdateOsd(i);
}

void CVylPage::ShowChannelOsd() {
  IPageFrame* frame = GetFrame();
  if (frame == nullptr) return;
  CString channel, program;
  if (!frame->GetCurrentChannelText(channel, program)) return;
  // The program line is an item of its own. Going from a channel with a program text to one
  // without changes the count from 2 to 1, which makes PrepareOsdItems rebuild the whole display.
  const size_t count = program.IsEmpty() ? 1 : 2;
  bool reused = false;
  if (!PrepareOsdItems<CChOsd, CTextInfoOsd>(count, &reused)) return;
  if (!reused) {
    const int type = frame->GetCurrentSourceType();
    const bool atsc = type == kInputATSC || type == kInputATSCQAM;
    const bool plus = NeedsOsdWindow();
    osdItems_[0]->SetFont(atsc ? 550 : 800);
    if (plus) osdItems_[0]->plusFontPixels = atsc ? 60.0f : 100.0f;
    if (count > 1) {
      osdItems_[1]->SetFont(400);
      if (plus) osdItems_[1]->plusFontPixels = 50.0f;
    }
  }
  osdItems_[0]->text = channel;
  if (count > 1) {
    osdItems_[1]->text = program;
    // UpdateOsd starts the animation timer only for an item with this flag, so it is set again for
    // the new program text.
    if (reused) osdItems_[1]->animated = 1;
  }
  FinishOsdItems(false, false);
}

// Unlike ShowChannelOsd, this ignores a failed channel lookup and always makes two items; the
// given text still appears.
void CVylPage::ShowChannelTextOsd(const CString& text) {
  IPageFrame* frame = GetFrame();
  if (frame == nullptr) return;
  CString channel, program;
  frame->GetCurrentChannelText(channel, program);
  bool reused = false;
  if (!PrepareOsdItems<CTextInfoOsd, CTextInfoOsd>(2, &reused)) return;
  if (!reused) {
    osdItems_[0]->SetFont(800);
    osdItems_[1]->SetFont(350);
  }
  // COLORREF keeps red in the low byte, so this is red 0xFF, green 0xF0 and blue 0, a yellow. It
  // replaces the white that PrepareOsdItems gives new items.
  for (auto& item : osdItems_) item->color = 0x00F0FF;
  osdItems_[0]->text = channel;
  osdItems_[1]->text = text;
  FinishOsdItems(false, false);
}

// Returns false when there is nothing to show, which lets OnOsdTimer try the next display of the
// chain. Except where noted below, a failed query leaves the current display as it was.
bool CVylPage::ShowVideoInfoOsd() {
  IPageFrame* frame = GetFrame();
  IPageDevice* device = frame != nullptr ? frame->GetPageDevice() : nullptr;
  if (frame == nullptr || frame->IsAudioOnly()) return false;
  const int type = frame->GetCurrentSourceType();
  const int index = frame->GetCurrentDeviceIndex();
  if (device == nullptr) return false;
  // Component, HDMI and D-Sub inputs skip the signal test; for them the GetHDInputVideoInfo call
  // below decides whether there is a picture to describe.
  if (!IsHdInput(type)) {
    int present = 0;
    if (!device->GetSignalPresent(index, &present) || present == 0) return false;
  }
  int width = 0, height = 0;
  bool progressive = false;
  int64_t rate = 0;
  if (IsHdInput(type)) {
    int flag = 0, unused = 0;
    if (!device->GetHDInputVideoInfo(index, &flag, &unused, &width, &height)) {
      // Here the current display is removed as well, so a caller that gets false may find
      // osdItems_ empty.
      DestroyOsds();
      return false;
    }
    progressive = flag != 0;
  } else {
    PageVideoInfo info;
    if (!device->GetVideoInfo(index, &info)) return false;
    width = info.width;
    height = info.height;
    rate = info.rate;
    progressive = info.progressive;
  }
  CString cls, scan, size;
  size.Format(u"%d x %d", width, height);
  // External inputs show the name of the socket with the size as second text, such as the HDMI
  // text with "1920 x 1080". Other sources get a class and a scan text from ClassifyVideo.
  if (IsExternal(type)) {
    static constexpr struct {
      int type, text;
    } kSourceTexts[] = {{kInputComposite, skin::str::kComposite},
                        {kInputSVideo, skin::str::kSVideo},
                        {kInputComponent, skin::str::kComponent_520},
                        {kInputHDMI, skin::str::kHDMI_571},
                        {kInputDSub, skin::str::kDSub}};
    for (const auto& row : kSourceTexts) {
      if (row.type == type) cls = Text(row.text);
    }
    scan = size;
  } else {
    ClassifyVideo(width, height, progressive, rate, &cls, &scan);
  }
  bool reused = false;
  if (!PrepareOsdItems<CVideoInfoOsd, CTextInfoOsd>(2, &reused)) return false;
  if (!reused) {
    const bool plus = NeedsOsdWindow();
    osdItems_[0]->SetFont(IsExternal(type) ? 400 : 500);
    osdItems_[0]->SetSecondFont(300);
    osdItems_[1]->SetFont(400);
    if (plus) {
      osdItems_[0]->plusFontPixels = 35.0f;
      osdItems_[1]->plusFontPixels = 50.0f;
    }
  }
  osdItems_[0]->text = cls;
  osdItems_[0]->secondText = scan;
  osdItems_[0]->thirdText = size;
  osdItems_[1]->text = size;
  FinishOsdItems(false, false);
  return true;
}

// Both numbers are written on every call, while the font is set only for a new item, so holding a
// volume key costs no new window.
void CVylPage::ShowVolumeOsd(int volume, int mute) {
  bool reused = false;
  if (!PrepareOsdItems<CVolumeOsd, CVolumeOsd>(1, &reused)) return;
  if (!reused) {
    osdItems_[0]->SetFont(800);
    if (NeedsOsdWindow()) osdItems_[0]->plusFontPixels = 100.0f;
  }
  osdItems_[0]->number = volume;
  osdItems_[0]->secondNumber = mute;
  FinishOsdItems(false, false);
}

// Shows the current audio mode or track, and as second text the one that follows it. The second
// text stays empty when there is no other choice.
bool CVylPage::ShowAudioModeOsd() {
  IPageFrame* frame = GetFrame();
  IPageDevice* device = frame != nullptr ? frame->GetPageDevice() : nullptr;
  if (device == nullptr) return false;
  const int index = frame->GetCurrentDeviceIndex();
  const int type = frame->GetCurrentSourceType();
  int current = 0;
  if (!device->GetAudioCurrentIndex(index, &current)) return false;
  CString first, second;
  if (type == kInputAnalogTV) {
    int mask = 0;
    device->GetAvailableTVAudioModes(index, &mask);
    const int standard = device->GetDefaultAudio(index);
    if (const int text = AnalogAudioModeText(current, standard)) first = Text(text);
    // A result of 0 means there is no next mode among those in the mask, and the second text is
    // left out.
    if (const int next = NextAnalogAudioMode(current, mask)) {
      if (const int text = AnalogAudioModeText(next, standard)) second = Text(text);
    }
  } else if (type == kInputFM) {
    first = Text((current & 1) != 0 ? skin::str::kMono_238 : skin::str::kStereo_239);
  } else if (IsDigital(type)) {
    CWnd* window = frame->GetCurrentVideoWnd();
    auto trackText = [&](int track) {
      CString name;
      if (!GetAudioLanguageText(window, track, name))
        name.Format(Text(skin::str::kAudio_442, u"Audio %d").GetString(), track + 1);
      return name;
    };
    first = trackText(current);
    int count = 0;
    // The remainder wraps round: with 3 tracks and track 2 current, (2 + 1) % 3 gives 0, the first
    // track. With a single track nothing is offered.
    if (device->GetDigitalAudioCount(index, &count) && count > 1) second = trackText((current + 1) % count);
  }
  bool reused = false;
  if (!PrepareOsdItems<CAudioModeOsd, CAudioModeOsd>(1, &reused)) return false;
  if (!reused) {
    osdItems_[0]->SetFont(400);
    osdItems_[0]->SetSecondFont(200);
    if (NeedsOsdWindow()) {
      osdItems_[0]->plusFontPixels = 48.0f;
      osdItems_[0]->secondPlusFontPixels = 24.0f;
    }
  }
  osdItems_[0]->text = first;
  osdItems_[0]->secondText = second;
  FinishOsdItems(true, false);
  return true;
}

// A single text item in the second rectangle, the place where the two-item displays put their
// lower-numbered detail line. A null text gives an empty item. ShowAspectOsd comes through here
// too.
void CVylPage::ShowTextInfoOsd(LPCWSTR text) {
  bool reused = false;
  if (!PrepareOsdItems<CTextInfoOsd, CTextInfoOsd>(1, &reused)) return;
  if (!reused) {
    osdItems_[0]->SetFont(400);
    if (NeedsOsdWindow()) osdItems_[0]->plusFontPixels = 50.0f;
  }
  osdItems_[0]->text = text != nullptr ? CString(text) : CString();
  FinishOsdItems(false, true);
}

// Without a frame the mode counts as 0 and takes the default text, like any mode other than 1 to
// 3.
void CVylPage::ShowAspectOsd() {
  IPageFrame* frame = GetFrame();
  const int mode = frame != nullptr ? frame->GetAspectMode() : 0;
  CString text;
  switch (mode) {
    case 1: text = u"4:3"; break;
    case 2: text = u"16:9"; break;
    case 3: text = Text(skin::str::kOriginal); break;
    default: text = Text(skin::str::kFitToScreen_312); break;
  }
  ShowTextInfoOsd(text.GetString());
}

// The item class matters beyond drawing: while a CTextNumOsd is in slot 0, the hide timer applies
// the sleep time entry, and PlaceSleepOsdByBars recognises the window by it.
void CVylPage::ShowSleepOsd(int minutes) {
  bool reused = false;
  if (!PrepareOsdItems<CTextNumOsd, CTextNumOsd>(1, &reused)) return;
  if (!reused) {
    osdItems_[0]->SetFont(500);
    if (NeedsOsdWindow()) osdItems_[0]->plusFontPixels = 62.5f;
  }
  osdItems_[0]->text = Text(skin::str::kSleepInMinutes);
  osdItems_[0]->number = minutes;
  FinishOsdItems(false, false);
}

void CVylPage::ShowSnapshotOsd(int count) {
  bool reused = false;
  if (!PrepareOsdItems<CSnapshotNumOsd, CSnapshotNumOsd>(1, &reused)) return;
  if (!reused) {
    osdItems_[0]->SetFont(500);
    if (NeedsOsdWindow()) osdItems_[0]->plusFontPixels = 62.5f;
    // The label does not change between snapshots, so a reused item keeps it and only the count
    // below is updated.
    osdItems_[0]->text = Text(skin::str::kSnapshots_349);
  }
  osdItems_[0]->number = count;
  FinishOsdItems(false, false);
}

// Returns nothing: OnOsdTimer looks at the class of the first item afterwards to learn whether
// this display was made. The early returns leave the previous display in place.
void CVylPage::ShowSignalOsd() {
  IPageFrame* frame = GetFrame();
  IPageDevice* device = frame != nullptr ? frame->GetPageDevice() : nullptr;
  if (device == nullptr) return;
  const int index = frame->GetCurrentDeviceIndex();
  int present = 0, quality = 0;
  if (!device->GetSignalPresent(index, &present) || present == 0) return;
  if (!device->GetDtvSignalQuality(index, &quality)) return;
  bool reused = false;
  if (!PrepareOsdItems<CSignalQualityOsd, CSignalQualityOsd>(1, &reused)) return;
  if (!reused) {
    osdItems_[0]->SetFont(250);
    osdItems_[0]->SetSecondFont(400);
    if (NeedsOsdWindow()) {
      osdItems_[0]->plusFontPixels = 31.25f;
      osdItems_[0]->secondPlusFontPixels = 50.0f;
    }
    osdItems_[0]->text = Text(skin::str::kSignal_515);
  }
  osdItems_[0]->number = quality;
  FinishOsdItems(false, false);
}

// Brings one item to the screen and restarts its life. A live window is moved and redrawn, one
// whose handle is gone is replaced, and a missing one is created. Whichever way was taken, the
// hide timer is then set again and a slide in progress is stopped.
void CVylPage::UpdateOsd(unsigned index) {
  IPageFrame* frame = GetFrame();
  CWnd* main = GetMainWnd();
  if (frame == nullptr || main == nullptr || index >= osdItems_.size() || osdItems_[index] == nullptr) return;
  COsdInfo* item = osdItems_[index].get();
  COsdWnd* window = index < osdWindows_.size() ? osdWindows_[index].get() : nullptr;
  if (window != nullptr && window->m_hWnd != nullptr) {
    window->SetItem(item);
    item->Prepare(1);
    RECT r;
    ScaleRect(&item->rect, &r);
    const bool multi = frame->IsMultiView();
    // Layered windows are popups, so their rectangle must be in screen coordinates. The count of 2
    // in the mapping treats the RECT as its two corner points.
    if (NeedsOsdWindow()) {
      item->background = 1;
      ::MapWindowPoints(main->m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
      window->MoveWindow(r, FALSE);
      window->Redraw();
    } else {
      item->background = 0;
      if (multi) {
        ::MapWindowPoints(main->m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
      } else if (CWnd* parent = window->GetParent(); parent != nullptr && parent != main) {
        ::MapWindowPoints(main->m_hWnd, parent->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
      }
      window->MoveWindow(r, FALSE);
      IPageDevice* device = frame->GetPageDevice();
      const bool renderer = device != nullptr && device->IsOSDAvailable(frame->GetCurrentDeviceIndex()) == 1;
      // Without a renderer to mix the text into the picture, and always in multi-view, the window
      // paints itself. Otherwise an item that already has a renderer index is refreshed, and one
      // without is added.
      if (multi || !renderer) {
        window->Invalidate(TRUE);
      } else if (item->GetRendererIndex() >= 0) {
        item->RefreshOnRenderer();
      } else {
        // The picture is drawn now, before the animation timer below: a line that is to scroll
        // must be drawn as scrolling, or the drawing would take it for still and centre it.
        if (item->animated) item->animationRunning = 1;
        item->ShowOnRenderer(frame->GetOsdRenderer(), frame->GetCurrentDeviceIndex(), frame->GetAspectIndex(), 1);
      }
    }
  } else if (window != nullptr) {
    // The window went with its parent: drop it; a full-video page makes a new one.
    osdWindows_[index].reset();
    if (videoDesignRect_.right == kDesignWidth && videoDesignRect_.bottom == kDesignHeight) CreateOsdWindow(index);
  } else {
    CreateOsdWindow(index);
  }
  SetTimer(kOsdHideTimer, kOsdHideMs);
  osdHideTimer_ = kOsdHideTimer;
  // One timer serves all items, so the first animated item sets the pace; a second finds the timer
  // running and leaves it. The lower bound turns an interval of 0 into 10 ms.
  if (item->animated && osdAnimationTimer_ == 0) {
    SetTimer(kOsdAnimationTimer, static_cast<UINT>(std::max(item->interval, 10)));
    osdAnimationTimer_ = kOsdAnimationTimer;
    item->animationRunning = 1;
  }
  // Ends the slide-out or chain step that may have led here. If it ran on, the display just shown
  // would start to slide within 30 ms instead of staying its five seconds.
  if (osdStepTimer_ != 0) {
    KillTimer(kOsdStepTimer);
    osdStepTimer_ = 0;
  }
  main->Invalidate(FALSE);
  main->UpdateWindow();
}

// Makes the window for one item in one of three forms: a layered popup when the frame needs one, a
// plain popup in multi-view, or else a child of the video. It is stored in osdWindows_ only after
// it was created.
bool CVylPage::CreateOsdWindow(unsigned index) {
  IPageFrame* frame = GetFrame();
  CWnd* main = GetMainWnd();
  if (frame == nullptr || main == nullptr || index >= osdItems_.size() || osdItems_[index] == nullptr) return false;
  CWnd* video = frame->GetCurrentVideoWnd();
  // Returning before osdWindows_ is resized matters: while that list is empty, DrawOsdItems paints
  // the items on the page itself.
  if (video == nullptr) return false;
  COsdInfo* item = osdItems_[index].get();
  IPageDevice* device = frame->GetPageDevice();
  const int deviceIndex = frame->GetCurrentDeviceIndex();
  const bool multi = frame->IsMultiView();
  COLORREF key = kOsdColorKey;
  CWnd* parent = main;
  CWnd deviceWindow;
  if (multi) {
    key = 0;
  } else {
    DWORD deviceKey = 0;
    if (device != nullptr && device->GetColorKey(deviceIndex, &deviceKey)) key = deviceKey;
    parent = video;
    if (!frame->IsAudioOnly() && device != nullptr) {
      // The device's own video window is preferred as parent if it still exists, so that the OSD
      // lies on the window that shows the picture.
      if (HWND own = device->GetVideoWindow(deviceIndex); own != nullptr && ::IsWindow(own)) {
        parent = CWnd::FromHandle(own);
      }
    }
  }
  // Slots below index may stay null here, which is why the loops over osdWindows_ test each
  // pointer.
  if (osdWindows_.size() <= index) osdWindows_.resize(index + 1);
  auto window = std::make_unique<COsdWnd>(key);
  window->SetItem(item);
  RECT r;
  ScaleRect(&item->rect, &r);
  const UINT id = 20000 + index;
  BOOL made = FALSE;
  const bool layered = NeedsOsdWindow();
  if (layered) {
    item->background = 1;
    ::MapWindowPoints(main->m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    made = window->CreateEx(WS_EX_LAYERED, COsdWnd::ClassName(), u"Zelk OSD", WS_POPUP | WS_VISIBLE, r, main, 0);
  } else if (multi) {
    item->background = 0;
    ::MapWindowPoints(main->m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    made = window->CreateEx(0, COsdWnd::ClassName(), u"Zelk OSD", WS_POPUP, r, main, 0);
  } else {
    if (parent != main) ::MapWindowPoints(main->m_hWnd, parent->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // Created without WS_VISIBLE; the branches after the creation decide whether it is shown at
    // all.
    made = window->CreateEx(0, COsdWnd::ClassName(), u"Zelk OSD", WS_CHILD, r, parent, id);
  }
  if (!made) {
    item->background = 1;
    osdWindows_[index].reset();
    return false;
  }
  const bool renderer = device != nullptr && device->IsOSDAvailable(deviceIndex) == 1;
  if (layered) {
    // PlaceSleepOsdByBars shows the window itself when it returns true. SW_SHOWNA shows it without
    // activating it, so the keyboard focus stays where it was.
    if (!PlaceSleepOsdByBars(window.get())) window->ShowWindow(SW_SHOWNA);
    window->Redraw();
  } else if (!multi && renderer) {
    if (frame->IsAudioOnly()) window->ShowWindow(SW_SHOW);
    item->Prepare(1);
    if (item->animated) item->animationRunning = 1;  // drawn scrolling, as above
    item->ShowOnRenderer(frame->GetOsdRenderer(), deviceIndex, frame->GetAspectIndex(), 1);
  } else {
    window->ShowWindow(SW_SHOW);
    window->Invalidate(TRUE);
  }
  osdWindows_[index] = std::move(window);
  return true;
}

// Puts the sleep display directly behind the function bar in the Z order, or behind the title bar
// if there is no function bar window. Returns false without touching the window when it shows
// another item or neither bar exists, and the caller then places it.
bool CVylPage::PlaceSleepOsdByBars(COsdWnd* window) {
  IPageFrame* frame = GetFrame();
  if (frame == nullptr || window == nullptr || dynamic_cast<CTextNumOsd*>(window->GetItem()) == nullptr) return false;
  CWnd* bar = frame->GetFunctionBarWnd();
  if (bar == nullptr || bar->m_hWnd == nullptr) bar = frame->GetTitleBarWnd();
  if (bar == nullptr || bar->m_hWnd == nullptr) return false;
  window->SetWindowPos(bar, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return true;
}

void CVylPage::PlaceOsdsByBars() {
  for (const auto& window : osdWindows_) {
    // Only popups share the desktop's Z order with the bars; child windows move with their parent.
    if (window == nullptr || !::IsWindow(window->m_hWnd) || (window->GetStyle() & WS_POPUP) == 0) continue;
    if (PlaceSleepOsdByBars(window.get())) continue;
    // A null insert-after handle is HWND_TOP, so the other popups are raised to the top without
    // moving, resizing or activating them.
    window->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// Stops all three timers and drops windows and items together. The windows go first because they
// point to the items. Pointers taken from osdItems_ before this call are invalid after it.
void CVylPage::DestroyOsds() {
  for (UINT id : {kOsdHideTimer, kOsdStepTimer, kOsdAnimationTimer}) KillTimer(id);
  // The stored ids must be zero as well as the timers killed: UpdateOsd starts the animation timer
  // only when its id is 0.
  osdHideTimer_ = osdStepTimer_ = osdAnimationTimer_ = 0;
  for (auto& window : osdWindows_) {
    if (window != nullptr && window->m_hWnd != nullptr) window->DestroyWindow();
  }
  osdWindows_.clear();
  osdItems_.clear();
  if (CWnd* main = GetMainWnd(); main != nullptr && main->m_hWnd != nullptr) main->Invalidate(TRUE);
}

bool CVylPage::IsOsdTimerRunning(UINT id) const {
  switch (id) {
    case kOsdHideTimer: return osdHideTimer_ != 0;
    case kOsdStepTimer: return osdStepTimer_ != 0;
    case kOsdAnimationTimer: return osdAnimationTimer_ != 0;
    default: return false;
  }
}

// One step of the slide-out. The left edge moves towards a fixed right edge, so the item shrinks
// to the right. An item 1000 units wide has no width left after 10 steps and is gone at the 11th,
// after about 330 ms.
void CVylPage::SlideOsdsOut() {
  bool gone = false;
  for (auto& item : osdItems_) {
    if (item == nullptr) continue;
    item->rect.left += kSlideStep;
    // The first item to pass its right edge ends the display for all of them, so a narrow item
    // cuts the slide of a wider one short.
    if (item->rect.left > item->rect.right) gone = true;
  }
  if (gone) {
    DestroyOsds();
    return;
  }
  CWnd* main = GetMainWnd();
  for (size_t i = 0; i < osdWindows_.size() && i < osdItems_.size(); ++i) {
    COsdWnd* window = osdWindows_[i].get();
    if (window == nullptr || window->m_hWnd == nullptr || osdItems_[i] == nullptr) continue;
    RECT r;
    ScaleRect(&osdItems_[i]->rect, &r);
    // The same mapping as in UpdateOsd. For a popup GetParent gives its owner, the main window, so
    // it falls to the second branch and gets screen coordinates.
    if (CWnd* parent = window->GetParent(); parent != nullptr && parent != main && main != nullptr) {
      ::MapWindowPoints(main->m_hWnd, parent->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    } else if (main != nullptr && (window->GetStyle() & WS_CHILD) == 0) {
      ::MapWindowPoints(main->m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    }
    window->MoveWindow(r, TRUE);
  }
  if (main != nullptr) main->Invalidate(TRUE);
}

// Returns true for the three OSD timers and false for any other id, which is left to the caller.
bool CVylPage::OnOsdTimer(UINT_PTR timerId) {
  IPageFrame* frame = GetFrame();
  if (timerId == kOsdHideTimer) {
    // A channel number being typed is completed when the display times out. The new channel
    // display then sets the hide timer again, so nothing is stopped here.
    if (frame != nullptr && frame->ApplyChannelNumberEntry()) {
      ShowChannelOsd();
      return true;
    }
    if (OsdItemAs<CTextNumOsd>(0) != nullptr && frame != nullptr) frame->ApplySleepTimeEntry();
    KillTimer(kOsdHideTimer);
    osdHideTimer_ = 0;
    if (osdAnimationTimer_ != 0) KillTimer(kOsdAnimationTimer);
    osdAnimationTimer_ = 0;
    // Hiding does not remove anything yet. The first step tick decides between the next display of
    // the chain and the slide-out.
    SetTimer(kOsdStepTimer, kOsdStepMs);
    osdStepTimer_ = kOsdStepTimer;
    return true;
  }
  if (timerId == kOsdStepTimer) {
    const int type = frame != nullptr ? frame->GetCurrentSourceType() : 0;
    // The chain goes by the class of the first item. A digital channel can go from channel to
    // video info, audio mode and signal quality, each for five seconds, before sliding out. A show
    // that succeeds stops the step timer in UpdateOsd, hence the immediate returns. When none
    // succeeds, the item slides, and the same attempt is made again at the next tick.
    if (OsdItemAs<CChOsd>(0) != nullptr) {
      if (type != kInputAnalogTV && type != kInputFM && ShowVideoInfoOsd()) return true;
      if (ShowAudioModeOsd()) return true;
    } else if (OsdItemAs<CVideoInfoOsd>(0) != nullptr) {
      if (ShowAudioModeOsd()) return true;
    } else if (OsdItemAs<CAudioModeOsd>(0) != nullptr) {
      if (frame != nullptr && !frame->IsAudioOnly() && IsDigital(type)) {
        ShowSignalOsd();
        if (OsdItemAs<CSignalQualityOsd>(0) != nullptr) return true;
      }
    } else if (osdItems_.size() == 1 && OsdItemAs<CTextInfoOsd>(0) != nullptr) {
      if (IsHdInput(type) && ShowVideoInfoOsd()) return true;
    }
    // A failed attempt above can have removed the display, as ShowVideoInfoOsd does when an HD
    // input gives no video info. There is nothing left to slide then.
    if (osdItems_.empty()) {
      KillTimer(kOsdStepTimer);
      osdStepTimer_ = 0;
      return true;
    }
    SlideOsdsOut();
    return true;
  }
  if (timerId == kOsdAnimationTimer) {
    bool running = false;
    for (auto& item : osdItems_) {
      // Each item must take its step, so the loop does not stop at the first one still running.
      if (item != nullptr && item->AnimateStep()) running = true;
    }
    // Layered windows are redrawn directly. This path returns before the check for finished
    // animations, so here the timer lasts until the hide timer or DestroyOsds stops it.
    if (NeedsOsdWindow()) {
      for (auto& window : osdWindows_) {
        if (window != nullptr) window->Redraw();
      }
      return true;
    }
    if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
    for (auto& window : osdWindows_) {
      if (window != nullptr && window->m_hWnd != nullptr) window->Invalidate(FALSE);
    }
    // Items on the renderer hand it their next picture.
    for (auto& item : osdItems_) {
      if (item != nullptr) item->RefreshOnRenderer();
    }
    // Checked after the redraws above, so the last step of an animation still reaches the screen
    // before the timer ends.
    if (!running) {
      KillTimer(kOsdAnimationTimer);
      osdAnimationTimer_ = 0;
      for (auto& item : osdItems_) {
        if (item != nullptr) item->animationRunning = 0;
      }
    }
    return true;
  }
  return false;
}

// Paints the items on the page only while there are no OSD windows; otherwise they would appear
// twice. Items that start beyond the right or bottom edge of the design area are skipped.
void CVylPage::DrawOsdItems(CDC* dc, const RECT& design) {
  if (osdItems_.empty() || !osdWindows_.empty()) return;
  for (auto& item : osdItems_) {
    if (item == nullptr || item->rect.left >= design.right || item->rect.top >= design.bottom) continue;
    RECT r;
    ScaleRect(&item->rect, &r);
    item->Draw(dc, r);
  }
}

// Moves the video windows to their multi-view places. Those with a state below 2 are left where
// they are.
void CVylPage::ApplyMultiViewRects() {
  IPageFrame* frame = GetFrame();
  if (frame == nullptr) return;
  for (size_t i = 0; i < multiViewRects_.size(); ++i) {
    if (frame->GetWindowState(static_cast<int>(i)) < 2) continue;
    RECT r;
    ScaleMultiViewRect(&multiViewRects_[i], &r);
    if (wizardStep_ || (linker_ != nullptr && linker_->GetActivePageId() == 25 && frame->GetAspectIndex() == 2)) {
      SetVideoFrame(TRUE);
      // The shift is 30 design units scaled to pixels: a scaleY_ of 1.5 gives 45. It is added to
      // top and bottom alike, so the height stays the same.
      const int dy = static_cast<int>(std::lround(scaleY_ * 30.0f));
      r.top += dy;
      r.bottom += dy;
    }
    frame->MoveVideoWindow(static_cast<int>(i), r);
  }
  // Raises the current video window above its siblings once all are placed, keeping its position,
  // size and activation.
  if (CWnd* video = frame->GetCurrentVideoWnd()) {
    video->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}
