// The page scroll bar: up and down arrow images at its ends and, between them, a track with a
// thumb sized by the visible share of the page and two page areas. Arrow and page presses step
// the thumb (repeating while held); dragging the thumb reports WM_VSCROLL to the parent. The
// page sets the range and step through IVylScrollCtrl.
#pragma once

#include "player/ui/controls/common_control.h"

class CResHolder;

class IVylScrollCtrl {
 public:
  virtual ~IVylScrollCtrl() = default;
  virtual void SetScrollRange(const int* minimum, const int* total) = 0;
  virtual void GetScrollRange(int* minimum, int* total) = 0;
  virtual void SetSpareValue(const int* value) = 0;
  virtual int GetSpareValue() = 0;
  virtual void SetLineStep(const int* step) = 0;
  virtual int GetLineStep() = 0;
};

class CVylScrollCtrl : public CCommonControl, public IVylScrollCtrl {
  DECLARE_DYNAMIC(CVylScrollCtrl)

 public:
  // Bits and whole values of the highlight word.
  enum Highlight : WORD {
    kHoverUp = 1, kHoverDown = 2, kHoverPage = 3,
    kPageUpPressed = 4, kThumbLit = 8, kPageDownPressed = 16
  };

  explicit CVylScrollCtrl(CResHolder* holder);
  ~CVylScrollCtrl() override;

  void LoadImages();
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void SetScrollRange(const int* minimum, const int* total) override;
  void GetScrollRange(int* minimum, int* total) override;
  void SetSpareValue(const int* value) override { spareValue_ = *value; }
  int GetSpareValue() override { return spareValue_; }
  void SetLineStep(const int* step) override { lineStep_ = *step; }
  int GetLineStep() override { return lineStep_; }

  RECT UpArrowRect() const { return upRect_; }
  RECT DownArrowRect() const { return downRect_; }
  RECT TrackRect() const { return trackRect_; }
  RECT ThumbRect() const { return thumbRect_; }
  RECT PageUpRect() const { return pageUpRect_; }
  RECT PageDownRect() const { return pageDownRect_; }
  WORD HighlightWord() const { return highlight_; }
  bool Dragging() const { return dragging_ != 0; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  void LayOut();
  void PlacePageAreas();
  void MoveThumb(int delta);
  void Press(POINT design);
  POINT DesignPoint(LPARAM lParam) const;
  POINT CursorDesignPoint() const;
  void PostScroll(WORD code, LPARAM value);

  RECT upRect_{};
  RECT downRect_{};
  RECT travelRect_{};
  RECT trackRect_{};
  RECT thumbRect_{};
  RECT pageUpRect_{};
  RECT pageDownRect_{};
  int dragAnchor_ = 0;
  CResHolder* holder_;
  int dragging_ = 0;
  int rangeMinimum_ = 0;
  int rangeTotal_ = 0;
  int spareValue_ = 0;
  int lineStep_ = 0;
  WORD highlight_ = 0;
};
