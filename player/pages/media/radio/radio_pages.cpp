#include "player/pages/media/radio/radio_pages.h"

#include <new>

#include "player/pages/media/radio/radio_fm_rds_page.h"
#include "player/ui/pages/page_factory.h"

void RegisterRadioPages(PageFactory& factory) {
  factory.Register("CRadioFmRdsPage", [](const PageMakeArgs& args) -> CVylPage* {
    return new (std::nothrow) CRadioFmRdsPage(args.pageId, args.linker);
  });
}
