/*
 * Shows a skinned message box with up to three buttons, an optional check box or password field,
 * and a message that scrolls when it has too many lines. Create loads the images and lays things
 * out in design units, WM_CREATE makes the child windows, and WM_SIZE scales them to the client
 * area. A click, Return in the password field or a programmatic OK is posted to the parent as a
 * result id; the box does not close itself. Painting works in design units, while mouse positions
 * are client pixels and are compared with scaled rectangles.
 */
#include "player/ui/controls/boxes/message_box.h"

#include <algorithm>
#include <vector>

#include "platform/mfc/ui/cdc.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/basic/slide_button.h"
#include "player/ui/controls/boxes/message_button_info.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/shared_window_class.h"

IMPLEMENT_DYNAMIC(CMessageBox, CCommonControl)

namespace {

SharedWindowClass& MessageBoxClass() {
  static SharedWindowClass c(u"VylMessageBox", CS_HREDRAW | CS_VREDRAW);
  return c;
}

// The result is the button's control id and, once clicked, the value posted to the parent; the
// caption is a string resource id.
struct TypeButton {
  int captionId;
  UINT result;
};
struct TypeRow {
  int count;
  TypeButton buttons[3];
};
// By the low four bits of the type; 9 to 15 show OK alone.
constexpr TypeRow kTypeRows[9] = {
    {1, {{253, IDOK}}},
    {2, {{253, IDOK}, {7071, IDCANCEL}}},
    {3, {{256, IDABORT}, {254, IDRETRY}, {257, IDIGNORE}}},
    {3, {{160, IDYES}, {161, IDNO}, {7071, IDCANCEL}}},
    {2, {{160, IDYES}, {161, IDNO}}},
    {2, {{254, IDRETRY}, {7071, IDCANCEL}}},
    {3, {{7071, IDCANCEL}, {258, IDTRYAGAIN}, {255, IDCONTINUE}}},
    {2, {{531, 12}, {532, 13}}},
    {2, {{531, 12}, {201, 14}}},
};

constexpr int kCheckImageIds[8] = {2221, 2225, 2223, 2227, 2224, 2228, 2222, 2226};
constexpr int kArrowImageIds[4] = {2112, 2114, 2113, 2115};
constexpr UINT kRepeatTimerId = 1;
constexpr UINT kRepeatPeriod = 100;
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Reflects left and right within the width: in 600 units, 20 to 200 becomes 400 to 580.
RECT Mirrored(const RECT& r, int width) { return RECT{width - r.right, r.top, width - r.left, r.bottom}; }

bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

SIZE SizeOf(CBitmap* bitmap) {
  BITMAP info{};
  if (bitmap != nullptr) bitmap->GetBitmap(&info);
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

bool IsUpper(char16_t c) {
  CString one(std::u16string(1, c).c_str());
  CString lower = one;
  lower.MakeLower();
  return lower != one;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

}  // namespace

CMessageBox::CMessageBox(CResHolder* resources) : CCommonControl(WM_CTLCOLORDLG), resources_(resources) {
  textFormat = DT_CENTER;
  stateBitmaps_.resize(18, nullptr);
  useBackgroundSnapshot = false;
  dimInModalLoop = false;
}

CMessageBox::~CMessageBox() {
  // With the window destroyed first, OnDestroyBox has already nulled the child pointers, so the
  // deletes below matter for a box whose window was never made.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
  for (CMessageButtonInfo*& button : buttons_) {
    delete button;
    button = nullptr;
  }
  delete checkBox_;
  delete passwordEdit_;
}

SharedWindowClass& CMessageBox::WindowClass() { return MessageBoxClass(); }

// Breaks the text into lines by measuring positions in rest, which is cut so that it starts with
// the current line. A word goes to the next line when the blank behind it lies beyond the budget
// of 50, and each capital already on the line takes 0.3 off. After five capitals the budget is
// 48.5, cut to 48, and a word ending at position 49 moves on. An empty message gives one line
// holding a blank.
std::vector<std::u16string> CMessageBox::WrapText(const std::u16string& message) {
  constexpr double kBudget = 50.0;
  std::vector<std::u16string> lines;
  std::u16string rest = message + u' ';
  std::u16string line;
  double budget = kBudget;
  size_t scan = 0;
  size_t blank = rest.find(u' ', scan);
  while (blank != std::u16string::npos) {
    if (static_cast<double>(blank) > static_cast<double>(static_cast<int>(budget))) {
      // A first word longer than the budget starts the first line instead of leaving it empty.
      if (!line.empty()) {
        while (!line.empty() && IsSpace(line.back())) line.pop_back();
        lines.push_back(line);
      }
      // scan is the start of the word that did not fit; cutting there makes it the start of the
      // next line.
      rest.erase(0, scan);
      size_t lead = 0;
      while (lead < rest.size() && IsSpace(rest[lead])) ++lead;
      rest.erase(0, lead);
      line.clear();
      scan = 0;
      blank = rest.find(u' ');
      budget = kBudget;
      if (blank == std::u16string::npos) break;
    }
    // After a break the word is taken without a second test. One longer than the budget therefore
    // gets a line of its own and the loop still advances.
    std::u16string word = rest.substr(scan, blank - scan);
    for (char16_t c : word) {
      if (IsUpper(c)) budget -= 0.3;
    }
    line += word;
    line += u' ';
    scan = blank + 1;
    blank = rest.find(u' ', scan);
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// False means the slot kept its earlier image, and Create uses that to stop loading. On success
// the replaced bitmap is deleted.
bool CMessageBox::LoadImage(int index, int imageId, bool alpha) {
  HBITMAP loaded = resources_ == nullptr ? nullptr
                                         : (alpha ? resources_->LoadAlphaBmpById(imageId) : resources_->LoadBmpById(imageId));
  if (loaded == nullptr) return false;
  auto* bitmap = new (std::nothrow) CBitmap;
  if (bitmap == nullptr) {
    ::DeleteObject(loaded);
    return false;
  }
  bitmap->Attach(loaded);
  delete SetStateBitmap(index, bitmap);
  return true;
}

// Keeps the sizes of the first button and check box images for the layout in MakeButtons and
// Create, so these images must be loaded before that layout is computed. A null bitmap resets the
// size to 0.
void CMessageBox::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  BITMAP info{};
  if (bitmap != nullptr) bitmap->GetBitmap(&info);
  info.bmHeight = std::abs(info.bmHeight);
  if (index == kButtonImages) buttonImage_ = info;
  if (index == kCheckImages) checkImage_ = info;
}

void CMessageBox::MakeButtons(UINT type) {
  const UINT low = type & 0xF;
  const TypeRow& row = kTypeRows[low <= 8 ? low : 0];
  int defaultPosition = 0;
  if (type & 0x100) defaultPosition = 1;
  else if (type & 0x200) defaultPosition = 2;
  // A default bit naming a position without a button leaves the focus on the first.
  currentButton_ = defaultPosition < row.count ? defaultPosition : 0;

  const int w = buttonImage_.bmWidth;
  const int h = buttonImage_.bmHeight;
  const int width = designSize_.cx;
  // A buttonTop of 0 asks for a row 20 units above the lower edge. The result is stored because
  // the check box and the message area end 20 above it: a height of 480 and an image of 50 give
  // 410.
  int top = buttonTop;
  if (buttonTop == 0) {
    top = designSize_.cy - 20 - h;
    buttonTop = top;
  }
  // One button is centred in the box; two or three are each centred in an equal share of the
  // width. With width 660 and images of 200, two start at 65 and 395, three at 10, 230 and 450.
  int lefts[3] = {(width - w) / 2, 0, 0};
  if (row.count == 2) {
    lefts[0] = (width / 2 - w) / 2;
    lefts[1] = lefts[0] + width / 2;
  } else if (row.count == 3) {
    lefts[0] = (width / 3 - w) / 2;
    lefts[1] = lefts[0] + width / 3;
    lefts[2] = lefts[0] + 2 * (width / 3);
  }
  for (int i = 0; i < row.count; ++i) {
    if (resources_ != nullptr) resources_->LoadStrById(row.buttons[i].captionId, buttonCaptions_[static_cast<size_t>(i)]);
    auto* info = new (std::nothrow) CMessageButtonInfo;
    auto* button = new (std::nothrow) CSlideButton;
    if (info == nullptr || button == nullptr) {
      delete info;
      delete button;
      continue;
    }
    info->width = w;
    info->height = h;
    info->resultId = row.buttons[i].result;
    info->rect = RECT{lefts[i], top, lefts[i] + w, top + h};
    // The state images belong to the box and are shared by its buttons, so a button must not free
    // them.
    button->ownsStateBitmaps = FALSE;
    button->textFormat |= DT_CENTER;
    button->blendMode = TRUE;
    info->control = button;
    buttons_[static_cast<size_t>(i)] = info;
  }
}

// The order of the steps matters: the button layout needs the size of the loaded images, the check
// box needs buttonTop from that layout, and the password field needs the final caption rectangle.
// checkResult is kept and written when the window is destroyed, so it must stay valid until then.
BOOL CMessageBox::Create(const WCHAR* text, const WCHAR* caption, DWORD style, UINT type, const RECT& rect,
                         CWnd* parent, UINT boxId, INT* checkResult, BOOL password) {
  if (caption == nullptr || caption[0] == 0) captionRect.top = captionRect.bottom = 0;
  text_ = CString(text != nullptr ? text : u"");
  boxId_ = boxId;

  // Background, buttons and arrows in one run: the first missing image ends the loading.
  bool loading = LoadImage(kBackground, 2253, false);
  constexpr struct {
    int index, id;
    bool alpha;
  } kButtonLoads[4] = {{0, 2254, true}, {1, 2256, false}, {2, 2257, true}, {3, 2255, false}};
  for (const auto& load : kButtonLoads) loading = loading && LoadImage(load.index, load.id, load.alpha);
  for (int i = 0; i < 4; ++i) loading = loading && LoadImage(kArrowImages + i, kArrowImageIds[i], false);
  if (loading) {
    const UINT icon = type & 0xF0;
    const int iconId = icon == 0x10 ? 2259 : icon == 0x20 ? 2260 : (icon == 0x30 || icon == 0x40) ? 2258 : 0;
    if (iconId != 0) LoadImage(kIcon, iconId, true);
  }

  MakeButtons(type);

  if (checkResult != nullptr) {
    if (resources_ != nullptr) resources_->LoadStrById(1038, checkCaption_);
    for (int i = 0; i < 8; ++i) {
      if (!LoadImage(kCheckImages + i, kCheckImageIds[i], false)) break;
    }
    checkResult_ = checkResult;
    checkBox_ = new (std::nothrow) CCheckBox(FALSE, FALSE);
    if (checkBox_ != nullptr) {
      checkBox_->ownsStateBitmaps = FALSE;
      checkRect_.left = 30;
      checkRect_.right = designSize_.cx - 20;
      checkRect_.bottom = buttonTop - 20;
      checkRect_.top = checkRect_.bottom - checkImage_.bmHeight;
      checkBox_->SetDesignSize(checkRect_.right - checkRect_.left, checkRect_.bottom - checkRect_.top);
      if (rightToLeft) {
        checkBox_->rightToLeft = TRUE;
        checkBox_->textFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
      }
    }
  }

  if (password) {
    passwordMode_ = true;
    editRect_ = RECT{60, captionRect.bottom + 90, designSize_.cx - 60, captionRect.bottom + 150};
    passwordEdit_ = new (std::nothrow) CEditControl;
    if (passwordEdit_ != nullptr && rightToLeft) {
      passwordEdit_->rightToLeft = TRUE;
      passwordEdit_->textFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    }
  }

  std::vector<std::u16string> lines = WrapText(std::u16string(text_.GetString()));
  lines_ = std::move(lines);
  lineCount_ = static_cast<int>(lines_.size());
  // The icon takes room from the message, leaving six lines instead of ten; twelve lines without
  // an icon therefore switch scrolling on.
  visibleLines_ = GetStateBitmap(kIcon) != nullptr ? 6 : 10;
  if (lineCount_ > visibleLines_) {
    scrollMode_ = true;
    canScrollDown_ = true;
    for (int i = 0; i < 4; ++i) arrowImages_[static_cast<size_t>(i)] = GetStateBitmap(kArrowImages + i);
    const SIZE arrow = SizeOf(arrowImages_[0]);
    upArrowRect_ = RECT{630 - arrow.cx, 65, 630, 65 + arrow.cy};
    downArrowRect_ = RECT{630 - arrow.cx, 430 - arrow.cy, 630, 430};
  }
  // WM_CREATE arrives within this call and builds the child windows from the fields set above, so
  // nothing they need may be prepared later.
  return WindowClass().CreateCounted(this, &countedWindow_, caption != nullptr ? caption : u"", style, rect, parent,
                                     boxId);
}

void CMessageBox::SetText(const CString& text) {
  text_ = text;
  lines_ = WrapText(std::u16string(text_.GetString()));
  lineCount_ = static_cast<int>(lines_.size());
  if (firstLine_ > 0 && firstLine_ + visibleLines_ > lineCount_) firstLine_ = std::max(0, lineCount_ - visibleLines_);
  canScrollUp_ = scrollMode_ && firstLine_ > 0;
  canScrollDown_ = scrollMode_ && firstLine_ + visibleLines_ < lineCount_;
}

BOOL CMessageBox::GetButtonRect(UINT resultId, RECT* rect) const {
  for (CMessageButtonInfo* button : buttons_) {
    if (button != nullptr && button->resultId == resultId) {
      *rect = button->rect;
      return TRUE;
    }
  }
  return FALSE;
}

// Changes the stored rectangle alone; an existing button window moves when OnSizeBox next runs.
BOOL CMessageBox::SetButtonRect(UINT resultId, const RECT& rect) {
  for (CMessageButtonInfo* button : buttons_) {
    if (button != nullptr && button->resultId == resultId) {
      button->rect = rect;
      return TRUE;
    }
  }
  return FALSE;
}

// From design units, in which layout and painting work, to client pixels, in which the child
// windows and the mouse work.
RECT CMessageBox::Scaled(const RECT& r) const {
  return RECT{static_cast<LONG>(static_cast<float>(r.left) * scaleX_), static_cast<LONG>(static_cast<float>(r.top) * scaleY_),
              static_cast<LONG>(static_cast<float>(r.right) * scaleX_),
              static_cast<LONG>(static_cast<float>(r.bottom) * scaleY_)};
}

RECT CMessageBox::ThumbRect() const {
  if (!scrollMode_ || lineCount_ <= 0) return RECT{};
  const int track = downArrowRect_.top - upArrowRect_.bottom;
  const int top = upArrowRect_.bottom + track * firstLine_ / lineCount_;
  return RECT{upArrowRect_.left, top, upArrowRect_.right, top + track * visibleLines_ / lineCount_};
}

int CMessageBox::OnCreateBox() {
  if (checkBox_ != nullptr) {
    for (int i = 0; i < 8; ++i) checkBox_->SetStateBitmap(kCheckImages + i, GetStateBitmap(kCheckImages + i));
    checkBox_->SetFont(font_);
    checkBox_->Create(checkCaption_.GetString(), kChildStyle, Scaled(checkRect_), this, kCheckBoxId);
  }
  if (passwordEdit_ != nullptr) {
    RECT client;
    GetClientRect(&client);
    // The scale is worked out here because the first WM_SIZE comes after WM_CREATE, and the field
    // is created at its scaled size.
    scaleX_ = static_cast<float>(client.right) / static_cast<float>(designSize_.cx);
    scaleY_ = static_cast<float>(client.bottom) / static_cast<float>(designSize_.cy);
    const RECT at = Scaled(editRect_);
    passwordEdit_->SetDesignSize(at.right - at.left, at.bottom - at.top);
    passwordEdit_->SetFont(font_);
    passwordEdit_->Create(kChildStyle | ES_PASSWORD, at, this, kPasswordId);
  }
  for (size_t i = 0; i < buttons_.size(); ++i) {
    CMessageButtonInfo* info = buttons_[i];
    if (info == nullptr) continue;
    for (int s = 0; s < 4; ++s) info->control->SetStateBitmap(s, GetStateBitmap(kButtonImages + s));
    info->control->SetDesignSize(info->width, info->height);
    info->control->SetFont(font_);
    // Created at the design rectangle; OnSizeBox scales it with the WM_SIZE that follows.
    info->control->Create(buttonCaptions_[i].GetString(), kChildStyle, info->rect, this, info->resultId);
  }
  if (passwordEdit_ != nullptr && passwordEdit_->m_hWnd != nullptr) {
    passwordEdit_->SetFocus();
  } else {
    FocusButton(currentButton_);
  }
  return 0;
}

void CMessageBox::ApplyOutline(int cx, int cy) {
  // The window takes the outline of its background image at the size it is drawn, sampled as the
  // stretched blit samples it: the colour-keyed corners outside the rounded edge then show what lies
  // under the box, not the box's own unpainted back buffer, at any scale.
  CBitmap* background = GetStateBitmap(kBackground);
  if (background == nullptr || m_hWnd == nullptr || cx <= 0 || cy <= 0) return;
  BITMAP info{};
  if (!background->GetBitmap(&info) || info.bmBitsPixel != 32 || info.bmWidth <= 0 || info.bmHeight == 0) return;
  const int sw = info.bmWidth, sh = std::abs(info.bmHeight);
  std::vector<DWORD> pixels(static_cast<size_t>(sw) * static_cast<size_t>(sh));
  if (::GetBitmapBits(static_cast<HBITMAP>(background->m_hObject), static_cast<LONG>(pixels.size() * 4), pixels.data()) <= 0)
    return;
  // A COLORREF holds red in its low byte while a 32-bit pixel holds blue there, so red and blue
  // change places: 0x0000FF becomes 0xFF0000.
  const DWORD key = (GetRValue(colorKey_) << 16) | (GetGValue(colorKey_) << 8) | GetBValue(colorKey_);
  // The source pixel whose extent holds the device pixel's centre, the lower one on a boundary.
  const auto nearest = [](int i, int source, int device) {
    // Rounds the centre's position up and subtracts 1, which sends a boundary to the lower pixel:
    // source 4, device 2 and i 0 give num 4 and den 4, so the centre is at 1.0 and the result is
    // 0. The wide type keeps the products from overflowing.
    const long long den = 2LL * device;
    const long long num = (2LL * i + 1) * source;
    return std::clamp(static_cast<int>((num + den - 1) / den - 1), 0, source - 1);
  };
  const auto keyed = [&](int x, int y) {
    const int sx = nearest(x, sw, cx);
    const int sy = nearest(y, sh, cy);
    return (pixels[static_cast<size_t>(sy) * static_cast<size_t>(sw) + static_cast<size_t>(sx)] & 0xFFFFFFu) == key;
  };
  HRGN outline = ::CreateRectRgn(0, 0, 0, 0);
  bool cut = false;
  int runTop = 0, runLeft = -1, runRight = -1;
  // Adds the finished run of rows as one rectangle. The starting values of -1 make the first call
  // add nothing, and so does a run that is keyed from edge to edge.
  const auto close = [&](int bottom) {
    if (runRight > runLeft && bottom > runTop) {
      HRGN band = ::CreateRectRgn(runLeft, runTop, runRight, bottom);
      ::CombineRgn(outline, outline, band, RGN_OR);
      ::DeleteObject(band);
    }
  };
  for (int y = 0; y < cy; ++y) {
    int left = 0, right = cx;
    while (left < cx && keyed(left, y)) ++left;
    while (right > left && keyed(right - 1, y)) --right;
    if (left != 0 || right != cx) cut = true;
    // Rows with the same span join the open run, so a straight-sided stretch costs one rectangle
    // instead of one for each row.
    if (left == runLeft && right == runRight) continue;
    close(y);
    runTop = y;
    runLeft = left;
    runRight = right;
  }
  close(cy);
  // With nothing cut off, the window goes back to its plain rectangular shape, which also clears a
  // region set for an earlier size.
  if (!cut) {
    ::DeleteObject(outline);
    ::SetWindowRgn(m_hWnd, nullptr, TRUE);
    return;
  }
  ::SetWindowRgn(m_hWnd, outline, TRUE);  // the window owns the region from here on
}

void CMessageBox::OnSizeBox() {
  RECT client{};
  if (m_hWnd != nullptr && ::GetClientRect(m_hWnd, &client)) ApplyOutline(client.right - client.left, client.bottom - client.top);
  for (CMessageButtonInfo* info : buttons_) {
    if (info != nullptr && info->control->m_hWnd != nullptr) info->control->MoveWindow(Scaled(info->rect), TRUE);
  }
  if (checkBox_ != nullptr && checkBox_->m_hWnd != nullptr) checkBox_->MoveWindow(Scaled(checkRect_), TRUE);
  if (passwordEdit_ != nullptr && passwordEdit_->m_hWnd != nullptr) passwordEdit_->MoveWindow(Scaled(editRect_), TRUE);
}

// The child pointers are nulled as they are freed, so later messages and the destructor find
// nothing to use twice. The check box is asked for its state before its window goes: checked
// stores 0, otherwise 1.
void CMessageBox::OnDestroyBox() {
  for (CMessageButtonInfo*& info : buttons_) {
    delete info;
    info = nullptr;
  }
  if (checkBox_ != nullptr) {
    if (checkResult_ != nullptr) {
      *checkResult_ = (checkBox_->m_hWnd != nullptr && checkBox_->SendMessage(BM_GETCHECK) == BST_CHECKED) ? 0 : 1;
    }
    if (checkBox_->m_hWnd != nullptr) checkBox_->DestroyWindow();
    delete checkBox_;
    checkBox_ = nullptr;
  }
  if (passwordEdit_ != nullptr) {
    if (passwordEdit_->m_hWnd != nullptr) passwordEdit_->DestroyWindow();
    delete passwordEdit_;
    passwordEdit_ = nullptr;
  }
  if (repeatTimer_ != 0) {
    KillTimer(repeatTimer_);
    repeatTimer_ = 0;
  }
}

// The child captures what the box has painted beneath it and is then repainted over that. Children
// outside the painted area are skipped; both rectangles are in design units.
void CMessageBox::HandChildBackground(CDC* dc, const RECT* rect, CCommonControl* child, const RECT& designRect) {
  if (child == nullptr || child->m_hWnd == nullptr || !Meets(designRect, *rect)) return;
  const POINT at{designRect.left, designRect.top};
  child->CaptureBackground(dc, &at);
  child->Invalidate(FALSE);
}

void CMessageBox::DrawLines(CDC* dc, const RECT& area) {
  if (visibleLines_ <= 0) return;
  const int lineHeight = (area.bottom - area.top) / visibleLines_;
  for (int i = 0; i < visibleLines_ && firstLine_ + i < lineCount_; ++i) {
    const std::u16string& line = lines_[static_cast<size_t>(firstLine_ + i)];
    RECT band{area.left, area.top + i * lineHeight, area.right, area.top + (i + 1) * lineHeight};
    ::DrawTextW(dc->GetSafeHdc(), line.c_str(), static_cast<int>(line.size()), &band, textFormat | DT_SINGLELINE);
  }
}

// Paints from back to front: background, caption, icon, scroll parts, message, and at last the
// copies for the child controls, which must include what was painted before.
void CMessageBox::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  const int width = designSize_.cx;
  if (CBitmap* background = GetStateBitmap(kBackground)) {
    const SIZE s = SizeOf(background);
    // The old bitmap is selected back after each use, since a bitmap cannot be deleted or used in
    // another device context while selected.
    CBitmap* old = bitmapDc->SelectObject(background);
    dc->TransparentBlt(0, 0, width, designSize_.cy, bitmapDc, 0, 0, s.cx, s.cy, colorKey_);
    bitmapDc->SelectObject(old);
  }
  dc->SetBkMode(TRANSPARENT);
  if (captionRect.bottom > captionRect.top && captionRect.right > captionRect.left) {
    CString caption;
    GetWindowText(caption);
    dc->SetTextColor(captionColor);
    RECT r = captionRect;
    UINT format = DT_SINGLELINE | DT_VCENTER;
    if (rightToLeft) {
      // Text is drawn with the mirrored layout switched off, so its rectangle is mirrored by hand:
      // in a width of 660, 40 to 630 becomes 30 to 620. The layout is restored afterwards for the
      // images.
      r = Mirrored(r, width);
      format |= DT_RIGHT;
      dc->SetLayout(0);
    }
    ::DrawTextW(dc->GetSafeHdc(), caption.GetString(), caption.GetLength(), &r, format);
    if (rightToLeft) dc->SetLayout(LAYOUT_RTL);
  }
  // Without a caption its rectangle has top and bottom 0, so the message starts at 20.
  int top = captionRect.bottom + 20;
  if (CBitmap* icon = GetStateBitmap(kIcon)) {
    const SIZE s = SizeOf(icon);
    CBitmap* old = bitmapDc->SelectObject(icon);
    dc->AlphaBlend((width - s.cx) / 2, top, s.cx, s.cy, bitmapDc, 0, 0, s.cx, s.cy,
                   BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    bitmapDc->SelectObject(old);
    top += s.cy;
  }
  RECT area{20, top, width - 20, buttonTop - 20};
  dc->SetTextColor(textColor);
  if (scrollMode_) {
    area.right -= 20;
    const auto arrow = [&](CBitmap* image, const RECT& r) {
      if (image == nullptr) return;
      const SIZE s = SizeOf(image);
      CBitmap* old = bitmapDc->SelectObject(image);
      dc->TransparentBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, bitmapDc, 0, 0, s.cx, s.cy, colorKey_);
      bitmapDc->SelectObject(old);
    };
    arrow(arrowImages_[canScrollUp_ ? 0 : 1], upArrowRect_);
    arrow(arrowImages_[canScrollDown_ ? 2 : 3], downArrowRect_);
    const RECT thumb = ThumbRect();
    dc->FillSolidRect(&thumb, thumbHot_ ? RGB(255, 204, 0) : RGB(167, 167, 167));
    CBrush frame(thumbHot_ ? RGB(246, 255, 0) : RGB(223, 223, 223));
    dc->FrameRect(&thumb, &frame);
  }
  if (rightToLeft) {
    area = Mirrored(area, width);
    dc->SetLayout(0);
  }
  if (scrollMode_) {
    DrawLines(dc, area);
  } else {
    ::DrawTextW(dc->GetSafeHdc(), text_.GetString(), text_.GetLength(), &area, textFormat | DT_WORDBREAK);
  }
  if (rightToLeft) dc->SetLayout(LAYOUT_RTL);

  HandChildBackground(dc, rect, checkBox_, checkRect_);
  HandChildBackground(dc, rect, passwordEdit_, editRect_);
  for (CMessageButtonInfo* info : buttons_) {
    if (info != nullptr) HandChildBackground(dc, rect, info->control, info->rect);
  }
}

void CMessageBox::AnswerParent(LPARAM result) {
  // Posted, not sent: the parent acts after the box has left its own handler, so it may then
  // destroy the box.
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_CONTROL_NOTIFY, boxId_ & 0xFFFF, result);
}

void CMessageBox::CopyPassword() {
  if (passwordEdit_ != nullptr && passwordEdit_->m_hWnd != nullptr) passwordEdit_->GetWindowText(inputText_);
}

BOOL CMessageBox::PreTranslateMessage(MSG* msg) {
  // Return in the field (or on the box) is OK with the typed text; on a button the button
  // answers for itself, so a focused Cancel cancels.
  const bool inField = passwordEdit_ != nullptr && passwordEdit_->m_hWnd != nullptr &&
                       (msg->hwnd == passwordEdit_->m_hWnd || ::IsChild(passwordEdit_->m_hWnd, msg->hwnd));
  if (passwordMode_ && msg->message == WM_KEYUP && msg->wParam == VK_RETURN && (msg->hwnd == m_hWnd || inField)) {
    CopyPassword();
    AnswerParent(IDOK);
  }
  return CCommonControl::PreTranslateMessage(msg);
}

int CMessageBox::PositionOf(HWND window) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i] != nullptr && buttons_[i]->control->m_hWnd == window) return static_cast<int>(i);
  }
  // Not -1, which in currentButton_ stands for the check box.
  return -2;
}

