/*
 * Lays out, paints and drives a scrollable tree in which the first two levels are drawn and
 * hit-tested. Node rectangles live in unscrolled content coordinates: inserting and toggling shift
 * them, Layout derives the content height and scroll thumb from them, and Draw and NodeAt apply
 * scrollPos_ on top. Pointer, key, timer and page messages change hot_, selected_ or scrollPos_
 * and then invalidate, so painting follows from that state. The two node pointers refer into the
 * tree owned by root_. Chosen nodes and keys the tree does not use are posted to the parent
 * window. Inserting leaves contentHeight_ alone, so a layout pass has to follow before scrolling
 * fits the new nodes.
 */
#include "player/ui/controls/tree/vyl_tree_ctrl.h"

#include <algorithm>

#include "platform/user/input.h"
#include "platform/user/tooltip.h"
#include "platform/user/window.h"

IMPLEMENT_DYNAMIC(CVylTreeCtrl, CCommonControl)

BEGIN_MESSAGE_MAP(CVylTreeCtrl, CCommonControl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_SETFOCUS()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSEWHEEL, OnMouseWheel)
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_MESSAGE(CVylTreeCtrl::kSelectById, OnSelectById)
  ON_MESSAGE(CVylTreeCtrl::kRecalcLayout, OnRecalcLayout)
END_MESSAGE_MAP()

namespace {

constexpr int kNodeWidth = 285;
// InsertItem assigns this as the right edge of a group, not as a distance from its left; the two
// agree for top-level nodes because they start at x = 0.
constexpr int kGroupWidth = 365;
constexpr int kIndent = 50;
// Space left of a group's background for its sign. Half of it, 15, is also the x offset of the
// connecting lines, which therefore run below the middle of the sign.
constexpr int kSignBox = 30;
constexpr int kTextInset = 30;
constexpr int kTextGap = 10;
constexpr COLORREF kGroupText = 0x282828;     // RGB(40,40,40)
constexpr COLORREF kHotText = 0xFF5A00;       // RGB(0,90,255)
constexpr COLORREF kSelectedText = 0x007DFF;  // RGB(255,125,0)
constexpr COLORREF kText = 0xFFFFFF;
constexpr COLORREF kTrack = 0x808080;
constexpr COLORREF kPagePressed = 0xAFAFAF;
constexpr COLORREF kThumbHot = 0xF36200;  // RGB(0,98,243)
constexpr COLORREF kThumb = 0xC8C8C8;

// Right and bottom edges are excluded, so a point on the border of two rows belongs to the lower
// one only. A rectangle without height holds no point, which keeps the children of a collapsed
// group from being hit.
bool Holds(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void Offset(RECT& r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

// A node and its children moved together.
void MoveNode(CVylTreeCtrlNode& node, int dy) {
  Offset(node.rect, 0, dy);
  for (auto& child : node.children) MoveNode(*child, dy);
}

}  // namespace

// root_ is the unseen parent of the top-level nodes and is never drawn itself. The bitmap table
// gets its full size with null entries, which ImageSize and DrawImage treat as an absent image.
CVylTreeCtrl::CVylTreeCtrl() : CCommonControl(WM_CTLCOLORSTATIC), root_(std::make_unique<CVylTreeCtrlNode>()), linePen_(PS_SOLID, 5, 0xFFFFFF) {
  stateBitmaps_.resize(kImageCount, nullptr);
}

CVylTreeCtrl::~CVylTreeCtrl() = default;

BOOL CVylTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, nullptr, u"", style | WS_CHILD, rect, parent, id);
}

int CVylTreeCtrl::OnCreate(LPCREATESTRUCTW cs) {
  if (CCommonControl::OnCreate(cs) == -1) return -1;
  // The window class has to be registered before a window of it can be created.
  RegisterTooltipClass();
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd,
                             nullptr, nullptr, nullptr);
  // A missing tooltip does not make creation fail; the later uses of tooltip_ test it for null.
  if (tooltip_ != nullptr) {
    WCHAR initial[] = u"TestTip";
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // With this flag uId is a window handle, so the whole control is one tool. OnMouseMove must
    // use the same hwnd and uId pair to replace the text. Mouse messages are not captured by
    // subclassing here, hence the relay in WindowProc.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    tool.lpszText = initial;
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(tooltip_, TTM_ACTIVATE, TRUE, 0);
  }
  return 0;
}

void CVylTreeCtrl::OnDestroy() {
  // The timers go while the window handle is still valid. Clearing tooltip_ afterwards also stops
  // WindowProc from relaying to a destroyed window.
  StopRepeat();
  if (tooltip_ != nullptr && ::IsWindow(tooltip_)) ::DestroyWindow(tooltip_);
  tooltip_ = nullptr;
  CCommonControl::OnDestroy();
}

// ---- building ----

CVylTreeCtrlNode* CVylTreeCtrl::InsertItem(const WCHAR* text, int icon, HTREEITEM parent, HTREEITEM after) {
  // An HTREEITEM here is simply a node address, so apart from null and TVI_ROOT the parent must be
  // a node of this tree.
  CVylTreeCtrlNode* node = parent == TVI_ROOT || parent == nullptr ? root_.get() : reinterpret_cast<CVylTreeCtrlNode*>(parent);
  return InsertItem(text, icon, node, after);
}

