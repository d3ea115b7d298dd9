// What the satellite list (71) and satellite data (72) pages share: the user's satellite folder
// read as a list of satellites, and a fade list drawn in its frame with a row counter. A click on
// a row opens it only once the list's notice has returned (the open leaves the page and destroys
// the list that is still sending it).
#pragma once

#include <initializer_list>
#include <memory>

#include "player/pages/scan/dish/dish_page.h"

class CBitmap;
class CFadeList;
class CFont;
class CObList;
class CSatelliteInfo;

class CSatelliteFolderPage : public CDishPage {
 public:
  // The list's design rectangle runs from `top` to `bottom` until CalcLayout places it.
  CSatelliteFolderPage(int pageId, CPageLinker* linker, UINT openTimer, int top, int bottom);
  ~CSatelliteFolderPage() override;

  void OnDraw(CDC* dc, const RECT* rect) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR timerId) override;
  virtual void OpenSelected() = 0;

  void UpdateCounter();
  CFadeList* List() const { return list_; }

 protected:
  struct Column {
    const char16_t* name;
    int width;
  };
  // The list from `top` to `bottom` (right to left for language 1025) and its frame, `margin` below.
  void PlaceList(int top, int bottom, int margin);
  // The satellites of the user's folder; false without a store or folder.
  bool LoadSatellites();
  void FreeSatellites();
  CSatelliteInfo* SatelliteAt(int index) const;
  // The frame picture, the font and the list with these columns; false when the list is not made.
  bool CreateList(std::initializer_list<Column> columns);
  // Leaving the page: no open pending, the list, its pictures and the satellites gone.
  void CloseList();
  // A notice from the list: a click opens the row after it returns, a row change updates the
  // counter. False when the notice is not the list's; `code` is the notice's code.
  bool ListNotice(LPARAM lParam, UINT* code);

  CObList* satellites_ = nullptr;
  CFadeList* list_ = nullptr;
  RECT listRect_{};
  RECT frameRect_{};

 private:
  void DestroyList();

  const UINT openTimer_;
  std::unique_ptr<CBitmap> frame_;
  std::unique_ptr<CFont> font_;
};
