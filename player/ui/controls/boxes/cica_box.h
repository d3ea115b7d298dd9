// The CAM menu box: the module's menu, list or enquiry of a CI slot, shown with a skinned list,
// an answer field and five buttons; the user's choice, back, answer or close goes to the module
// through the main window's CI operations, and every action is answered to the main window as
// WM_CI_BOX_COMMAND, on which it ends its modal loop.
#pragma once

#include <array>
#include <mutex>

#include "player/ui/controls/boxes/cam_mmi_records.h"
#include "player/ui/controls/common_control.h"

class CamBoxFrame;
class CEditControl;
class CFadeList;
class CMessageButtonInfo;

class CCICABox : public CCommonControl {
  DECLARE_DYNAMIC(CCICABox)

 public:
  static constexpr int kListId = 100;
  static constexpr int kAnswerId = 101;
  static constexpr UINT kClose = 102, kScrollUp = 103, kScrollDown = 104, kOk = 105, kBack = 106;
  static constexpr UINT kBoxId = 3031;

  // Without a device: the box calls no CI operation (answers are still posted); set `frame`
  // before Create.
  CCICABox();
  CCICABox(const INT* deviceIndex, const INT* slot, CamBoxFrame* frame);
  ~CCICABox() override;

  BOOL Create(const ZelkCaMmiRecord* record, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void RefreshFromZelkRecord();
  void RefreshFromSnakeRecord();
  // A record of the own interface arriving on the CI thread: kept under the lock and shown on
  // the box's thread.
  void PostZelkRecord(const ZelkCaMmiRecord& record);

  CamBoxFrame* frame = nullptr;
  COLORREF captionColor = 0xFFFFFF;
  COLORREF textColor = 0x1E1E1E;  // the bottom text, on the light band
  // The menu's title, subtitle and counter lie on the dark panel: light, as the caption.
  COLORREF panelTextColor = 0xF0F0F0;
  RECT captionRect{40, 9, 630, 64};

  // For tests and the sheet.
  const ZelkCaMmiRecord& MmiRecord() const { return mmiRecord_; }
  const CString& MenuTitle() const { return menuTitle_; }
  const CString& Subtitle() const { return subtitle_; }
  const CString& BottomText() const { return bottomText_; }
  const CString& CounterText() const { return counterText_; }
  CFadeList* List() const { return list_; }
  CEditControl* AnswerField() const { return answerEdit_; }
  CMessageButtonInfo* Button(int position) const { return buttons_[static_cast<size_t>(position)]; }
  INT DeviceIndex() const { return deviceIndex_; }
  INT Slot() const { return slot_; }
  const RECT& ListRect() const { return listRect_; }
  const RECT& CounterRect() const { return counterRect_; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;

 private:
  static constexpr UINT kRecordArrived = 0x8000 + 3031;

  bool LoadImages();
  void MakeButtons();
  int OnCreateBox();
  void OnDestroyBox();
  void OnSizeBox();
  void OnKey(UINT key);
  void Answer(LPARAM result);
  void SendChoice();
  void SendBack();
  void Close(LPARAM result);
  void SendAnswer();
  bool OwnInterface();
  bool CanCallModule() const { return frame != nullptr && deviceIndex_ >= 0; }
  void FillRows(const char (*texts)[256], int count);
  void UpdateCounter();
  void InvalidateCounter();
  void MoveRow(int row);
  void ToggleEnquiryFocus();
  void ShowEnquiry(bool show);
  RECT Scaled(const RECT& r) const;
  LRESULT OnChildColor(UINT message, WPARAM wParam, LPARAM lParam);
  void DrawMirroredText(CDC* dc, const CString& text, RECT r, UINT format);

  UINT boxId_ = 0;
  CFadeList* list_ = nullptr;
  CEditControl* answerEdit_ = nullptr;
  RECT listRect_{};
  RECT editRect_{};
  RECT counterRect_{};
  int currentButton_ = -1;
  ZelkCaMmiRecord mmiRecord_{};
  SnakeCaMmiRecord snakeRecord_{};
  CString title_;
  CString menuTitle_;
  CString subtitle_;
  CString counterText_;
  CString bottomText_;
  CString answerText_;
  CString okCaption_;
  CFont listFont_, titleFont_, textFont_, counterFont_, bottomFont_;
  std::array<CMessageButtonInfo*, 5> buttons_{};
  std::array<BITMAP, 5> buttonImages_{};
  BYTE answerLength_ = 0;
  BYTE expectedLength_ = 0;
  INT deviceIndex_ = -1;
  INT slot_ = -1;
  // Set once the shown content was answered: a second key or click on it sends nothing more.
  bool answered_ = false;
  bool countedWindow_ = false;

  std::mutex arrivingLock_;
  ZelkCaMmiRecord arriving_{};
  bool recordWaiting_ = false;
};