// Places the new node from its last sibling or, for a first child, from its parent, without laying
// out the whole tree again. The insert position is ignored.
CVylTreeCtrlNode* CVylTreeCtrl::InsertItem(const WCHAR* text, int icon, CVylTreeCtrlNode* parent, HTREEITEM) {
  if (parent == nullptr) parent = root_.get();
  auto node = std::make_unique<CVylTreeCtrlNode>();
  node->text = text != nullptr ? text : u"";
  node->iconIndex = icon;
  node->parent = parent;
  if (!parent->children.empty()) {
    const CVylTreeCtrlNode& last = *parent->children.back();
    node->rect = last.rect;
    // Leaves room for the sibling's own row and its direct children: with three children the new
    // node starts four rows lower.
    Offset(node->rect, 0, kRowHeight * static_cast<int>(last.children.size()) + kRowHeight);
  } else if (parent == root_.get()) {
    node->rect = RECT{0, 0, 1, kRowHeight};
  } else {
    node->rect = parent->rect;
    Offset(node->rect, kIndent, kRowHeight);
    // A node becomes as wide as a group when it gets its first child.
    parent->rect.right = kGroupWidth;
  }
  // Sets the width afresh because the copied rectangle may be a group's, with the wider right
  // edge, or the one-unit placeholder of the first top-level node. A top-level node ends at 285, a
  // child indented by 50 at 335.
  node->rect.right = node->rect.left + kNodeWidth;
  // Every position is appended: deeper orders are not laid out, and a node must not be lost.
  CVylTreeCtrlNode* made = node.get();
  // Only the owning pointer moves, also when the vector grows; the node keeps its address. The
  // returned pointer, hot_, selected_ and the parent links depend on that.
  parent->children.push_back(std::move(node));
  // A new row in a top-level group pushes the groups below it down by one row. Children added
  // deeper move nothing.
  if (parent->parent == root_.get()) MoveTopLevelAfter(parent, kRowHeight);
  return made;
}

// The flag is set after the move test, so the given node stays where it is and only later ones
// shift, each with its children. A node that is not top-level matches nothing and nothing moves.
void CVylTreeCtrl::MoveTopLevelAfter(const CVylTreeCtrlNode* node, int dy) {
  bool after = false;
  for (auto& top : root_->children) {
    if (after) MoveNode(*top, dy);
    if (top.get() == node) after = true;
  }
}

BOOL CVylTreeCtrl::SetItemData(CVylTreeCtrlNode* node, DWORD_PTR id) {
  if (node != nullptr) node->id = id;
  return 1;
}

// Returns the former flag, or 0 for a null node.
int CVylTreeCtrl::SetHasChildren(CVylTreeCtrlNode* node, int flag) {
  if (node == nullptr) return 0;
  return std::exchange(node->hasChildren, flag);
}

// Each call adds one slot to the icon table and then empties all slots, so the index has no
// lasting effect beyond the growth. Icons must therefore be assigned with SetItemIcon after the
// last call: three calls on an empty table give slots 0 to 2.
const std::vector<CBitmap*>* CVylTreeCtrl::SetIconList(const std::vector<CBitmap*>* list, int index) {
  const std::vector<CBitmap*>* previous = iconList_;
  iconList_ = list;
  const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), iconTable_.size());
  iconTable_.insert(iconTable_.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
  std::fill(iconTable_.begin(), iconTable_.end(), nullptr);
  return previous;
}

// Accepts only bitmaps that are in the current list; any other one clears the slot, and DrawNode
// then draws no icon for it. An index outside the table is ignored.
void CVylTreeCtrl::SetItemIcon(int index, CBitmap* bitmap) {
  if (index < 0 || static_cast<size_t>(index) >= iconTable_.size()) return;
  const bool listed = iconList_ != nullptr && std::find(iconList_->begin(), iconList_->end(), bitmap) != iconList_->end();
  iconTable_[static_cast<size_t>(index)] = listed ? bitmap : nullptr;
}

// Only TVE_TOGGLE changes the node; any other code just refreshes the layout. The result is 1 in
// each case.
BOOL CVylTreeCtrl::Expand(CVylTreeCtrlNode* node, UINT code) {
  if (node != nullptr && code == TVE_TOGGLE && !node->children.empty()) {
    const int rows = static_cast<int>(node->children.size());
    if (node->expanded) {
      // Collapsed children are flattened to zero height at the group's top and keep only their
      // left and right edges, so their vertical places are lost until the group opens again.
      for (auto& child : node->children) child->rect = RECT{child->rect.left, node->rect.top, child->rect.right, node->rect.top};
      if (node->parent == root_.get()) MoveTopLevelAfter(node, -kRowHeight * rows);
    } else {
      // Rebuilds the child rows from the group's position, which may have changed while it was
      // collapsed: child 0 lies one row below the group's top, child 1 two rows below. Widths are
      // kept.
      for (int k = 0; k < rows; ++k) {
        RECT& r = node->children[static_cast<size_t>(k)]->rect;
        const int width = r.right - r.left;
        r = RECT{node->rect.left + kIndent, node->rect.top + kRowHeight * (k + 1), node->rect.left + kIndent + width,
                 node->rect.top + kRowHeight * (k + 2)};
      }
      if (node->parent == root_.get()) MoveTopLevelAfter(node, kRowHeight * rows);
    }
    // Flipped last, because the branch above has to see the old state.
    node->expanded = !node->expanded;
  } else if (node != nullptr && code == TVE_TOGGLE) {
    node->expanded = !node->expanded;
  }
  if (m_hWnd != nullptr) {
    // SendMessage returns only after OnRecalcLayout has run, so the content height is current when
    // Expand returns; BringIntoView relies on this. Without a window no message can be delivered,
    // and Layout is called directly.
    SendMessage(kRecalcLayout);
    Invalidate(FALSE);
  } else {
    Layout();
  }
  return 1;
}

