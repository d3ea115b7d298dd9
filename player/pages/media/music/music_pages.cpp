/*
 * Gives the page factory a maker function under each music page's class name.
 */
#include "player/pages/media/music/music_pages.h"

#include <new>

#include "player/pages/media/music/music_fs_path_page.h"
#include "player/pages/media/music/music_main_page.h"
#include "player/ui/pages/page_factory.h"

namespace {

template <class Page>
CVylPage* Make(const PageMakeArgs& args) {
  // When memory for the page runs out this returns null instead of throwing.
  return new (std::nothrow) Page(args.pageId, args.linker);
}

}  // namespace

void RegisterMusicPages(PageFactory& factory) {
  factory.Register("CMusicMainPage", Make<CMusicMainPage>);
  factory.Register("CMusicFsPathPage", Make<CMusicFsPathPage>);
}
