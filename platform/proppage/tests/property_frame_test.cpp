// The property frame driven by clicks and typing: tabs, dirty pages, Apply, OK and Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/proppage/cbasepropertypage.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"

// Drives OleCreatePropertyFrame with simulated input on two small pages and a fake object, then
// checks what reached the object. Each test that opens a frame puts a script in g_drive; the
// observer runs it once the frame is shown, before the modal loop waits, so the script has to pump
// messages itself and close the frame, or Show would not return. A name travels from the object
// into the edit when the page activates and goes back when changes are applied.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

DEFINE_GUID(IID_INamed, 0x5C1E0C11, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
DEFINE_GUID(CLSID_NamePage, 0x5C1E0C11, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
DEFINE_GUID(CLSID_InfoPage, 0x5C1E0C11, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);

struct INamed : IUnknown {
  virtual void SetName(const std::u16string& name) = 0;
  virtual std::u16string Name() = 0;
};

// Lives on the test's stack, so Release only counts and never deletes. The count starts at 1 for
// the test itself; finding 1 again after the frame closes shows that its references were given
// back.
class Named final : public INamed {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_INamed) {
      *ppv = static_cast<INamed*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  void SetName(const std::u16string& n) override { name = n; }
  std::u16string Name() override { return name; }
  std::u16string name = u"first";
  ULONG refs = 1;
};

HINSTANCE Module() { return ThisModule(); }

constexpr INT kNameEdit = 100;

class NamePage : public CBasePropertyPage {
 public:
  static CUnknown* Create(IUnknown* outer, HRESULT* hr) {
    *hr = S_OK;
    return new NamePage(outer);
  }
  // 10 and 1 are the dialog template and title string that SetUpTestSuite registers; they must
  // match.
  explicit NamePage(IUnknown* outer) : CBasePropertyPage("name page", outer, 10, 1, Module()) {}
  HRESULT OnConnect(IUnknown* object) override {
    // The reference gained here is held until OnDisconnect.
    return object->QueryInterface(IID_INamed, reinterpret_cast<void**>(&named_));
  }
  HRESULT OnDisconnect() override {
    // Null when no object was connected; clearing it afterwards keeps a repeated disconnect from
    // releasing twice.
    if (named_) named_->Release();
    named_ = nullptr;
    return S_OK;
  }
  HRESULT OnActivate() override {
    // Setting the text sends EN_CHANGE, which is no change by the user.
    filling_ = true;
    SetDlgItemTextW(m_Dlg, kNameEdit, named_->Name().c_str());
    filling_ = false;
    return S_OK;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Marks the page dirty, then still passes the message on, so the base class sees every
    // message.
    if (message == WM_COMMAND && LOWORD(wParam) == kNameEdit && HIWORD(wParam) == EN_CHANGE && !filling_) SetDirty();
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
  }
  HRESULT OnApplyChanges() override {
    // The only place where typed text reaches the object, which is why Cancel can drop it.
    named_->SetName(WindowText(GetDlgItem(m_Dlg, kNameEdit)));
    return S_OK;
  }

 private:
  INamed* named_ = nullptr;
  bool filling_ = false;
};

class InfoPage : public CBasePropertyPage {
 public:
  static CUnknown* Create(IUnknown* outer, HRESULT* hr) {
    *hr = S_OK;
    return new InfoPage(outer);
  }
  explicit InfoPage(IUnknown* outer) : CBasePropertyPage("info page", outer, 11, 2, Module()) {}
};

// At namespace scope because each factory is given a pointer to its entry and outlives
// SetUpTestSuite.
const CFactoryTemplate kTemplates[] = {
    {u"Name", &CLSID_NamePage, &NamePage::Create, nullptr, nullptr},
    {u"Info", &CLSID_InfoPage, &InfoPage::Create, nullptr, nullptr},
};

// The observer is a plain function pointer and cannot capture, so the script goes through this
// global. Scripts capture their test's locals by reference and are valid only during that test.
std::function<void(HWND)> g_drive;

// Empties the queue without blocking. IsDialogMessageW goes first so that keys such as Enter act
// on the dialog; for the rest, TranslateMessage turns keystrokes into characters.
void Pump(HWND frame) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageW(frame, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// Clicks the middle in screen coordinates: edges at 100 and 180 give x = 140. Pumping means the
// click has been handled on return.
void Click(HWND frame, HWND target) {
  RECT r;
  GetWindowRect(target, &r);
  SendMouseClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump(frame);
}

// GetDlgItem searches direct children only, and a page's controls sit one level deeper, so each
// child of the frame is asked in turn. Hidden pages are searched too.
HWND PageControl(HWND frame, INT id) {
  for (HWND h = GetWindow(frame, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (HWND c = GetDlgItem(h, id)) return c;
  }
  return nullptr;
}

class PropertyFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DialogTemplate name;
    name.style = WS_CHILD | DS_CONTROL;
    name.cx = 150, name.cy = 60;
    name.fontFace = u"MS Sans Serif";
    name.items.push_back(DialogItem{WC_STATIC, -1, u"Name:", SS_LEFT | WS_VISIBLE, 7, 7, 40, 8});
    name.items.push_back(
        DialogItem{WC_EDIT, kNameEdit, u"", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 20, 120, 14});
    RegisterDialogTemplate(Module(), 10, name);
    DialogTemplate info = name;
    info.cx = 200, info.cy = 40;
    // Keeps just the label, so kNameEdit exists on the name page alone and PageControl cannot find
    // the wrong one.
    info.items.resize(1);
    RegisterDialogTemplate(Module(), 11, info);
    RegisterResourceString(Module(), 1, u"Name");
    RegisterResourceString(Module(), 2, u"Info");
    for (const CFactoryTemplate& t : kTemplates) {
      auto* factory = new CClassFactory(&t);
      factory->AddRef();
      DWORD cookie;
      CoRegisterClassObject(*t.m_ClsID, factory, CLSCTX_INPROC_SERVER, 0, &cookie);
      // Drops the local reference; the registration keeps the factory alive.
      factory->Release();
    }
    SetPropertyFrameObserver([](HWND frame, void*) { g_drive(frame); }, nullptr);
  }
  HRESULT Show(Named& object, std::initializer_list<CLSID> pages) {
    IUnknown* objects[] = {&object};
    std::vector<CLSID> ids(pages);
    return OleCreatePropertyFrame(nullptr, 0, 0, u"Sample", 1, objects, static_cast<ULONG>(ids.size()), ids.data(),
                                  0, 0, nullptr);
  }
};

TEST_F(PropertyFrameTest, TypingMakesThePageDirtyAndApplyStoresIt) {
  Named object;
  bool applyEnabledAfterTyping = false, applyEnabledAfterApply = true;
  g_drive = [&](HWND frame) {
    HWND edit = PageControl(frame, kNameEdit);
    ASSERT_TRUE(edit);
    EXPECT_EQ(WindowText(edit), u"first");
    // Filling the edit during activation must not have marked the page dirty.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton)));
    Click(frame, edit);
    // The click may leave the caret anywhere; End makes "first" become "first2".
    SendKeyStroke(VK_END);
    SendText(u"2");
    Pump(frame);
    applyEnabledAfterTyping = IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton));
    Click(frame, GetDlgItem(frame, kFrameApplyButton));
    EXPECT_EQ(object.name, u"first2");
    applyEnabledAfterApply = IsWindowEnabled(GetDlgItem(frame, kFrameApplyButton));
    SendText(u"3");
    Pump(frame);
    Click(frame, GetDlgItem(frame, IDCANCEL));
  };
  EXPECT_EQ(Show(object, {CLSID_NamePage}), S_OK);
  EXPECT_TRUE(applyEnabledAfterTyping);
  EXPECT_FALSE(applyEnabledAfterApply);
  EXPECT_EQ(object.name, u"first2") << "Cancel drops the unapplied change";
  EXPECT_EQ(object.refs, 1u) << "the frame lets the object go";
}