// Looks at direct children only; among equal texts the first inserted wins.
CVylTreeCtrlNode* CVylTreeCtrl::FindChild(CVylTreeCtrlNode* node, const WCHAR* text) const {
  if (node == nullptr || text == nullptr) return nullptr;
  for (auto& child : node->children) {
    if (child->text == CString(text)) return child.get();
  }
  return nullptr;
}

// Follows one text per level and does not go back to try a second node of the same text. An empty
// path yields root_, which is not a visible node.
CVylTreeCtrlNode* CVylTreeCtrl::FindPath(const std::vector<CString>& texts) const {
  CVylTreeCtrlNode* node = root_.get();
  for (const CString& text : texts) {
    node = FindChild(node, text.GetString());
    if (node == nullptr) return nullptr;
  }
  return node;
}

CVylTreeCtrlNode* CVylTreeCtrl::GetFirstChild(CVylTreeCtrlNode* node) const {
  if (node == nullptr || node->children.empty()) return nullptr;
  return node->children.front().get();
}

// ---- layout and scrolling ----

SIZE CVylTreeCtrl::ImageSize(int index) const {
  SIZE size{0, 0};
  // A negative index becomes a huge unsigned value and fails the same bounds test. The zero size
  // of a missing image leaves its arrow rectangle empty, so it cannot be clicked.
  if (static_cast<size_t>(index) >= stateBitmaps_.size() || stateBitmaps_[static_cast<size_t>(index)] == nullptr) return size;
  BITMAP info{};
  if (stateBitmaps_[static_cast<size_t>(index)]->GetBitmap(&info)) size = SIZE{info.bmWidth, info.bmHeight};
  return size;
}

void CVylTreeCtrl::Layout() {
  // The bottom of the lowest node: for the trees laid out here that is what the last expanded
  // group's rule gives, and it stays right for any other.
  int bottom = 0;
  for (auto& top : root_->children) {
    bottom = std::max<int>(bottom, top->rect.bottom);
    if (top->expanded) {
      for (auto& child : top->children) bottom = std::max<int>(bottom, child->rect.bottom);
    }
  }
  contentHeight_ = bottom;
  const int W = designSize_.cx;
  const int H = designSize_.cy;
  const SIZE arrow = ImageSize(kUpArrowOff);
  const int span = std::max(0, H - 2 * static_cast<int>(arrow.cy));
  // An empty or short content gets a thumb over the whole track (no division by it).
  const int thumbHeight = contentHeight_ > 0 ? std::max(15, static_cast<int>(static_cast<LONGLONG>(span) * span / contentHeight_)) : span;
  thumbSize_ = SIZE{arrow.cx, thumbHeight};
  thumbPos_ = POINT{W - arrow.cx, arrow.cy};
  // Not the painted track but the range of the thumb's top edge, hence the thumb height taken off.
  // In the example above it runs from 20 to 220, and a thumb at 220 ends at 420, right at the
  // lower arrow.
  track_ = RECT{W - arrow.cx, arrow.cy, W, H - arrow.cy - thumbHeight};
  // Collapsing a group may have shortened the content below the current position, so it is clamped
  // again and the thumb placed anew.
  ScrollTo(scrollPos_);
}

void CVylTreeCtrl::ScrollTo(int position) {
  // The lower bound of 0 keeps the limits in order when the content is shorter than the view;
  // std::clamp requires that.
  const int most = std::max(0, contentHeight_ - designSize_.cy);
  scrollPos_ = std::clamp(position, 0, most);
  UpdateThumb();
}

// Maps the scroll position linearly onto track_. With a track of 200 starting at 20 and a scroll
// range of 360, position 90 puts the thumb at 200 * 90 / 360 + 20 = 70. Content that fits the view
// leaves the thumb at the top, without a division by zero.
void CVylTreeCtrl::UpdateThumb() {
  const int range = contentHeight_ - designSize_.cy;
  const int trackHeight = track_.bottom - track_.top;
  thumbPos_.y = range > 0 ? static_cast<int>(static_cast<LONGLONG>(trackHeight) * scrollPos_ / range + track_.top) : track_.top;
}

RECT CVylTreeCtrl::GetThumbRect() const {
  const SIZE down = ImageSize(kDownArrowOff);
  RECT r{thumbPos_.x, thumbPos_.y, thumbPos_.x + thumbSize_.cx, thumbPos_.y + thumbSize_.cy};
  // In a very low control the minimum thumb could reach over the lower arrow, so it is cut off
  // there.
  r.bottom = std::min<LONG>(r.bottom, designSize_.cy - down.cy);
  return r;
}

