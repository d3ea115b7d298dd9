// CSettingProgramGroupPage (page 83): the programs of one device and source type against its
// channel groups, a " V" where a program belongs to a group; cells toggle membership, a search
// finds programs by name, and the groups can be reset or rebuilt by provider or satellite.
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

class CBitmap;
class CCheckItemList;
class CFont;
class CProgramGroup;
namespace KORVAN::PROGRAM {
class ProgramInfos;
}

inline constexpr int kGroupMatrixId = 3344;

class CSettingProgramGroupPage : public CVylPage {
 public:
  CSettingProgramGroupPage(int pageId, CPageLinker* linker);
  ~CSettingProgramGroupPage() override;

  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;
  void OnCommand(UINT id) override;
  virtual void ToggleCell();

  void SetSourceType(int type) { sourceType_ = type; }
  int GetSourceType() const { return sourceType_; }
  // False when the user declined to go on without a channel list: the page then leaves (outside
  // its activation it returns to the previous page itself).
  BOOL LoadGroupFile();
  void SaveGroupFile();
  void ResetGroups();
  void GroupByProvider();
  void GroupBySatellite();
  void FindNext();

  CCheckItemList* GetMatrix() const { return matrix_; }
  const CProgramGroup* GetGroups() const { return groups_.get(); }
  int GetColumnCount() const { return columnCount_; }
  const RECT& GetFrameRect() const { return frameRect_; }
  const RECT& GetMatrixRect() const { return matrixRect_; }

 private:
  void DropMatrix();
  void BuildMatrix(bool newFile);
  bool FetchChannelList();
  int Ask(int textId, int captionId, UINT type);
  bool MatrixFocused() const;
  void FocusMatrix();
  // Replaces the group set by `groups` written and read back; false when that fails.
  bool StoreAndReload(std::unique_ptr<CProgramGroup> groups);

  int sourceType_ = 0;
  CString searchText_;
  int matchFound_ = 0;
  int fixedRows_ = 1;
  int firstGroupColumn_ = 2;
  int rowCount_ = 1;
  int columnCount_ = 6;
  std::unique_ptr<CFont> matrixFont_;
  CCheckItemList* matrix_ = nullptr;
  std::unique_ptr<CProgramGroup> groups_;
  KORVAN::PROGRAM::ProgramInfos* list_ = nullptr;
  int searchPending_ = 0;
  int nextSearchRow_ = 0;
  RECT matrixRect_{444, 313, 1236, 763};
  RECT frameRect_{432, 300, 1248, 807};
  std::unique_ptr<CBitmap> frameImage_;
  bool activating_ = false;
};
