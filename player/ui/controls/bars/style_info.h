// A style file in memory: one skinned frame window's minimum size, outline (a polygon of
// corner-anchored points), its controls (buttons, labels, combo boxes, list controls) with their
// anchored places and colours, and its images. Data only: the styled window creates, places and
// paints from it, and its owner may edit it first (control ids, tooltips, bitmaps).
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/object.h"
#include "platform/mfc/ui/gdi_object.h"

class CButtonEx;
class XmlDomNode;

// Corner codes of `relateCorner`, `sizeCorner` and region points; 0 is any other word.
enum StyleCorner : int { kCornerNone = 0, kUpperLeft = 1, kUpperRight = 2, kDownLeft = 3, kDownRight = 4 };
// The code of a corner word, matched exactly ("upper-left" ... "down-right"), else 0.
int StyleCornerOf(const CString& word);

class CPositionInfo : public CObject {
 public:
  RECT rect{};  // an image's place in client pixels, set by the styled window's image layout
  CString name;
  int controlId = -1;  // given by the owner; a control still at -1 is not made
  SHORT xPos = 0, yPos = 0, width = 0, height = 0;
  int relateCorner = kUpperLeft;
  int sizeCorner = kCornerNone;
};

class CButtonInfo : public CPositionInfo {
 public:
  ~CButtonInfo() override;
  CString toolTip;
  CString upBmpFile, downBmpFile, focusBmpFile, disableBmpFile;
  COLORREF upTextColor = 0, downTextColor = 0, focusTextColor = 0;
  COLORREF disableTextColor = RGB(132, 130, 132);
  // The button's window object, owned: its window is destroyed and the object deleted with the info.
  CButtonEx* button = nullptr;
};

class CLabelInfo : public CPositionInfo {
 public:
  COLORREF textColor = 0;
  COLORREF backgroundColor = static_cast<COLORREF>(-1);  // none
  CBrush backgroundBrush;
};

class CComboBoxInfo : public CPositionInfo {
 public:
  COLORREF textColor = 0;
  COLORREF backgroundColor = RGB(255, 255, 255);
};

class CListCtrlInfo : public CPositionInfo {
 public:
  COLORREF textColor = 0;
  COLORREF textBackgroundColor = RGB(255, 255, 255), selectedTextColor = RGB(255, 255, 255),
           selectedBackgroundColor = RGB(255, 255, 255), headerTextColor = RGB(255, 255, 255),
           headerBackgroundColor = RGB(255, 255, 255), programTextColor = RGB(255, 255, 255),
           programBackgroundColor = RGB(255, 255, 255), backgroundColor = RGB(255, 255, 255);
};

class CImageInfo : public CPositionInfo {
 public:
  CBitmap bitmap;  // attached by the styled window or its owner; an image without one is not shown
};

class CPointInfo : public CObject {
 public:
  SHORT xPos = 0, yPos = 0;
  BYTE corner = kUpperLeft;
};

// Kinds of ReadNodeValue.
enum StyleValueKind : int { kValueInt16 = 0, kValueByte = 1, kValueString = 2, kValueInt32 = 3 };

class CStyleInfo : public CObject {
 public:
  CStyleInfo();
  ~CStyleInfo() override;

  SHORT minHeight = -1;
  SHORT minWidth = -1;
  std::vector<std::unique_ptr<CButtonInfo>> buttons;
  std::vector<std::unique_ptr<CLabelInfo>> labels;
  std::vector<std::unique_ptr<CComboBoxInfo>> comboBoxes;
  std::vector<std::unique_ptr<CListCtrlInfo>> listCtrls;
  std::vector<std::unique_ptr<CImageInfo>> images;
  std::vector<std::unique_ptr<CPointInfo>> regionPoints;

  // The text of `element`'s first child `name`, converted by `kind`: S_OK read, S_FALSE no such
  // child (out unchanged), E_FAIL when it does not convert (out 0), 1 for an unknown kind.
  // `out` points to SHORT, BYTE, CString or INT by kind.
  static HRESULT ReadNodeValue(const XmlDomNode& element, const WCHAR* name, void* out, int kind);

  virtual void ReadButton(const XmlDomNode& control);
  void ReadLabel(const XmlDomNode& control);
  void ReadComboBox(const XmlDomNode& control);
  void ReadListCtrl(const XmlDomNode& control);
  void ReadImage(const XmlDomNode& image);
  // Name and place of an element; a negative result drops the element.
  HRESULT ReadPositionInfo(const XmlDomNode& element, CPositionInfo* info);
  void ReadStyleNode(const XmlDomNode& style);
  static COLORREF ReadColor(const XmlDomNode& color);
};

// Reads a style file into a new style the caller owns; null when the file does not load.
CStyleInfo* ReadXML(const WCHAR* path);
// ReadNodeValue as a free function, for other readers of such files.
HRESULT ReadXmlNodeValue(const XmlDomNode& element, const WCHAR* name, void* out, int kind);