// The arrow images depend on canScrollUp_ and canScrollDown_ and may differ in size, so callers
// that need current areas refresh both flags first. The page areas are what remains between arrows
// and thumb, and shrink to nothing when the thumb touches an arrow.
CVylTreeCtrl::ScrollParts CVylTreeCtrl::Parts() const {
  ScrollParts parts;
  const int W = designSize_.cx;
  const int H = designSize_.cy;
  const SIZE up = ImageSize(canScrollUp_ ? kUpArrow : kUpArrowOff);
  const SIZE down = ImageSize(canScrollDown_ ? kDownArrow : kDownArrowOff);
  parts.up = RECT{W - up.cx, 0, W, up.cy};
  parts.down = RECT{W - down.cx, H - down.cy, W, H};
  parts.thumb = GetThumbRect();
  parts.pageUp = RECT{parts.thumb.left, parts.up.bottom, parts.thumb.right, parts.thumb.top};
  parts.pageDown = RECT{parts.thumb.left, parts.thumb.bottom, parts.thumb.right, parts.down.top};
  return parts;
}

// Gives the index range of top-level nodes to draw and hit-test. An empty tree yields 0 and -1, so
// the callers' loops do not run.
void CVylTreeCtrl::ShownRange(int* first, int* last) const {
  const auto& tops = root_->children;
  const int count = static_cast<int>(tops.size());
  const int bottomEdge = scrollPos_ + designSize_.cy;
  *first = 0;
  *last = count - 1;
  for (int i = 0; i < count; ++i) {
    const RECT& r = tops[static_cast<size_t>(i)]->rect;
    const bool hasNext = i + 1 < count;
    // A group also counts while only its children cross the top edge, which shows in the next
    // group starting below it. With tops at 0 and 160 and a scroll position of 100, the first
    // index is 0. The last node is taken when nothing else fits.
    if ((r.top < scrollPos_ && scrollPos_ < r.bottom) || (hasNext && tops[static_cast<size_t>(i + 1)]->rect.top > scrollPos_) ||
        !hasNext) {
      *first = i;
      break;
    }
  }
  for (int i = 0; i < count; ++i) {
    const RECT& r = tops[static_cast<size_t>(i)]->rect;
    const bool hasNext = i + 1 < count;
    if ((r.top < bottomEdge && bottomEdge < r.bottom) || (hasNext && tops[static_cast<size_t>(i + 1)]->rect.bottom > bottomEdge) ||
        !hasNext) {
      *last = i;
      break;
    }
  }
}

// Expects content coordinates, that is, the view point plus scrollPos_. The indent left of a child
// belongs to no node and gives null.
CVylTreeCtrlNode* CVylTreeCtrl::NodeAt(POINT content) const {
  int first = 0, last = -1;
  ShownRange(&first, &last);
  for (int i = first; i <= last; ++i) {
    CVylTreeCtrlNode* top = root_->children[static_cast<size_t>(i)].get();
    if (Holds(top->rect, content)) return top;
    if (!top->expanded) continue;
    for (auto& child : top->children) {
      if (Holds(child->rect, content)) return child.get();
    }
  }
  return nullptr;
}

void CVylTreeCtrl::SetHot(CVylTreeCtrlNode* node) {
  // The former hot node is cleared separately because the loop reaches only two levels and key
  // moves can go deeper. The flag, which DrawNode reads, and hot_ thus stay in step; null clears
  // both.
  if (hot_ != nullptr) hot_->hot = 0;
  for (auto& top : root_->children) {
    top->hot = 0;
    for (auto& child : top->children) child->hot = 0;
  }
  hot_ = node;
  if (node != nullptr) node->hot = 1;
}

void CVylTreeCtrl::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
}

// Needs a non-null node. The id from SetItemData goes to the parent as a posted message, so it is
// handled only after the current input handler has returned.
void CVylTreeCtrl::Choose(CVylTreeCtrlNode* node) {
  selected_ = node;
  PostToParent(kNodeChosen, static_cast<WPARAM>(node->id), 0);
}

// After a key: a node in a collapsed group opens it; a node below the first screen brings the
// screen that shows it, the last one when it lies there; otherwise the top.
void CVylTreeCtrl::BringIntoView(CVylTreeCtrlNode* node) {
  if (node == nullptr) return;
  // Opening comes first because a collapsed child has no usable position, and the content height
  // changes as well.
  if (node->parent != nullptr && node->parent != root_.get() && !node->parent->expanded) Expand(node->parent, TVE_TOGGLE);
  const int H = designSize_.cy;
  if (node->rect.bottom > H) {
    // With a view of 400 and content of 1000, a node at 500 is scrolled to the top edge, while one
    // at 700 gets the last screen at 600.
    ScrollTo(node->rect.top >= contentHeight_ - H ? contentHeight_ - H : static_cast<int>(node->rect.top));
  } else {
    ScrollTo(0);
  }
}

void CVylTreeCtrl::ScrollHotIntoView() {
  if (hot_ == nullptr) return;
  const int H = designSize_.cy;
  // Moves in whole steps until the row's top is visible. An unchanged position means the end of
  // the range was reached, and the loop stops there.
  for (int guard = 0; guard < 10000 && hot_->rect.top < scrollPos_; ++guard) {
    const int before = scrollPos_;
    ScrollBy(-kStep);
    if (scrollPos_ == before) break;
  }
  for (int guard = 0; guard < 10000 && hot_->rect.bottom > scrollPos_ + H; ++guard) {
    const int before = scrollPos_;
    ScrollBy(kStep);
    if (scrollPos_ == before) break;
  }
}

