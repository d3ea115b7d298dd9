// CSettingProgramGroupNamePage (page 85): the channel groups of one device and source type by
// name (group 0 is not listed); add, rename, move and delete, then save or leave unsaved.
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

class CFont;
class CLabel;
class CProgList;
class CProgramGroup;

inline constexpr int kGroupNameListId = 10001;

class CSettingProgramGroupNamePage : public CVylPage {
 public:
  CSettingProgramGroupNamePage(int pageId, CPageLinker* linker);
  ~CSettingProgramGroupNamePage() override;

  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void SetSourceType(int type) { sourceType_ = type; }
  int GetSourceType() const { return sourceType_; }
  void LoadGroupList();
  void SaveGroupFile();
  void RenameGroup(int row);
  void MoveGroupUp(int row);
  void MoveGroupDown(int row);
  void DeleteGroup(int row);

  CProgList* GetList() const { return list_; }
  const CProgramGroup* GetGroups() const { return groups_.get(); }

 private:
  void DropList();
  void UpdateLabel();
  bool FileName(CString* path) const;
  // Moves group `from` (a list index, 1 or more) to sit after group `after`.
  void MoveGroup(int from, int after);

  int sourceType_ = 0;
  std::unique_ptr<CFont> listFont_;
  std::unique_ptr<CProgramGroup> groups_;
  CProgList* list_ = nullptr;
  CLabel* label_ = nullptr;
  CString editedText_;
  int addPending_ = 0;
  int renamePending_ = 0;
  int renameIndex_ = -1;
  int groupCount_ = 0;
  RECT listRect_{433, 300, 1095, 675};
};
