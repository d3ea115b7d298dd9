/*
 * Turns an XML style file into a CStyleInfo holding minimum sizes, region points, controls and
 * images. ReadXML loads the document, reads the Style node, then hands Control elements by type to
 * a matching reader and Image elements to another. The control readers share one pattern: create a
 * record, fill its position, drop it if that fails, read colours and file names, and append it to
 * its list. They rest on ReadNodeValue, where a missing element leaves the target untouched, so
 * defaults survive, while a malformed number writes zero and reports an error.
 */
#include "player/ui/controls/bars/style_info.h"

#include <string>

#include "platform/msxml/xmldom.h"
#include "player/ui/controls/basic/button_ex.h"

// The code is the word's place in the table plus one, so the order matters: "down-left" gives 3.
// The match is exact, case included.
int StyleCornerOf(const CString& word) {
  static constexpr const WCHAR* kWords[] = {u"upper-left", u"upper-right", u"down-left", u"down-right"};
  for (int i = 0; i < 4; ++i)
    if (word == kWords[i]) return i + 1;
  return kCornerNone;
}

CButtonInfo::~CButtonInfo() {
  if (button != nullptr) {
    // The window goes before the object that wraps it; the record owns the button.
    if (button->m_hWnd != nullptr && ::IsWindow(button->m_hWnd)) button->DestroyWindow();
    delete button;
  }
}

CStyleInfo::CStyleInfo() = default;
CStyleInfo::~CStyleInfo() = default;

// Reads the child element called name into out, whose real type must match kind, as nothing checks
// it. A missing child gives S_FALSE, a number that does not convert gives E_FAIL with out set to
// 0, and text always gives S_OK. Only E_FAIL is negative, so callers testing for < 0 accept
// missing elements.
HRESULT CStyleInfo::ReadNodeValue(const XmlDomNode& element, const WCHAR* name, void* out, int kind) {
  if (kind < kValueInt16 || kind > kValueInt32) return 1;
  const XmlDomNode child = element.selectSingleNode(name);
  if (!child) return S_FALSE;
  switch (kind) {
    case kValueInt16: {
      const auto value = child.nodeTypedValueAsInt16();
      *static_cast<SHORT*>(out) = value.value_or(0);
      return value ? S_OK : E_FAIL;
    }
    case kValueByte: {
      const auto value = child.nodeTypedValueAsByte();
      *static_cast<BYTE*>(out) = value.value_or(0);
      return value ? S_OK : E_FAIL;
    }
    case kValueString:
      *static_cast<CString*>(out) = CString(child.nodeTypedValue().c_str());
      return S_OK;
    default: {
      const auto value = child.nodeTypedValueAsInt32();
      *static_cast<INT*>(out) = value.value_or(0);
      return value ? S_OK : E_FAIL;
    }
  }
}

HRESULT ReadXmlNodeValue(const XmlDomNode& element, const WCHAR* name, void* out, int kind) {
  return CStyleInfo::ReadNodeValue(element, name, out, kind);
}

COLORREF CStyleInfo::ReadColor(const XmlDomNode& color) {
  // A missing channel counts as full, one that does not convert as none.
  BYTE channels[3] = {255, 255, 255};
  static constexpr const WCHAR* kNames[3] = {u"Red", u"Green", u"Blue"};
  // With Red 10, no Green and Blue as "x", the result is RGB(10, 255, 0).
  for (int i = 0; i < 3; ++i) ReadNodeValue(color, kNames[i], &channels[i], kValueByte);
  return RGB(channels[0], channels[1], channels[2]);
}

// Fills what the element supplies and leaves absent fields alone. The result is negative only when
// a number does not convert; without a PositionInfo element it is S_FALSE, and the control is kept
// with its initial position.
HRESULT CStyleInfo::ReadPositionInfo(const XmlDomNode& element, CPositionInfo* info) {
  CString text;
  if (ReadNodeValue(element, u"Name", &text, kValueString) == S_OK) info->name = text;
  const XmlDomNode position = element.selectSingleNode(u"PositionInfo");
  if (!position) return S_FALSE;
  if (const auto sizeCorner = position.getAttribute(u"SizeCorner")) {
    const int code = StyleCornerOf(CString(sizeCorner->c_str()));
    // An unknown word keeps the earlier corner here, whereas an unknown RelateCorner below stores
    // kCornerNone.
    if (code != kCornerNone) info->sizeCorner = code;
  }
  HRESULT result = ReadNodeValue(position, u"RelateCorner", &text, kValueString);
  if (result == S_OK) info->relateCorner = StyleCornerOf(text);
  SHORT* fields[4] = {&info->xPos, &info->yPos, &info->width, &info->height};
  static constexpr const WCHAR* kNames[4] = {u"XPos", u"YPos", u"Width", u"Height"};
  // Stops at the first bad number, so later fields stay unread; an absent one is not negative and
  // reading goes on.
  for (int i = 0; i < 4 && result >= 0; ++i) result = ReadNodeValue(position, kNames[i], fields[i], kValueInt16);
  return result;
}

namespace {

// Reads the colour elements named into the fields given; absent ones keep their value.
void ReadColors(const XmlDomNode& element, std::initializer_list<std::pair<const WCHAR*, COLORREF*>> colors) {
  for (const auto& [name, field] : colors) {
    const XmlDomNode color = element.selectSingleNode(name);
    if (color) *field = CStyleInfo::ReadColor(color);
  }
}

}  // namespace