// ---- drawing ----

void CVylTreeCtrl::DrawImage(CDC* dc, CDC* bitmapDc, int index, int x, int y, int w, int h) {
  CBitmap* bitmap = static_cast<size_t>(index) < stateBitmaps_.size() ? stateBitmaps_[static_cast<size_t>(index)] : nullptr;
  if (bitmap == nullptr) return;
  const SIZE size = ImageSize(index);
  // A bitmap can be selected into only one device context at a time, and bitmapDc serves all
  // images, so the previous one is put back after each use.
  CBitmap* old = bitmapDc->SelectObject(bitmap);
  dc->TransparentBlt(x, y, w, h, bitmapDc, 0, 0, size.cx, size.cy, colorKey_);
  bitmapDc->SelectObject(old);
}

void CVylTreeCtrl::DrawNode(CDC* dc, CDC* bitmapDc, const CVylTreeCtrlNode& node) {
  RECT r = node.rect;
  Offset(r, 0, -scrollPos_);
  const bool group = node.IsGroup();
  if (group) {
    if (!node.children.empty()) {
      const int sign = node.expanded ? kExpandedSign : kCollapsedSign;
      const SIZE s = ImageSize(sign);
      DrawImage(dc, bitmapDc, sign, r.left + (kSignBox - s.cx) / 2, r.top + (kRowHeight - s.cy) / 2, s.cx, s.cy);
    }
    // A group's background is drawn in its natural size beside the sign and always shown; an entry
    // gets the same image stretched over its row, only while hot or selected.
    const SIZE back = ImageSize(kRowBack);
    DrawImage(dc, bitmapDc, kRowBack, r.left + kSignBox, r.top, back.cx, back.cy);
  } else if (node.hot || &node == selected_) {
    DrawImage(dc, bitmapDc, kRowBack, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  // Icons belong to nodes without children, and only under an open parent.
  const bool parentExpanded = node.parent == nullptr || node.parent->expanded;
  if (iconList_ != nullptr && node.iconIndex >= 0 && node.children.empty() && parentExpanded &&
      static_cast<size_t>(node.iconIndex) < iconTable_.size() && iconTable_[static_cast<size_t>(node.iconIndex)] != nullptr) {
    CBitmap* icon = iconTable_[static_cast<size_t>(node.iconIndex)];
    BITMAP info{};
    icon->GetBitmap(&info);
    CBitmap* old = bitmapDc->SelectObject(icon);
    // AC_SRC_ALPHA expects icon bitmaps whose colours are already multiplied by their alpha.
    dc->AlphaBlend(r.left, r.top + (r.bottom - r.top - info.bmHeight) / 2, info.bmWidth, info.bmHeight, bitmapDc, 0, 0,
                   info.bmWidth, info.bmHeight, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    bitmapDc->SelectObject(old);
  }
  // The text starts 10 in, plus 30 for a sign and 30 for an icon: 40 for an entry with an icon, 70
  // for a group with one. The room is kept whenever an icon index is set, even if no icon gets
  // drawn.
  int shift = kTextGap;
  if (group) shift += kTextInset;
  if (node.iconIndex >= 0) shift += kTextInset;
  RECT text = r;
  if (rightToLeft) {
    text.left -= shift;
  } else {
    text.right -= kTextInset;
    text.left += shift;
  }
  // The first match decides: a group keeps its colour when hot, and an entry both hot and selected
  // shows the hot colour.
  const COLORREF color = group ? kGroupText : node.hot ? kHotText : &node == selected_ ? kSelectedText : kText;
  dc->SetTextColor(color);
  dc->DrawText(node.text, &text, textFormat);
}

void CVylTreeCtrl::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  const int W = designSize_.cx;
  const int H = designSize_.cy;
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc->GetTextColor();
  // The range is stored in members and used by both passes below, so nodes and lines cover the
  // same groups.
  ShownRange(&firstShown_, &lastShown_);
  for (int i = firstShown_; i <= lastShown_; ++i) {
    CVylTreeCtrlNode& top = *root_->children[static_cast<size_t>(i)];
    top.shown = 1;
    DrawNode(dc, bitmapDc, top);
    // A collapsed group's children have no height: nothing of them would show.
    if (!top.expanded) continue;
    for (auto& child : top.children) DrawNode(dc, bitmapDc, *child);
  }
  // Lines come in a second pass so that they lie over the row backgrounds. linePen_ is a member
  // and is deselected again afterwards.
  CPen* oldPen = dc->SelectObject(&linePen_);
  for (int i = firstShown_; i <= lastShown_; ++i) {
    const CVylTreeCtrlNode& top = *root_->children[static_cast<size_t>(i)];
    if (!top.expanded || top.children.empty()) continue;
    const int x = top.rect.left + kSignBox / 2;
    const RECT& lastChild = top.children.back()->rect;
    dc->MoveTo(x, top.rect.bottom - scrollPos_);
    // The vertical line ends at the middle of the last child, where its branch starts, and does
    // not stick out below.
    dc->LineTo(x, (lastChild.top + lastChild.bottom) / 2 - scrollPos_);
    for (auto& child : top.children) {
      const int middle = (child->rect.top + child->rect.bottom) / 2 - scrollPos_;
      dc->MoveTo(x, middle);
      dc->LineTo(child->rect.left, middle);
    }
  }
  dc->SelectObject(oldPen);

  if (HasScrollBar()) {
    // These flags must be set before Parts, which picks the arrow images by them.
    canScrollUp_ = scrollPos_ > 0;
    canScrollDown_ = scrollPos_ + H < contentHeight_;
    const ScrollParts parts = Parts();
    const SIZE up = ImageSize(canScrollUp_ ? kUpArrow : kUpArrowOff);
    const SIZE down = ImageSize(canScrollDown_ ? kDownArrow : kDownArrowOff);
    DrawImage(dc, bitmapDc, canScrollUp_ ? kUpArrow : kUpArrowOff, W - up.cx, 0, up.cx, up.cy);
    DrawImage(dc, bitmapDc, canScrollDown_ ? kDownArrow : kDownArrowOff, W - down.cx, H - down.cy, down.cx, down.cy);
    const RECT track{parts.thumb.left, parts.up.bottom, parts.thumb.right, parts.down.top};
    dc->FillSolidRect(&track, kTrack);
    // A page area that was pressed is not highlighted during a thumb drag.
    dc->FillSolidRect(&parts.pageUp, pageUpPressed_ && !dragging_ ? kPagePressed : kTrack);
    dc->FillSolidRect(&parts.pageDown, pageDownPressed_ && !dragging_ ? kPagePressed : kTrack);
    dc->FillSolidRect(&parts.thumb, thumbHot_ ? kThumbHot : kThumb);
    CBrush white(0xFFFFFF);
    dc->FrameRect(&parts.thumb, &white);
  }
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldMode);
}

// ---- pointer ----

POINT CVylTreeCtrl::DesignPoint(CPoint point) const {
  // Turns window pixels into the units of the node rectangles: at a scale of 1.5, pixel 300
  // becomes 200. Fractions are cut off, and the scales must not be zero.
  return POINT{static_cast<LONG>(static_cast<float>(point.x) / scaleX_), static_cast<LONG>(static_cast<float>(point.y) / scaleY_)};
}

// A timer message carries no pointer position, so the repeat asks for the current one.
POINT CVylTreeCtrl::PointerNow() const {
  POINT p{0, 0};
  ::GetCursorPos(&p);
  ::ScreenToClient(m_hWnd, &p);
  return DesignPoint(CPoint(p.x, p.y));
}

// Windows drops a leave request once it has been answered, so it is made again on later presses
// and moves.
void CVylTreeCtrl::RequestLeave() {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = m_hWnd;
  ::TrackMouseEvent(&track);
}

void CVylTreeCtrl::StopRepeat() {
  // Timers belong to the window, so they are touched only while one exists; the flags are reset in
  // either case.
  if (m_hWnd != nullptr) {
    KillTimer(kDelayTimer);
    KillTimer(kRepeatTimer);
  }
  delayRuns_ = false;
  repeatRuns_ = false;
}

void CVylTreeCtrl::OnLButtonDown(UINT, CPoint point) {
  const POINT p = DesignPoint(point);
  canScrollUp_ = scrollPos_ > 0;
  canScrollDown_ = scrollPos_ + designSize_.cy < contentHeight_;
  // The scroll bar is there, and answers, only while the content is taller than the tree.
  if (HasScrollBar()) {
    const ScrollParts parts = Parts();
    int scroll = 0;
    if (Holds(parts.thumb, p)) {
      // Capture keeps the moves coming while the pointer is dragged outside the window;
      // OnLButtonUp releases it.
      SetCapture();
      dragging_ = 1;
      dragPoint_ = p;
      return;
    }
    if (Holds(parts.up, p)) {
      if (canScrollUp_) scroll = -kStep;
    } else if (Holds(parts.down, p)) {
      if (canScrollDown_) scroll = kStep;
    } else if (Holds(parts.pageUp, p)) {
      if (canScrollUp_) {
        pageUpPressed_ = 1;
        scroll = -kPage;
      }
    } else if (Holds(parts.pageDown, p)) {
      if (canScrollDown_) {
        pageDownPressed_ = 1;
        scroll = kPage;
      }
    }
    // The whole strip from the thumb's left edge onward belongs to the scroll bar. A press on an
    // arrow that cannot scroll ends here too and does not reach a node beneath it.
    if (p.x >= parts.thumb.left) {
      if (scroll != 0) {
        ScrollBy(scroll);
        // The first scroll happens at once; holding the button starts the repeat only after this
        // delay.
        SetTimer(kDelayTimer, kDelayMs);
        delayRuns_ = true;
        if (pageUpPressed_ || pageDownPressed_) RequestLeave();
        Invalidate(FALSE);
      }
      return;
    }
  }
  // The press acts on the hot node, which earlier pointer moves or keys have set, and makes no hit
  // test of its own.
  if (hot_ == nullptr) return;
  if (hot_->IsGroup()) {
    Expand(hot_, TVE_TOGGLE);
  } else {
    Choose(hot_);
  }
  Invalidate(FALSE);
}

void CVylTreeCtrl::OnLButtonUp(UINT, CPoint) {
  ::ReleaseCapture();
  dragging_ = 0;
  StopRepeat();
  pageUpPressed_ = 0;
  pageDownPressed_ = 0;
  Invalidate(FALSE);
}

LRESULT CVylTreeCtrl::OnMouseLeave(WPARAM, LPARAM) {
  dragging_ = 0;
  StopRepeat();
  pageUpPressed_ = 0;
  pageDownPressed_ = 0;
  Invalidate(FALSE);
  return 0;
}

void CVylTreeCtrl::OnMouseMove(UINT flags, CPoint point) {
  const POINT p = DesignPoint(point);
  if (dragging_) {
    // Adds the distance since the last move and keeps the thumb on its track. The inner maximum
    // keeps the limits in order if the track has no height.
    const int top = std::clamp<int>(thumbPos_.y + (p.y - dragPoint_.y), track_.top, std::max(track_.top, track_.bottom));
    dragPoint_ = p;
    thumbPos_.y = top;
    const int trackHeight = track_.bottom - track_.top;
    const int range = contentHeight_ - designSize_.cy;
    // The inverse of UpdateThumb, stored without calling ScrollTo, because rounding back could
    // hold the thumb still. With a range of 360 and a track of 200, one unit down gives position
    // 1, and UpdateThumb would turn that into offset 0 again.
    scrollPos_ = trackHeight > 0 && range > 0 ? static_cast<int>(static_cast<LONGLONG>(range) * (top - track_.top) / trackHeight) : 0;
    Invalidate(FALSE);
    return;
  }
  const int wasThumbHot = thumbHot_;
  CVylTreeCtrlNode* wasHot = hot_;
  const ScrollParts parts = Parts();
  if (HasScrollBar() && Holds(parts.thumb, p)) {
    thumbHot_ = 1;
  } else {
    thumbHot_ = 0;
    CVylTreeCtrlNode* node = NodeAt(POINT{p.x, p.y + scrollPos_});
    if (node != hot_ || node == nullptr) SetHot(node);
    if (tooltip_ != nullptr && node != nullptr) {
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.hwnd = m_hWnd;
      tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
      tool.lpszText = const_cast<WCHAR*>(node->text.GetString());
      ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    if ((flags & MK_LBUTTON) && HasScrollBar()) {
      pageUpPressed_ = Holds(parts.pageUp, p) ? 1 : 0;
      pageDownPressed_ = Holds(parts.pageDown, p) ? 1 : 0;
      // A leave stops the timers, so coming back with the button held starts the repeat here,
      // without the delay. The two flags prevent a second start.
      if (!repeatRuns_ && !delayRuns_) {
        SetTimer(kRepeatTimer, kRepeatMs);
        repeatRuns_ = true;
      }
      RequestLeave();
    }
  }
  if (wasThumbHot != thumbHot_ || wasHot != hot_ || (flags & MK_LBUTTON)) Invalidate(FALSE);
}

LRESULT CVylTreeCtrl::OnMouseWheel(WPARAM wParam, LPARAM) {
  if (!HasScrollBar()) return 0;
  // The wheel distance is signed, hence the SHORT cast. A notch of +120 gives -1 and scrolls up;
  // -240 gives 2 and scrolls down, still by a single kStep.
  const int n = static_cast<SHORT>(HIWORD(wParam)) / -120;
  ScrollBy(n < 0 ? -kStep : kStep);
  Invalidate(FALSE);
  return 0;
}

// Works out the areas anew for each tick, since scrolling moves the thumb. Paging therefore ends
// when the thumb arrives under the pointer. The result tells whether a repaint is needed.
bool CVylTreeCtrl::RepeatAt(POINT p) {
  canScrollUp_ = scrollPos_ > 0;
  canScrollDown_ = scrollPos_ + designSize_.cy < contentHeight_;
  if (!HasScrollBar() || dragging_) return false;
  const ScrollParts parts = Parts();
  int scroll = 0;
  if (Holds(parts.up, p) && canScrollUp_) {
    scroll = -kStep;
  } else if (Holds(parts.down, p) && canScrollDown_) {
    scroll = kStep;
  } else if (Holds(parts.pageUp, p) && canScrollUp_) {
    scroll = -kPage;
  } else if (Holds(parts.pageDown, p) && canScrollDown_) {
    scroll = kPage;
  }
  if (scroll == 0) return false;
  ScrollBy(scroll);
  return true;
}

void CVylTreeCtrl::OnTimer(UINT_PTR id) {
  if (id == kDelayTimer) {
    // Windows timers recur, so the delay timer is ended by hand before the faster one takes over.
    KillTimer(kDelayTimer);
    delayRuns_ = false;
    SetTimer(kRepeatTimer, kRepeatMs);
    repeatRuns_ = true;
  } else if (id == kRepeatTimer) {
    if (RepeatAt(PointerNow())) Invalidate(FALSE);
  }
}

// ---- messages of the page ----

LRESULT CVylTreeCtrl::OnSelectById(WPARAM, LPARAM lParam) {
  // Returns 0 when the node is found, with separate non-zero results for an empty tree and an
  // unknown id. Only second-level nodes are searched, and the first with the id wins.
  if (root_->children.empty()) return 160;
  for (auto& top : root_->children) {
    for (auto& child : top->children) {
      if (child->id != static_cast<DWORD_PTR>(lParam)) continue;
      BringIntoView(child.get());
      SetHot(child.get());
      ScrollHotIntoView();
      child->shown = 1;
      // Set directly and not through Choose, so a selection requested by message does not send
      // kNodeChosen back.
      selected_ = child.get();
      Invalidate(FALSE);
      return 0;
    }
  }
  return 22;
}

LRESULT CVylTreeCtrl::OnRecalcLayout(WPARAM, LPARAM) {
  if (root_->children.empty()) return 160;
  Layout();
  return 0;
}

// ---- keys ----

LRESULT CVylTreeCtrl::OnKey(UINT message, UINT key, LPARAM lParam) {
  // With no node there is nothing to move over: the page keeps its keys.
  if (root_->children.empty()) {
    PostToParent(message, key, lParam);
    return 0;
  }
  const bool own = key == VK_RETURN || key == VK_SPACE || key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
  // A press makes the first group hot; its release (after a press that let the hot node go) is
  // not a second key.
  if (hot_ == nullptr && message == WM_KEYUP) {
    if (!own) PostToParent(message, key, lParam);
    return 0;
  }
  if (hot_ == nullptr) {
    // The first press only makes a node hot and has no other effect, whichever key it was.
    SetHot(root_->children.front().get());
    ScrollHotIntoView();
    Invalidate(FALSE);
    return 0;
  }
  if (!own) {
    PostToParent(message, key, lParam);
    return 0;
  }
  // Releases of the tree's own keys are dropped here, so each press acts once.
  if (message != WM_KEYDOWN) return 0;
  CVylTreeCtrlNode* node = hot_;
  CVylTreeCtrlNode* parent = node->parent;
  const bool topLevel = parent == root_.get();
  // The hot node is never root_: hit tests and key moves stop at top-level nodes, so the parent is
  // not null here.
  auto& siblings = parent->children;
  const auto at = std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
  const size_t index = static_cast<size_t>(at - siblings.begin());
  CVylTreeCtrlNode* moved = nullptr;
  switch (key) {
    case VK_RETURN:
      Choose(node);
      break;
    case VK_SPACE:
      PostToParent(WM_KEYDOWN, VK_SPACE, lParam);
      break;
    case VK_LEFT:
      // Left closes an open group first; otherwise it goes to the parent, or at the top level
      // passes the key on and lets the hot node go.
      if (node->IsGroup() && node->expanded && !node->children.empty()) {
        Expand(node, TVE_TOGGLE);
      } else if (topLevel) {
        PostToParent(WM_KEYDOWN, VK_LEFT, lParam);
        SetHot(nullptr);
      } else {
        SetHot(parent);
      }
      break;
    case VK_UP:
      if (index > 0) {
        // Goes to the lowest open row of the previous sibling: with group A open over a1 and a2,
        // Up from the next group B reaches a2, and Up from a1 reaches A.
        moved = siblings[index - 1].get();
        while (moved->expanded && !moved->children.empty()) moved = moved->children.back().get();
      } else if (topLevel) {
        PostToParent(WM_KEYDOWN, VK_UP, lParam);
      } else {
        moved = parent;
      }
      break;
    case VK_RIGHT:
      if (node->IsGroup()) {
        // Right takes two presses to enter a closed group: the first opens it, the second moves to
        // its first child.
        if (!node->expanded) {
          Expand(node, TVE_TOGGLE);
        } else if (!node->children.empty()) {
          SetHot(node->children.front().get());
        }
      }
      break;
    case VK_DOWN:
      if (node->expanded && !node->children.empty()) {
        moved = node->children.front().get();
      } else {
        // Climbs until some ancestor has a next sibling: from a2, the last child of A, it finds
        // none, goes up to A and takes B. On the last row nothing is found and the parent gets the
        // key.
        for (CVylTreeCtrlNode* n = node; n != nullptr && n != root_.get(); n = n->parent) {
          auto& list = n->parent->children;
          const auto here = std::find_if(list.begin(), list.end(), [n](const auto& c) { return c.get() == n; });
          if (here + 1 != list.end() && here != list.end()) {
            moved = (here + 1)->get();
            break;
          }
        }
        if (moved == nullptr) PostToParent(WM_KEYDOWN, VK_DOWN, lParam);
      }
      break;
    default:
      break;
  }
  if (moved != nullptr) {
    // The node is made hot first because the closing ScrollHotIntoView works on hot_, correcting
    // the coarse position chosen by BringIntoView.
    SetHot(moved);
    BringIntoView(moved);
  }
  ScrollHotIntoView();
  Invalidate(FALSE);
  return 0;
}

LRESULT CVylTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Keys bypass the base class and the message map entirely; OnKey decides what reaches the
  // parent.
  if (message == WM_KEYDOWN || message == WM_KEYUP) return OnKey(message, static_cast<UINT>(wParam), lParam);
  // The tooltip sees the pointer as the tree does (double clicks aside).
  if (tooltip_ != nullptr && message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP && message != WM_LBUTTONDBLCLK &&
      message != WM_RBUTTONDBLCLK) {
    MSG relayed{m_hWnd, message, wParam, lParam, 0, {}};
    ::SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
