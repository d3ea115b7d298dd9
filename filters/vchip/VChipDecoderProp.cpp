/*
 * Shows the decoder's current rating as text on a property page and follows its changes. OnConnect
 * registers OnRatingChanged, which copies each new rating under m_lock and posts a message; the
 * dialog's thread answers it with Refresh, which fills the three fields. OnActivate reads the
 * rating once so that the page does not start empty. The callback comes with the filter lock held
 * and then takes m_lock, so the page must not call the decoder while it holds m_lock.
 */
#include "filters/vchip/VChipDecoderProp.h"

#include <new>

#include "platform/win32/module.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"

std::u16string GetRatingSystemName(INT system) {
  switch (system) {
    case 0:
      return u"MPAA";
    case 1:
      return u"US_TV";
    case 2:
      return u"Canadian_English";
    case 3:
      return u"Canadian_French";
    default:
      return u"Unknow";
  }
}

std::u16string GetRatingLevelName(INT system, INT level) {
  // By level, then system (MPAA, US TV, Canadian English, Canadian French).
  static const char16_t* const kNames[8][4] = {
      {u"", u"Not rated", u"Exempt", u"Exempt"},
      {u"G", u"TV-Y", u"C", u"G"},
      {u"PG", u"TV-Y7", u"C8+", u"8 ans +"},
      {u"PG-13", u"TV-G", u"G", u"13 ans +"},
      {u"R", u"TV-PG", u"PG", u"16 ans +"},
      {u"NC-17", u"TV-14", u"14+", u"18 ans +"},
      {u"X", u"TV-MA", u"18+", u""},
      {u"Not rated", u"Not rated", u"", u""},
  };
  // Checked before the table is indexed, since unknown ratings arrive as values outside it. Within
  // it, system 1 and level 3 give TV-G, while system 0 and level 3 give PG-13.
  if (system < 0 || system > 3 || level < 0 || level > 7) return u"UnKnown";
  return kNames[level][system];
}

std::u16string GetContentAdvisoryName(INT system, INT level, INT attributes) {
  // Only the US TV system has these attributes.
  if (system != 1) return u"None";
  // TV-Y7's fantasy violence comes from the decoder in the V bit.
  if ((attributes & 0x06) && level == 2) return u"FV";
  // Just one label is shown and the first match wins: 0x14 at level 5 has both the V and the L bit
  // and reads V. At level 2 the test above has already turned the V bit into FV.
  if (attributes & 0x04) return u"V";
  if (attributes & 0x10) return u"L";
  if (attributes & 0x08) return u"S";
  if (attributes & 0x20) return u"D";
  return u"None";
}

void CVChipDecoderProp::RegisterResources(HINSTANCE module) {
  DialogTemplate dialog;
  dialog.style = WS_CHILD | DS_CONTROL;
  dialog.cx = 198, dialog.cy = 100;
  dialog.fontFace = u"System";
  dialog.pointSize = 10;
  // Adds WS_VISIBLE to every control. The labels share the id -1 because nothing addresses them
  // later; the edit fields need their own ids for Refresh.
  auto item = [&](const char16_t* cls, INT id, const char16_t* text, DWORD style, SHORT x, SHORT y, SHORT cx,
                  SHORT cy) { dialog.items.push_back(DialogItem{cls, id, text, style | WS_VISIBLE, x, y, cx, cy}); };
  item(WC_BUTTON, -1, u"VChip Value", BS_GROUPBOX, 7, 7, 184, 83);
  item(WC_STATIC, -1, u"Rating System", SS_RIGHT, 28, 24, 49, 8);
  item(WC_EDIT, kRatingSystemField, u"", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 86, 21, 65, 14);
  item(WC_STATIC, -1, u"Rating Level", SS_RIGHT, 33, 44, 43, 8);
  item(WC_EDIT, kRatingLevelField, u"", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 86, 42, 64, 14);
  item(WC_STATIC, -1, u"Content Advisory", SS_RIGHT, 18, 64, 58, 8);
  item(WC_EDIT, kContentAdvisoryField, u"", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 85, 62, 65, 14);
  // The dialog and title ids must be the ones the constructor passes to the base page.
  RegisterDialogTemplate(module, kDialogId, dialog);
  RegisterResourceString(module, kTitleStringId, u"VChipDecoder Prop");
}