void CMessageBox::FocusButton(int position) {
  if (position < 0 || position >= kMaxButtons) return;
  CMessageButtonInfo* info = buttons_[static_cast<size_t>(position)];
  if (info != nullptr && info->control->m_hWnd != nullptr) info->control->SetFocus();
}

void CMessageBox::OnKey(UINT key) {
  const HWND focus = ::GetFocus();
  const bool checkFocused = checkBox_ != nullptr && checkBox_->m_hWnd != nullptr && focus == checkBox_->m_hWnd;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      if (checkFocused) return;
      const int step = key == VK_LEFT ? -1 : 1;
      for (int p = currentButton_ + step; p >= 0 && p < kMaxButtons; p += step) {
        if (buttons_[static_cast<size_t>(p)] != nullptr) {
          currentButton_ = p;
          FocusButton(p);
          return;
        }
      }
      return;
    }
    case VK_UP:
      if (checkBox_ != nullptr && checkBox_->m_hWnd != nullptr && !checkFocused) {
        checkBox_->SetFocus();
        // Records that the check box has the focus, so that WM_SETFOCUS gives it back there.
        currentButton_ = -1;
      }
      return;
    case VK_DOWN:
      if (checkBox_ != nullptr && (checkFocused || focus == m_hWnd || focus == nullptr)) {
        currentButton_ = 0;
        FocusButton(0);
      }
      return;
    default:
      Default();
      return;
  }
}