TEST_F(PropertyFrameTest, OkAppliesAndTabsSwitchPages) {
  Named object;
  std::u16string shownTitle;
  g_drive = [&](HWND frame) {
    HWND edit = PageControl(frame, kNameEdit);
    // Sends EN_CHANGE while filling_ is false, so it marks the page dirty just as typing would.
    SetWindowTextW(edit, u"by ok");
    Pump(frame);
    // The second tab hides the first page, which keeps what was typed.
    SelectPropertyFramePage(frame, 1);
    Pump(frame);
    // IsWindowVisible also considers parents, so hiding the page is enough to hide its edit.
    EXPECT_FALSE(IsWindowVisible(PageControl(frame, kNameEdit)));
    shownTitle = WindowText(frame);
    // Exercises drawing the frame without leaving a picture behind.
    SaveWindowPng(frame, "/dev/null");
    SelectPropertyFramePage(frame, 0);
    Pump(frame);
    SendKeyStroke(VK_RETURN);  // Enter presses OK
    Pump(frame);
  };
  EXPECT_EQ(Show(object, {CLSID_NamePage, CLSID_InfoPage}), S_OK);
  EXPECT_EQ(object.name, u"by ok");
  EXPECT_EQ(shownTitle, u"Sample Properties");
}

TEST_F(PropertyFrameTest, NoPageThatCanBeMadeFails) {
  Named object;
  constexpr GUID CLSID_Unknown{0x5C1E0C11, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09}};
  // No class is registered under this id, so no page is made and no script is needed.
  EXPECT_EQ(Show(object, {CLSID_Unknown}), E_FAIL);
}

}  // namespace
