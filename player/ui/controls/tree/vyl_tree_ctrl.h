// The skinned two-level tree of the channel-group view: groups that expand and collapse, their
// channels with optional icons, connecting lines, hot tracking, a tooltip with the node's text
// and a vertical scroll bar of its own. Choosing a channel posts 1624 with its id to the parent.
#pragma once

#include <memory>
#include <vector>

#include "player/ui/controls/common_control.h"

// One node: a group (top level) or a channel under it.
class CVylTreeCtrlNode {
 public:
  CVylTreeCtrlNode() = default;
  virtual ~CVylTreeCtrlNode() = default;
  CVylTreeCtrlNode(const CVylTreeCtrlNode&) = delete;
  CVylTreeCtrlNode& operator=(const CVylTreeCtrlNode&) = delete;

  bool IsGroup() const { return !children.empty() || hasChildren != 0; }

  CString text;
  int expanded = 1;
  DWORD_PTR id = 0;
  RECT rect{};  // content coordinates
  int hot = 0;
  int shown = 0;
  int iconIndex = -1;
  int hasChildren = 0;
  CVylTreeCtrlNode* parent = nullptr;
  std::vector<std::unique_ptr<CVylTreeCtrlNode>> children;
};

class CVylTreeCtrl : public CCommonControl {
  DECLARE_DYNAMIC(CVylTreeCtrl)

 public:
  static constexpr UINT kSelectById = 1593;  // lParam: the id; 0, 22 (no such node), 160 (empty)
  static constexpr UINT kRecalcLayout = 1594;
  static constexpr UINT kNodeChosen = 1624;  // posted to the parent, wParam: the node's id
  static constexpr UINT_PTR kDelayTimer = 4097;
  static constexpr UINT_PTR kRepeatTimer = 4098;
  static constexpr UINT kDelayMs = 600;
  static constexpr UINT kRepeatMs = 50;
  static constexpr int kRowHeight = 40;
  static constexpr int kStep = 40;
  static constexpr int kPage = 200;
  enum Image { kCollapsedSign = 0, kExpandedSign = 4, kRowBack = 8, kUpArrow = 9, kDownArrow = 10,
               kUpArrowOff = 11, kDownArrowOff = 12, kImageCount = 13 };

  CVylTreeCtrl();
  ~CVylTreeCtrl() override;

  // A child window of the framework's own class; the tooltip is made with it.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  CVylTreeCtrlNode* InsertItem(const WCHAR* text, int icon, CVylTreeCtrlNode* parent, HTREEITEM after = TVI_LAST);
  CVylTreeCtrlNode* InsertItem(const WCHAR* text, int icon = -1, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  BOOL SetItemData(CVylTreeCtrlNode* node, DWORD_PTR id);
  int SetHasChildren(CVylTreeCtrlNode* node, int flag);
  const std::vector<CBitmap*>* SetIconList(const std::vector<CBitmap*>* list, int index);
  void SetItemIcon(int index, CBitmap* bitmap);
  BOOL Expand(CVylTreeCtrlNode* node, UINT code);
  CVylTreeCtrlNode* FindChild(CVylTreeCtrlNode* node, const WCHAR* text) const;
  CVylTreeCtrlNode* FindPath(const std::vector<CString>& texts) const;
  CVylTreeCtrlNode* GetFirstChild(CVylTreeCtrlNode* node) const;
  CVylTreeCtrlNode* GetRoot() const { return root_.get(); }

  CVylTreeCtrlNode* GetHotNode() const { return hot_; }
  CVylTreeCtrlNode* GetSelectedNode() const { return selected_; }
  int GetScrollPos() const { return scrollPos_; }
  int GetContentHeight() const { return contentHeight_; }
  // Whether the content is taller than the control, so the scroll bar shows and works.
  bool HasScrollBar() const { return contentHeight_ > designSize_.cy; }
  RECT GetThumbRect() const;
  HWND GetToolTip() const { return tooltip_; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual LRESULT OnKey(UINT message, UINT key, LPARAM lParam);
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnSetFocus(CWnd*) {}
  void OnMouseMove(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  LRESULT OnSelectById(WPARAM wParam, LPARAM lParam);
  LRESULT OnRecalcLayout(WPARAM wParam, LPARAM lParam);

 private:
  struct ScrollParts {
    RECT up{}, down{}, thumb{}, pageUp{}, pageDown{};
  };
  SIZE ImageSize(int index) const;
  ScrollParts Parts() const;
  void Layout();
  void ScrollTo(int position);
  void ScrollBy(int delta) { ScrollTo(scrollPos_ + delta); }
  void UpdateThumb();
  void ShownRange(int* first, int* last) const;
  CVylTreeCtrlNode* NodeAt(POINT content) const;
  void SetHot(CVylTreeCtrlNode* node);
  void Choose(CVylTreeCtrlNode* node);
  void BringIntoView(CVylTreeCtrlNode* node);
  void ScrollHotIntoView();
  void MoveTopLevelAfter(const CVylTreeCtrlNode* node, int dy);
  void StopRepeat();
  POINT DesignPoint(CPoint point) const;
  POINT PointerNow() const;
  bool RepeatAt(POINT p);
  void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
  void RequestLeave();
  void DrawNode(CDC* dc, CDC* bitmapDc, const CVylTreeCtrlNode& node);
  void DrawImage(CDC* dc, CDC* bitmapDc, int index, int x, int y, int w, int h);

  const std::vector<CBitmap*>* iconList_ = nullptr;
  std::unique_ptr<CVylTreeCtrlNode> root_;
  CVylTreeCtrlNode* hot_ = nullptr;
  CVylTreeCtrlNode* selected_ = nullptr;
  HWND tooltip_ = nullptr;
  int pageUpPressed_ = 0;
  int pageDownPressed_ = 0;
  POINT thumbPos_{};
  SIZE thumbSize_{};
  RECT track_{};
  int firstShown_ = 0;
  int lastShown_ = -1;
  int scrollPos_ = 0;
  int canScrollUp_ = 0;
  int canScrollDown_ = 0;
  int dragging_ = 0;
  POINT dragPoint_{};
  int contentHeight_ = 0;
  int thumbHot_ = 0;
  bool delayRuns_ = false;
  bool repeatRuns_ = false;
  CPen linePen_;
  std::vector<CBitmap*> iconTable_;

  DECLARE_MESSAGE_MAP()
};
