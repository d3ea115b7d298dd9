/*
 * Wraps one of three page bases in a template that adds a title, date and clock on activation, and
 * picks the base from the table row.
 */
#include "player/ui/pages/stub_page.h"

#include <cstring>
#include <new>

#include "player/ui/pages/menu_base.h"
#include "player/ui/pages/tabbed_page.h"
#include "player/ui/pages/vyl_page.h"

namespace {

template <class Base>
class CStubPage : public Base {
 public:
  template <class... Args>
  CStubPage(const char* className, Args&&... args) : Base(std::forward<Args>(args)...), className_(className) {}

  BOOL Activate() override {
    // The title and timers are set up only after the base has activated.
    if (!Base::Activate()) return FALSE;
    // Settings pages carry the settings icon, the others the TV one.
    this->SetTitleImage(std::strncmp(className_, "CSetting", 8) == 0 ? 2015 : 2010);
    this->ShowTitleImage(TRUE);
    CString title;
    for (const char* c = className_; *c != 0; ++c) title += static_cast<WCHAR>(*c);
    this->SetTitleText(title);
    this->ShowBkgTitle(TRUE, 0);
    this->ShowDate(TRUE);
    this->ShowTime(TRUE);
    this->EnableClockTimers(TRUE);
    return TRUE;
  }
  void Deactivate() override {
    // Timers stop before the base shuts down, so they do not outlive the active page.
    this->EnableClockTimers(FALSE);
    Base::Deactivate();
  }

 private:
  // Only the pointer is kept, so the name must outlive the page.
  const char* className_;
};

}  // namespace

// Returns null when allocation fails; a base value without its own case gets the plain page.
CVylPage* MakeStubPage(const PageTableRow& row, CPageLinker* linker) {
  switch (row.base) {
    case PageBase::kMenu:
      return new (std::nothrow) CStubPage<CMenuBase>(row.className, row.builtId, linker);
    case PageBase::kTabbed:
      return new (std::nothrow) CStubPage<CVylTabbedPage>(row.className, &row.builtId, linker);
    case PageBase::kPage:
      break;
  }
  return new (std::nothrow) CStubPage<CVylPage>(row.className, row.builtId, linker);
}