void CMessageBox::RepaintBand() {
  RECT client;
  GetClientRect(&client);
  const RECT up = Scaled(upArrowRect_);
  const RECT down = Scaled(downArrowRect_);
  // The band takes the whole client width from the top of the up arrow to the bottom of the down
  // arrow, so text and thumb are redrawn together; UpdateWindow paints at once instead of waiting
  // for the message queue to empty.
  const RECT band{client.left, up.top, client.right, down.bottom};
  InvalidateRect(&band, FALSE);
  UpdateWindow();
}

void CMessageBox::ScrollLineUp() {
  --firstLine_;
  if (firstLine_ <= 0) {
    firstLine_ = 0;
    canScrollUp_ = false;
  }
  canScrollDown_ = true;
  RepaintBand();
}

// Has no upper limit of its own: callers test canScrollDown_ first, which turns false on the last
// full page.
void CMessageBox::ScrollLineDown() {
  ++firstLine_;
  if (firstLine_ + visibleLines_ >= lineCount_) canScrollDown_ = false;
  canScrollUp_ = true;
  RepaintBand();
}

void CMessageBox::OnLeftDown(POINT p) {
  if (!scrollMode_) return;
  if (Inside(Scaled(upArrowRect_), p)) {
    if (canScrollUp_) ScrollLineUp();
    // The timer starts even at the end of the text, where nothing scrolled; OnRepeatTimer tests
    // the flags again on each tick.
    repeatUp_ = true;
    repeatTimer_ = SetTimer(kRepeatTimerId, kRepeatPeriod);
  } else if (Inside(Scaled(downArrowRect_), p)) {
    if (canScrollDown_) ScrollLineDown();
    repeatUp_ = false;
    repeatTimer_ = SetTimer(kRepeatTimerId, kRepeatPeriod);
  } else if (Inside(Scaled(ThumbRect()), p)) {
    draggingThumb_ = true;
  }
}

