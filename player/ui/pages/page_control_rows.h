// How a page makes each kind of control it shows, one row per kind: the seven layout types, the
// page scroll bar and the tab bar of tabbed pages. A row whose control is not built yet makes
// nothing; the page then keeps the entry's place in its layout (its later controls keep their
// own layout indexes), so the rest of the page still lands where the layout says.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CCommonControl;
class CDC;
class CResHolder;
class CUiCtrlList;
class CVylPage;
class CWnd;

// What a layout-type row gets to make the control of one entry.
struct PageCtrlContext {
  CVylPage& page;
  const CUiCtrlList& layout;
  unsigned index;
  bool rightToLeft;  // the user-interface language is Arabic (1025)
};

// The outcome of one row for one entry.
enum class PageCtrlMade {
  kMade,           // the control exists (its window is created)
  kSkipped,        // the entry makes no control (record refused, window not created, no class yet)
  kOutOfMemory,    // the control object could not be allocated: the page stops creating
};

struct PageCtrlRow {
  int type;
  const char* className;  // what the row makes, for the tools and the tests
  // Null while the control family is not built.
  PageCtrlMade (*make)(const PageCtrlContext& context, CCommonControl** made);
};

// The rows of layout types 0 to 6, in type order.
const PageCtrlRow* PageCtrlRows();
inline constexpr int kPageCtrlRowCount = 7;

// The page scroll bar: made on the page's main window; null when the bar is not built.
struct PageScrollBarRow {
  CCommonControl* (*create)(CResHolder* holder, CWnd* parent, const RECT& deviceRect, UINT id, bool vertical);
  void (*setRange)(CCommonControl* bar, int minimum, int maximum, int lineStep);
};
const PageScrollBarRow& PageScrollBarMaker();

// The tab bar of tabbed pages.
struct PageTabBarRow {
  CWnd* (*create)(CResHolder* holder, CWnd* parent, const RECT& designRect, const RECT& deviceRect, UINT id);
  void (*insertTab)(CWnd* bar, int position, const CString& text);
  int (*getCurSel)(CWnd* bar);
  // Gives the bar the page behind it (only its first copy stays).
  void (*setBackground)(CWnd* bar, CDC* dc, const RECT& designRect);
};
const PageTabBarRow& PageTabBarMaker();
