// CPageLinker: owns every page, keeps the stack of pages the user went through, activates and
// deactivates them going forward, back, sideways and home, runs the wizard sequence beside the
// stack and keeps the page mementos.
#pragma once

#include <memory>
#include <vector>

#include "platform/win32/types.h"

class CObject;
class CVylPage;
class CZelkMemento;
class IPageFrame;
class PageFactory;
namespace KORVAN::LOG {
struct NamedLogger;
}

// One step of a wizard sequence.
struct WizardEntry {
  int pageId = 0;
  CVylPage* page = nullptr;  // owned; null until the step is first reached
  bool visited = false;
  ~WizardEntry();
};

using WizardGroups = std::vector<std::vector<int>>;

class CPageLinker {
 public:
  // The factory makes the pages by id; without one, the linker uses the process's table.
  explicit CPageLinker(IPageFrame* mainWnd, const PageFactory* factory = nullptr);
  virtual ~CPageLinker();
  CPageLinker(const CPageLinker&) = delete;
  CPageLinker& operator=(const CPageLinker&) = delete;

  virtual BOOL ActivatePage(int pageId, void* argument);
  virtual BOOL ActivatePageWithParam(const int& pageId, int param, void* argument);
  virtual BOOL ReplaceActivatedPage(int pageId);
  virtual BOOL ActivatePreviousPage();
  void ReturnToFirstPage();

  int GetActivePageId() const;
  CVylPage* GetActivePage() const;
  CVylPage* GetPreviousPage(BOOL twoBelow) const;
  int GetPreviousPageId() const;
  CVylPage* CreatePage(int pageId, void* argument);
  IPageFrame* GetMainWnd() const { return mainWnd_; }

  // Mementos.
  BOOL SaveMemento(const WCHAR* key, const WCHAR* type, CObject* memo);
  BOOL RestoreMemento(const WCHAR* key, WCHAR* type, CObject*& memo);

  // Wizard: building.
  BOOL SetWizardPages(const WizardGroups& groups);
  BOOL AppendWizardPages(const WizardGroups& groups);
  BOOL InsertWizardPage(int pageId);
  BOOL InsertWizardGroup(const std::vector<int>& pageIds);
  BOOL RemoveNextWizardPage();
  BOOL RemoveNextWizardGroup();
  BOOL RemoveWizardBlock(int firstPageId, int n);
  // Wizard: running.
  BOOL StartWizard();
  BOOL WizardNext(int param);
  BOOL WizardNextGroup(int param);
  BOOL WizardJumpToGroup(int firstPageId, int param);
  BOOL WizardPrevious();
  BOOL WizardPreviousWithParam(int param);
  BOOL WizardBackToGroup(int firstPageId);
  void EndWizard();
  // Wizard: queries.
  bool IsWizardActive() const { return wizardActive_; }
  bool IsWizardAtFirstPage() const;
  bool IsWizardAtLastPage() const;
  bool IsWizardInLastGroup() const;
  int GetNextWizardPageId() const;
  bool IsPageAhead(int pageId) const;
  bool WasGroupCompleted(int firstPageId) const;
  int GetWizardGroup() const { return wizardGroup_; }
  int GetWizardStep() const { return wizardPage_; }
  // The sequence as it stands: page ids per group (for the tools and the tests).
  WizardGroups GetWizardSequence() const;
  // Whether the step has a page made for it.
  bool WizardStepHasPage(int group, int step) const;

  // The stack, for the tools and the tests.
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CVylPage* GetPageAt(unsigned index) const;
  int GetActiveIndex() const { return activeIndex_; }
  int CountPagesWithId(int pageId) const;
  int FindPageIndex(int pageId, int n) const;

 private:
  int CountEntriesOf(const CVylPage* page) const;
  void PushPage(CVylPage* page);
  bool InsertPage(CVylPage* page, int index);
  bool RemovePageAt(unsigned index);
  void RemoveAllPages();
  void InvalidateMain();
  void PostWizardEnded();
  BOOL ActivateWith(int pageId, bool withParam, int param, void* argument);
  WizardEntry* CurrentEntry() const;
  // Makes the entry's page when it has none; false when it cannot be made.
  bool EnsureWizardPage(WizardEntry* entry);
  // Marks, hands over the parameter and activates; true when it activated.
  bool ReachWizardStep(WizardEntry* entry, int param);
  void ClearWizard();
  BOOL WizardPreviousImpl(bool withParam, int param);

  IPageFrame* mainWnd_;
  int activeIndex_ = -1;
  int maxPages_ = 12;
  std::vector<CVylPage*> pages_;
  std::vector<std::vector<std::unique_ptr<WizardEntry>>> wizardGroups_;
  int wizardGroup_ = 0;
  int wizardPage_ = 0;
  bool wizardActive_ = false;
  std::unique_ptr<CZelkMemento> mementos_;
  KORVAN::LOG::NamedLogger* logger_ = nullptr;
  const PageFactory* factory_;
};
