// The dark three-column list the schedule, search-results and recorded-files pages show: made,
// placed on its page, destroyed, and its "n / count" position text, in one place.
#pragma once

#include <initializer_list>

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"

class CFadeList;
class CFont;
class CVylPage;

namespace tvpages {

struct PageListColumn {
  const char16_t* name;
  int width;
};

// The list with its font, size, columns and no header, its window not made yet.
CFadeList* NewPageList(CFont* font, const RECT& designRect, bool rightToLeft,
                       std::initializer_list<PageListColumn> columns);
// Its window on the page's main window at the design rectangle, in the pages' colours (dark
// background, black text, grey and near-white rows, the current row orange); false (the list
// deleted and null) when it cannot be made.
bool CreatePageList(CVylPage& page, CFadeList*& list, const RECT& designRect, int id);
// Window and list gone; null afterwards.
void DestroyPageList(CFadeList*& list);
// "selected / count", 0 for nothing selected.
CString PageListPosition(const CFadeList* list);

}  // namespace tvpages
