// What the main window gives its bars: the skin's images by id, each button's tooltip text and
// which of its children show through them.
#include <cstdlib>
#include <string>

#include "platform/win32/utf.h"
#include "player/shell/main_frame.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"

namespace {

struct ButtonText {
  int button;
  int text;
};
constexpr ButtonText kButtonTexts[] = {
    {3000, 341}, {3001, 343}, {3002, 339}, {3003, 340}, {3004, 342}, {3005, 338}, {3006, 241},
    {3007, 346}, {3008, 345}, {3009, 141}, {3010, 344}, {3011, 150}, {3012, 353}, {3013, 352},
    {3014, 355}, {3015, 348}, {3016, 347}, {3017, 146}, {3018, 110}, {3019, 350}, {3020, 351},
    {3021, 349}, {3025, 354}, {3026, 356}, {3027, 359}, {3028, 358}, {3029, 357}};

}  // namespace

HBITMAP CMainFrame::LoadBarImage(const CString& imageId) {
  if (resHolder_ == nullptr) return nullptr;
  // A text that is no number names no image.
  const std::string text = Utf16ToUtf8(std::u16string_view(imageId.GetString()));
  char* end = nullptr;
  const long id = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str()) return nullptr;
  return resHolder_->LoadBmpById(static_cast<int>(id));
}

void CMainFrame::GetBarButtonText(int controlId, CString& text) {
  if (resHolder_ == nullptr) return;
  for (const ButtonText& entry : kButtonTexts)
    if (entry.button == controlId && resHolder_->LoadStrById(entry.text, text) && !text.IsEmpty()) return;
  // A text the skin does not hold: its strings also name each bar button's tooltip under the
  // button's own id.
  resHolder_->LoadStrById(controlId, text);
}

bool CMainFrame::ShowsThroughBars(HWND child) const {
  // A picture (live TV's, a multi-view tile) is what the bars are shown over.
  if (dynamic_cast<CVideoWnd*>(CWnd::FromHandlePermanent(child)) != nullptr) return false;
  return CBarWnd::ShowsThroughBars(child);
}