void CStyleInfo::ReadButton(const XmlDomNode& control) {
  auto info = std::make_unique<CButtonInfo>();
  // The record is still owned by info, so returning early frees it and a button with a bad
  // coordinate is left out of the list.
  if (ReadPositionInfo(control, info.get()) < 0) return;
  ReadColors(control, {{u"UpTextColor", &info->upTextColor},
                       {u"DownTextColor", &info->downTextColor},
                       {u"FocusTextColor", &info->focusTextColor},
                       {u"DisableTextColor", &info->disableTextColor}});
  ReadNodeValue(control, u"UpBMPFile", &info->upBmpFile, kValueString);
  ReadNodeValue(control, u"DownBMPFile", &info->downBmpFile, kValueString);
  ReadNodeValue(control, u"FocusBMPFile", &info->focusBmpFile, kValueString);
  ReadNodeValue(control, u"DisableBMPFile", &info->disableBmpFile, kValueString);
  buttons.push_back(std::move(info));
}

void CStyleInfo::ReadLabel(const XmlDomNode& control) {
  auto info = std::make_unique<CLabelInfo>();
  if (ReadPositionInfo(control, info.get()) < 0) return;
  ReadColors(control, {{u"TextColor", &info->textColor}, {u"BackgroundColor", &info->backgroundColor}});
  labels.push_back(std::move(info));
}

void CStyleInfo::ReadComboBox(const XmlDomNode& control) {
  auto info = std::make_unique<CComboBoxInfo>();
  if (ReadPositionInfo(control, info.get()) < 0) return;
  ReadColors(control, {{u"TextColor", &info->textColor}, {u"BackgroundColor", &info->backgroundColor}});
  comboBoxes.push_back(std::move(info));
}

void CStyleInfo::ReadListCtrl(const XmlDomNode& control) {
  auto info = std::make_unique<CListCtrlInfo>();
  if (ReadPositionInfo(control, info.get()) < 0) return;
  ReadColors(control, {{u"TextColor", &info->textColor},
                       {u"BackgroundColor", &info->backgroundColor},
                       {u"TextBackgroundColor", &info->textBackgroundColor},
                       {u"SelectedTextColor", &info->selectedTextColor},
                       {u"SelectedBackgroundColor", &info->selectedBackgroundColor},
                       {u"HeaderTextColor", &info->headerTextColor},
                       {u"HeaderBackgroundColor", &info->headerBackgroundColor},
                       {u"ProgramTextColor", &info->programTextColor},
                       {u"ProgramBackgroundColor", &info->programBackgroundColor}});
  listCtrls.push_back(std::move(info));
}

void CStyleInfo::ReadImage(const XmlDomNode& image) {
  auto info = std::make_unique<CImageInfo>();
  if (ReadPositionInfo(image, info.get()) < 0) return;
  images.push_back(std::move(info));
}

namespace {

// The leading decimal digits of an attribute (after blanks and a sign), 0 without any.
SHORT LeadingNumber(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Ends the loop long before int64_t could overflow. The casts below keep the low 16 bits:
    // "70000" gives 4464 and "-5px" gives -5.
    if (value > 0xFFFFFFFFLL) break;
  }
  return static_cast<SHORT>(static_cast<int32_t>(negative ? -value : value));
}

}  // namespace

void CStyleInfo::ReadStyleNode(const XmlDomNode& style) {
  if (const auto width = style.getAttribute(u"MinWidth")) minWidth = LeadingNumber(*width);
  if (const auto height = style.getAttribute(u"MinHeight")) minHeight = LeadingNumber(*height);
  const XmlDomNode region = style.selectSingleNode(u"Region");
  if (!region) return;
  for (const XmlDomNode& node : region.selectNodes(u"Point")) {
    auto point = std::make_unique<CPointInfo>();
    if (const auto corner = node.getAttribute(u"RelateCorner")) {
      point->corner = static_cast<BYTE>(StyleCornerOf(CString(corner->c_str())));
    }
    // Results are ignored: a coordinate that does not convert becomes 0 and the point is still
    // added, so the list keeps its number and order of points.
    ReadNodeValue(node, u"XPos", &point->xPos, kValueInt16);
    ReadNodeValue(node, u"YPos", &point->yPos, kValueInt16);
    regionPoints.push_back(std::move(point));
  }
}

// Returns null when the path is null or the document does not load; otherwise the caller owns the
// result and must delete it. A document without a Style root still yields a style with its initial
// values.
CStyleInfo* ReadXML(const WCHAR* path) {
  auto style = std::make_unique<CStyleInfo>();
  XmlDomDocument document;
  if (path == nullptr || !document.load(path)) return nullptr;
  if (const XmlDomNode root = document.selectSingleNode(u"Style")) style->ReadStyleNode(root);
  for (const XmlDomNode& control : document.selectNodes(u"Style/Controls/Control")) {
    const auto type = control.getAttribute(u"type");
    // Controls without a type, like those of an unlisted type, are skipped without failing the
    // load.
    if (!type) continue;
    if (*type == u"Button") {
      style->ReadButton(control);
    } else if (*type == u"Label") {
      style->ReadLabel(control);
    } else if (*type == u"ComboBox") {
      style->ReadComboBox(control);
    } else if (*type == u"ListCtrl") {
      style->ReadListCtrl(control);
    }
  }
  for (const XmlDomNode& image : document.selectNodes(u"Style/Images/Image")) style->ReadImage(image);
  return style.release();
}
