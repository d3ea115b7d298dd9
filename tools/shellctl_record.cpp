// shellctl format NAME: page 42 of the running window, the format chosen there and confirmed, so
// the next "record" uses it as the player's next recording would.
#include "tools/shellctl_record.h"

#include <cstdio>

#include "platform/user/message.h"
#include "platform/win32/utf.h"
#include "player/pages/settings_av/register_settings_av_pages.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_i.h"
#include "player/shell/main_frame.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

void RegisterShellctlRecordPages(PageFactory& pages) { RegisterSettingsAvPages(pages); }

bool ChooseRecordFormat(CMainFrame& frame, const std::string& name) {
  using Choice = CSettingAtvCfgRecordPageI;
  CPageLinker* linker = frame.GetPageLinker();
  if (linker == nullptr || !linker->ActivatePage(42, nullptr)) {
    std::fprintf(stderr, "shellctl: the recording-format page did not open\n");
    return false;
  }
  auto* page = dynamic_cast<Choice*>(linker->GetActivePage());
  auto* combo = dynamic_cast<CBitmapComboBox*>(frame.GetDlgItem(Choice::kFormatCombo));
  if (page == nullptr || combo == nullptr) return false;
  const CString wanted(Utf8ToUtf16(name).c_str());
  int chosen = -1;
  std::string offered;
  for (size_t i = 0; i < page->FormatNames().size(); ++i) {
    offered += (i != 0 ? " " : "") + page->FormatNames()[i].ToUtf8();
    if (page->FormatNames()[i] == wanted) chosen = static_cast<int>(i);
  }
  std::printf("formats offered: %s\n", offered.c_str());
  if (chosen < 0) {
    std::fprintf(stderr, "shellctl: the card offers no format \"%s\"\n", name.c_str());
    linker->ActivatePreviousPage();
    return false;
  }
  // As the drop-down list tells the page, then OK.
  combo->SetCurSel(chosen);
  LRESULT handled = 0;
  page->OnMessage(WM_COMMAND, MAKEWPARAM(Choice::kFormatCombo, CBN_SELCHANGE), 0, &handled);
  page->OnCtrl(Choice::kOkButton);
  return true;
}
