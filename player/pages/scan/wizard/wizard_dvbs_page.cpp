/*
 * Gives the DVB-S wizard pages their title, clock and subtitle, and moves the focus on arrow keys.
 * A derived page names its first and last control and may take an arrow for itself through
 * OwnArrow before the shared map applies. The chrome goes on after the base page has activated and
 * off before it deactivates.
 */
#include "player/pages/scan/wizard/wizard_dvbs_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/input.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using namespace wizard_ids;

BOOL CWizardDvbsPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ChromeOnWith(title_, subtitle_);
  return TRUE;
}

void CWizardDvbsPage::Deactivate() {
  ChromeOffWith();
  CVylPage::Deactivate();
}

void CWizardDvbsPage::ChromeOnWith(int title, int subtitle) {
  EnableClockTimers(TRUE);
  ShowTitleImage(TRUE);
  ShowTime(TRUE);
  ShowDate(TRUE);
  SetTitleImage(2015);
  ShowBkgTitle(TRUE, title);
  ShowBkgSubtitle(TRUE, subtitle);
}

void CWizardDvbsPage::ChromeOffWith() {
  EnableClockTimers(FALSE);
  ShowTitleImage(FALSE);
  ShowTime(FALSE);
  ShowDate(FALSE);
  ShowBkgTitle(FALSE, title_);
  ShowBkgSubtitle(FALSE, subtitle_);
}

// The check keeps a page from being inserted twice in a row when the user goes Back and then
// chooses the same way again.
void CWizardDvbsPage::MakeNext(int pageId) {
  CPageLinker* linker = GetLinker();
  if (linker != nullptr && linker->GetNextWizardPageId() != pageId) linker->InsertWizardPage(pageId);
}

// Focus -1 is handled as the video window, which lies between the Finish buttons and Back: Down
// goes from kFinish2 to the video and then to kBack, Up the other way round. Without a shown video
// the two buttons meet directly.
void CWizardDvbsPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  const int focus = FocusId();
  if (focus == 0) return;
  if (OwnArrow(key, focus)) return;
  const bool video = IsVideoShown();
  auto toVideo = [this]() {
    if (GetFrame() != nullptr && GetFrame()->GetCurrentVideoWnd() != nullptr) GetFrame()->GetCurrentVideoWnd()->SetFocus();
  };
  const int first = FirstCtrl(), last = LastCtrl();
  if (key == VK_UP) {
    if (focus == first) {
      FocusOn(last);
    } else if (focus == kBack) {
      if (video) toVideo(); else FocusOn(kFinish2);
    } else if (focus == -1) {
      FocusOn(kFinish2);
    } else {
      CVylPage::OnKeyDown(key, repeat, flags);
    }
  } else if (key == VK_DOWN) {
    if (focus == last) {
      FocusOn(first);
    } else if (focus == kFinish2 || focus == kFinish) {
      if (video) toVideo(); else FocusOn(kBack);
    } else if (focus == -1) {
      FocusOn(kBack);
    } else {
      MoveFocus(FALSE);
    }
  } else {
    // Left and Right do the same thing: they swap between the button row or video and the page's
    // own controls, entering those at the first one.
    if (focus == -1 || focus == kBack || focus == kNext || focus == kFinish2 || focus == kFinish) {
      FocusOn(first);
    } else {
      FocusOn(kBack);
    }
  }
}
