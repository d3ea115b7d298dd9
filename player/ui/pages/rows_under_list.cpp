/*
 * Measures a list's bottom edge in design units and moves the given layout rows beneath it, so the
 * measured value can be passed straight on.
 */
#include "player/ui/pages/rows_under_list.h"

#include <algorithm>

#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/vyl_page.h"

namespace {
constexpr int kGap = 6;  // design units between the list and the row
}  // namespace

void KeepRowsUnderList(CVylPage& page, int listBottom, std::initializer_list<int> ids) {
  CUiCtrlList* layout = page.GetLayout();
  // Stops on the -1 that ListBottomOf returns for a missing list.
  if (layout == nullptr || listBottom < 0) return;
  const int pageHeight = CVylPage::AspectDesignHeight(page.GetFrame());
  for (int id : ids) {
    const int index = layout->FindById(id);
    if (index < 0) continue;
    const UiCtrlEntry* entry = layout->GetEntry(static_cast<unsigned>(index));
    // With page height 900 and row height 30, a list bottom of 700 gives 706, while 890 gives 870
    // instead of 896.
    const int top = std::min(listBottom + kGap, pageHeight - entry->height);
    layout->SetEntryTop(static_cast<unsigned>(index), top);
  }
  page.PlaceCtrls();
}

int ListBottomOf(const CVylPage& page, int listId) {
  CWnd* main = page.GetMainWnd();
  CWnd* list = main != nullptr ? main->GetDlgItem(listId) : nullptr;
  if (list == nullptr || list->m_hWnd == nullptr) return -1;
  RECT r{};
  list->GetWindowRect(&r);
  main->ScreenToClient(&r);
  page.UnscaleRect(&r);
  return r.bottom;
}
