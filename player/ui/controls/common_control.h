// The base of the owner-drawn controls: each draws in its own design units and the base maps
// them onto the client area, paints through a back buffer over a snapshot of the page (or a
// given background), asks the parent for colours before each paint, darkens itself while the
// parent runs a modal loop, and can show itself as a colour-keyed layered window.
#pragma once

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"

class CCommonControl : public CWnd {
  DECLARE_DYNAMIC(CCommonControl)

 public:
  explicit CCommonControl(UINT ctlColorMessage);
  ~CCommonControl() override;

  SIZE SetDesignSize(int cx, int cy);
  SIZE SetDesignSize(SIZE size) { return SetDesignSize(size.cx, size.cy); }
  SIZE GetDesignSize() const { return designSize_; }
  CBitmap* SetStateBitmap(int index, CBitmap* bitmap);
  CBitmap* GetStateBitmap(int index) const { return stateBitmaps_.at(static_cast<size_t>(index)); }
  HRESULT LoadStateBitmap(int index, const WCHAR* path);
  CFont* SetFont(CFont* font);
  CFont* GetFont() const { return font_; }
  void SetOwner(CWnd* owner) { owner_ = owner; }
  void SetBackground(CBitmap* bitmap, const RECT* offset);
  void CaptureBackground(CDC* source, const POINT* designPos, CDC* workDc = nullptr);
  void AddExcludeRect(const RECT& designRect) { excludeRects_.push_back(designRect); }
  BOOL IsLayered();
  void MoveCtrl(const RECT& rect);
  void RenderLayered();
  void DrawDimmed(const RECT* deviceRect, CDC* dc);
  void PrintClient(CDC* target);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  COLORREF GetColorKey() const { return colorKey_; }
  float GetScaleX() const { return scaleX_; }
  float GetScaleY() const { return scaleY_; }
  bool HasBackground() const { return background_ != nullptr; }
  // Whether a picture (the page's snapshot or a given background) is drawn under Draw's.
  bool HasBackgroundUnder() const { return hasExternalBackground_ || (useBackgroundSnapshot && background_ != nullptr); }
  // A 32-bit top-down section: the paint buffer is one, so a control that blends whole frames
  // can write its pixels directly.
  static bool CreatePixelBitmap(CBitmap* bitmap, CDC* dc, int width, int height);

  BOOL ownsStateBitmaps = TRUE;
  BOOL ownsFont = FALSE;
  UINT textFormat = 0x24;  // DT_VCENTER | DT_SINGLELINE
  BOOL rightToLeft = FALSE;
  bool useBackgroundSnapshot = true;
  bool dimInModalLoop = true;

 protected:
  virtual void OnFontChanged(CFont*) {}
  virtual void OnDesignSizeChanged() {}
  virtual void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) = 0;
  // True when Draw sets every pixel of the area without reading what lies under it: the paint
  // buffer is then not cleared first (a whole-frame animation saves a pass over the window).
  virtual bool DrawsEveryPixel() const { return false; }
  // While DrawsEveryPixel holds: sets every pixel of `area` (client pixels) in one pass on 32-bit
  // rows `stride` pixels apart, `client` being the client's (0, 0), or returns false having
  // written nothing. A paint gives it the window's own pixels where it can reach them.
  virtual bool DrawPixels(uint32_t* /*client*/, int /*stride*/, const RECT& /*area*/) { return false; }
  virtual void OnStateBitmapChanged(int, CBitmap*) {}

  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return FALSE; }
  void OnSize(UINT type, int cx, int cy);
  LRESULT OnMoveMessage(WPARAM, LPARAM);

  // Whether the design size is known, so the scale is finite and there is something to draw.
  bool HasDesignSize() const { return designSize_.cx > 0 && designSize_.cy > 0; }
  void SetWorldScale(CDC* dc) const;
  bool ParentInModalLoop() const;

  COLORREF colorKey_ = 0x00FF00FF;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  UINT ctlColorMessage_;
  RECT backgroundOffset_{};
  bool hasExternalBackground_ = false;
  CBitmap* background_ = nullptr;
  CFont* font_ = nullptr;
  std::vector<CBitmap*> stateBitmaps_;
  SIZE designSize_{0, 0};
  SIZE clientSize_{0, 0};
  std::vector<RECT> excludeRects_;
  bool isLayered_ = false;
  CWnd* owner_ = nullptr;

 private:
  void DropSnapshot();
  bool DrawOnWindow(CDC* paint, const RECT& area);

  DECLARE_MESSAGE_MAP()
};