CUnknown* CVChipDecoderProp::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  CUnknown* page = new (std::nothrow) CVChipDecoderProp(pUnkOuter, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CVChipDecoderProp::CVChipDecoderProp(IUnknown* pUnkOuter, HRESULT* phr)
    : CBasePropertyPage(nullptr, pUnkOuter, kDialogId, kTitleStringId, ThisModule()) {
  static std::once_flag once;
  // All pages in the process share one template, so only the first one constructed registers it.
  std::call_once(once, [] { RegisterResources(ThisModule()); });
  if (phr) *phr = S_OK;
}

CVChipDecoderProp::~CVChipDecoderProp() {
  // The decoder holds a bare pointer to this page, so the callback must be gone before the page
  // is.
  if (m_pDecoder) OnDisconnect();
}

HRESULT CVChipDecoderProp::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  // The new interface is fetched before the old one is given up, so a failed query leaves an
  // existing connection as it was. The reference gained here is released in OnDisconnect.
  IZelkVChipDecoder* decoder = nullptr;
  if (FAILED(pUnknown->QueryInterface(IID_IZelkVChipDecoder, reinterpret_cast<void**>(&decoder))) || !decoder)
    return E_NOINTERFACE;
  if (m_pDecoder) OnDisconnect();
  m_pDecoder = decoder;
  // Called before m_lock is taken: it waits for the filter lock, whose holder may be waiting for
  // m_lock in OnRatingChanged.
  m_pDecoder->SetRatingCallback(&CVChipDecoderProp::OnRatingChanged, this);
  std::lock_guard<std::mutex> guard(m_lock);
  // Until OnActivate, a rating change is stored but no refresh is posted.
  m_bActive = 0;
  return S_OK;
}

HRESULT CVChipDecoderProp::OnDisconnect() {
  if (!m_pDecoder) return E_UNEXPECTED;
  // Unregister first, while the reference still keeps the decoder alive; once this returns no
  // callback can reach the page.
  m_pDecoder->SetRatingCallback(nullptr, nullptr);
  m_pDecoder->Release();
  m_pDecoder = nullptr;
  return S_OK;
}

HRESULT CVChipDecoderProp::OnActivate() {
  // 255 lies outside the name tables, so without a decoder the page shows its unknown texts.
  INT system = 255, level = 255, attributes = 0;
  // Read into locals outside m_lock, to keep the order filter lock first, m_lock second.
  if (m_pDecoder) m_pDecoder->GetRating(&system, &level, &attributes);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bActive = 1;
    m_nSystem = system;
    m_nLevel = level;
    m_nAttributes = attributes;
  }
  Refresh();
  return S_OK;
}

HRESULT CVChipDecoderProp::OnDeactivate() {
  std::lock_guard<std::mutex> guard(m_lock);
  // A refresh still in the queue finds this flag cleared and leaves the dialog alone.
  m_bActive = 0;
  return S_OK;
}

HRESULT CVChipDecoderProp::OnApplyChanges() {
  // The fields are read-only, so there is nothing to write back.
  m_bDirty = FALSE;
  return S_OK;
}

INT_PTR CVChipDecoderProp::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY:
    case WM_INITDIALOG:
      return TRUE;
    // Posted by OnRatingChanged and handled here on the dialog's own thread.
    case kRefreshMessage:
      Refresh();
      return TRUE;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

INT CVChipDecoderProp::OnRatingChanged(INT* system, INT* level, INT* attributes, void* context) {
  auto* page = static_cast<CVChipDecoderProp*>(context);
  std::lock_guard<std::mutex> guard(page->m_lock);
  page->m_nSystem = *system;
  page->m_nLevel = *level;
  page->m_nAttributes = *attributes;
  // Never touches the dialog here: its thread may be waiting for the filter lock held now.
  // One refresh waits at a time: a fast stream must not flood the page's queue.
  if (page->m_bActive && page->m_Dlg && !page->m_bRefreshPosted) {
    // If posting fails the flag stays false, and the next change tries again.
    page->m_bRefreshPosted = PostMessageW(page->m_Dlg, kRefreshMessage, 0, 0) != FALSE;
  }
  return 0;
}

void CVChipDecoderProp::Refresh() {
  INT system, level, attributes;
  HWND dialog;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Cleared under the same lock as the copy below: a change arriving after the copy posts a new
    // message. Clearing it after the text is set could lose that change.
    m_bRefreshPosted = false;
    if (!m_bActive || !m_Dlg) return;
    system = m_nSystem, level = m_nLevel, attributes = m_nAttributes;
    dialog = m_Dlg;
  }
  // The lock is released by now. Setting text sends messages to the controls, and holding m_lock
  // that long would stall OnRatingChanged and with it the stream.
  SetDlgItemTextW(dialog, kRatingSystemField, GetRatingSystemName(system).c_str());
  SetDlgItemTextW(dialog, kRatingLevelField, GetRatingLevelName(system, level).c_str());
  SetDlgItemTextW(dialog, kContentAdvisoryField, GetContentAdvisoryName(system, level, attributes).c_str());
}
