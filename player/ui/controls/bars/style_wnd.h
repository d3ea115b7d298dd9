// A frameless window drawn from a style: its outline cut from the style's polygon, its push
// buttons made and kept anchored to its corners as it is resized (or, scaled, shrunk with it
// below the style's minimum width), its images painted double-buffered; keys, commands and
// pointer moves go on to the owner. The title and function bars of the main window.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/cwnd.h"

class CStyleInfo;
class CPositionInfo;

class CStyleWnd : public CWnd {
 public:
  CStyleWnd(CWnd* owner, BOOL ownerSuppliesControls, int scaled);
  ~CStyleWnd() override;

  // Joined directly in front of the style file name and every BMP file the window loads itself.
  CString folder;

  // Refused (FALSE) once the window exists; otherwise takes the style and hands back the
  // previous one, which the caller then owns.
  BOOL SetStyleInfo(CStyleInfo* style, CStyleInfo** previous);
  int GetMinWidth() const;
  int GetMinHeight() const;
  const CStyleInfo* GetStyleInfo() const { return style_.get(); }
  HWND GetToolTipWindow() const { return toolTip_; }

  // With no class name the bars' own class is used (double clicks, arrow cursor, no background).
  BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Where the buttons' painting is left alone: the place by its corners, any corner other than
  // the right or bottom ones counting from the upper left; scaled with the window below its
  // minimum width when `scaledVariant`.
  RECT ExclusionRect(const CPositionInfo& info, const RECT& client, bool scaledVariant) const;
  // The scale of the scaled layout: client width / minWidth below the minimum width, else 1.
  float ScaleFactor(int clientWidth) const;
  // Places (client coordinates) cut out of the window: what lies under it shows there and takes
  // the clicks there. Kept over later resizes until set again.
  void SetClearRects(std::vector<RECT> rects);
  const std::vector<RECT>& GetClearRects() const { return clear_; }

 protected:
  virtual void CreateControls();
  virtual void LayoutImages(int cx, int cy);

  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnPaint();
  void OnSize(UINT type, int cx, int cy);

  // Paints the images into `memory` (the client's size plus one); `paint` is the paint rectangle.
  virtual void DrawImages(CDC* memory, CDC* images, const RECT& client, const RECT& paint);
  void ExcludeButtons(CDC* dc, const RECT& client, bool scaledVariant);
  // Whether a paint cuts the buttons out where the scaled layout places them (the title bar
  // keeps its buttons at their own places).
  virtual bool ScaledButtonExclusion() const { return true; }
  void PlaceChildren(int cx, int cy, bool buttonsToo);
  void SetOutline(const POINT* points, int count);

  CString fileName_;
  BOOL ownerSuppliesControls_;
  std::unique_ptr<CStyleInfo> style_;
  CWnd* owner_;
  int scaled_;
  HGDIOBJ hollowBrush_ = nullptr;
  HWND toolTip_ = nullptr;

 private:
  LRESULT OnCtlColor(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's region: the outline (or the whole client without one) less the clear places.
  void ApplyOutline();

  std::vector<POINT> outline_;
  std::vector<RECT> clear_;

  DECLARE_MESSAGE_MAP()
};