void CMessageBox::OnRepeatTimer() {
  // The cursor is read afresh, so scrolling pauses while it is off the arrow and goes on when it
  // returns.
  POINT p{};
  ::GetCursorPos(&p);
  ScreenToClient(&p);
  if (repeatUp_) {
    if (canScrollUp_ && Inside(Scaled(upArrowRect_), p)) ScrollLineUp();
  } else if (canScrollDown_ && Inside(Scaled(downArrowRect_), p)) {
    ScrollLineDown();
  }
}

void CMessageBox::OnMouseMoveBox(POINT p) {
  if (!scrollMode_) return;
  thumbHot_ = Inside(Scaled(ThumbRect()), p);
  if (draggingThumb_) {
    const int trackTop = Scaled(upArrowRect_).bottom;
    const int trackBottom = Scaled(downArrowRect_).top;
    if (p.y > trackBottom) {
      firstLine_ = lineCount_ - visibleLines_;
    } else if (p.y < trackTop) {
      firstLine_ = 0;
    } else if (trackBottom > trackTop) {
      // The pointer's share of the track picks the top line, capped at the last full page. For a
      // track from 100 to 400, 30 lines and 10 visible, y 250 gives 15, while y 390 gives 29 and
      // is capped to 20.
      firstLine_ = std::min((p.y - trackTop) * lineCount_ / (trackBottom - trackTop), lineCount_ - visibleLines_);
    }
    canScrollUp_ = firstLine_ > 0;
    canScrollDown_ = firstLine_ + visibleLines_ < lineCount_;
  }
  RepaintBand();
}

LRESULT CMessageBox::OnChildColor(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT brush = CCommonControl::WindowProc(message, wParam, lParam);
  const HDC dc = reinterpret_cast<HDC>(wParam);
  const HWND child = reinterpret_cast<HWND>(lParam);
  ::SetBkMode(dc, TRANSPARENT);
  const bool enabled = ::IsWindowEnabled(child) != FALSE;
  const bool focused = ::GetFocus() == child;
  COLORREF colour = buttonTextColors[0];
  if (!enabled) {
    colour = buttonTextColors[3];
  } else if (focused) {
    // Pressed means the child has the mouse captured, or Return or Space is down; 0x8000 is the
    // key-is-down bit.
    const bool held = ::GetCapture() == child || (::GetKeyState(VK_RETURN) & 0x8000) || (::GetKeyState(VK_SPACE) & 0x8000);
    colour = held ? buttonTextColors[1] : buttonTextColors[2];
  }
  if (::GetDlgCtrlID(child) == kPasswordId) colour = !enabled ? RGB(170, 170, 170) : focused ? 0xFFFFFF : 0x000000;
  ::SetTextColor(dc, colour);
  return brush;
}

LRESULT CMessageBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      if (CCommonControl::WindowProc(message, wParam, lParam) == -1) return -1;
      return OnCreateBox();
    }
    case WM_SIZE: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      OnSizeBox();
      return result;
    }
    case WM_DESTROY: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      OnDestroyBox();
      WindowClass().Destroyed(&countedWindow_);
      return result;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // Colour requests from the children are answered here; one about the box itself goes to the
      // base class.
      if (reinterpret_cast<HWND>(lParam) != m_hWnd && ::IsChild(m_hWnd, reinterpret_cast<HWND>(lParam))) {
        return OnChildColor(message, wParam, lParam);
      }
      break;
    case WM_COMMAND:
      if (lParam == 0 && wParam == IDOK) {  // OK sent by the program (a countdown ran out)
        if (passwordMode_) CopyPassword();
        AnswerParent(IDOK);
        return 0;
      }
      // A button's control id is its result, so the id is the answer. The check box is left out,
      // as toggling it must not answer.
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0 && ::IsChild(m_hWnd, reinterpret_cast<HWND>(lParam)) &&
          LOWORD(wParam) != kCheckBoxId) {
        if (passwordMode_ && LOWORD(wParam) == IDOK) CopyPassword();
        AnswerParent(LOWORD(wParam));
        return 0;
      }
      break;
    // Sent on mouse movement with the window under the cursor: hovering over a child gives it the
    // focus, and currentButton_ follows so the arrow keys carry on from there.
    case WM_SETCURSOR: {
      const HWND child = reinterpret_cast<HWND>(wParam);
      if (child != m_hWnd && ::IsChild(m_hWnd, child)) {
        ::SetFocus(child);
        if (checkBox_ != nullptr && child == checkBox_->m_hWnd) {
          currentButton_ = -1;
        } else if (const int position = PositionOf(child); position >= 0) {
          currentButton_ = position;
        }
      }
      break;
    }
    // The box passes the focus on to the password field, the check box if it had the focus last,
    // or the current button, in that order.
    case WM_SETFOCUS: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      if (passwordEdit_ != nullptr && passwordEdit_->m_hWnd != nullptr) {
        passwordEdit_->SetFocus();
      } else if (currentButton_ == -1 && checkBox_ != nullptr && checkBox_->m_hWnd != nullptr) {
        checkBox_->SetFocus();
      } else {
        FocusButton(currentButton_);
      }
      return result;
    }
    case WM_KEYDOWN:
      OnKey(static_cast<UINT>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      OnLeftDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    }
    case WM_LBUTTONUP:
      draggingThumb_ = false;
      if (repeatTimer_ != 0) {
        KillTimer(repeatTimer_);
        repeatTimer_ = 0;
      }
      break;
    case WM_MOUSEMOVE:
      OnMouseMoveBox(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    case WM_TIMER:
      if (repeatTimer_ != 0 && wParam == repeatTimer_) {
        OnRepeatTimer();
        return 0;
      }
      break;
    default:
      break;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
