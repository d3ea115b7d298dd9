/*
 * Lets the user pick a device and one of its inputs inside a message box. Create queues two
 * control records, and WM_CREATE turns them into combo boxes and fills them from the device
 * wrapper and the IR blaster names in the registry. Choosing a device refills the input list, and
 * OK copies the two selections into the caller's record before the base class posts its answer.
 * The mode and the result are kept as pointers, so both must stay valid while the window exists.
 */
#include "player/ui/controls/boxes/device_dlg.h"

#include <algorithm>

#include "platform/mfc/ui/cdc.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/shared_window_class.h"

IMPLEMENT_DYNAMIC(CDeviceDlg, CMessageBox)

namespace {

SharedWindowClass& DeviceDlgClass() {
  static SharedWindowClass c(u"DeviceDlg", CS_HREDRAW | CS_VREDRAW);
  return c;
}

CDeviceDlg::KeyOpener g_keyOpener = nullptr;

// The position is the input type: FillDevices relies on 1 being Analog, 8 ATSC and 9 ATSC QAM, so
// new names go at the end.
constexpr const WCHAR* kInputNames[] = {u"No signal", u"Analog", u"Composite", u"S-Video", u"FM",
                                        u"DVB-T",     u"DVB-S",  u"DVB-C",     u"ATSC",    u"ATSC QAM",
                                        u"DMBTH",     u"Component", u"HDMI"};

// The combo boxes' state images by index.
constexpr int kComboImages[17] = {2365, 2366, 2368, 2367, 2112, 2113, 2114, 2114, 2369,
                                  2370, 2371, 2372, 2373, 2374, 2362, 2363, 2364};

// The record holds width and height in right and bottom: {215, 320, 300, 40} becomes the edges
// {215, 320, 515, 360}.
RECT DesignRect(const CDeviceDlg::ControlRecord& record) {
  return RECT{record.rect.left, record.rect.top, record.rect.left + record.rect.right, record.rect.top + record.rect.bottom};
}

constexpr const WCHAR* kIrBlasterKey = u"Software\\Corvexa IR Blaster\\Device";

}  // namespace

const WCHAR* CDeviceDlg::InputTypeName(INT type) {
  if (type < 0 || type >= static_cast<INT>(std::size(kInputNames))) return u"Wrong Type number";
  return kInputNames[type];
}

void CDeviceDlg::InstallKeyOpener(KeyOpener opener) { g_keyOpener = opener; }

CDeviceDlg::CDeviceDlg(CResHolder* resources, BYTE* mode, DeviceChoice* result)
    : CMessageBox(resources), mode_(mode), result_(result) {
  useBackgroundSnapshot = true;
}

CDeviceDlg::~CDeviceDlg() {
  // Destroying the window here lets WM_DESTROY still reach this class's WindowProc and
  // WindowClass; in the base destructor the virtual calls would resolve to CMessageBox.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
  for (ControlRecord& record : controls_) {
    delete record.control;
    record.control = nullptr;
  }
}

SharedWindowClass& CDeviceDlg::WindowClass() { return DeviceDlgClass(); }

BOOL CDeviceDlg::Create(const WCHAR* caption, DWORD style, UINT type, const RECT& rect, CWnd* parent, UINT id) {
  // The records must exist before the base creates the window, since WM_CREATE arrives inside that
  // call; DeviceList and InputList find them by position, devices first.
  controls_.push_back(ControlRecord{nullptr, 4, kDeviceListId, RECT{215, 320, 300, 40}, true, true});
  controls_.push_back(ControlRecord{nullptr, 4, kInputListId, RECT{215, 380, 300, 40}, true, true});
  return CMessageBox::Create(u"", caption, style, type, rect, parent, id, nullptr, FALSE);
}

void CDeviceDlg::ReadIrBlasterDevices() {
  irBlasterDevices_.clear();
  HKEY key = nullptr;
  // Listing the devices only reads: a store the user may not write still lists them.
  const KeyOpener open = g_keyOpener != nullptr ? g_keyOpener : &::RegOpenKeyExW;
  if (open(HKEY_CURRENT_USER, kIrBlasterKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    // The call overwrites the length with that of the name it read, so it is set again on each
    // round; registry key names have at most 255 characters, which leaves room for the terminator.
    DWORD length = 256;
    if (::RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    irBlasterDevices_.emplace_back(name);
  }
  ::RegCloseKey(key);
}

// A device is listed when it has the tuner the mode asks for or when its display name equals an IR
// blaster subkey.
void CDeviceDlg::FillDevices() {
  using KORVAN::DEVICE::CardInfo;
  devices_.clear();
  ReadIrBlasterDevices();
  const BYTE mode = mode_ != nullptr ? *mode_ : 0;
  if (vylControl == nullptr) return;
  const INT count = vylControl->GetDeviceCount();
  for (INT index = 0; index < count; ++index) {
    CardInfo card;
    if (!vylControl->GetCardInfo(index, &card, true)) continue;
    const bool irBlaster = std::find(irBlasterDevices_.begin(), irBlasterDevices_.end(), card.GetDisplayName()) !=
                           irBlasterDevices_.end();
    const bool wanted = (mode == 1 && card.HasAnalogTV()) || (mode == 2 && card.HasATSC());
    if (irBlaster || wanted) {
      DeviceEntry entry{card.GetDisplayName(), card.GetDeviceName(), index, {}};
      for (const auto& source : vylControl->GetInSources(index, true)) {
        // For example, a board with sources of types 1, 8 and 9 offers 8 and 9 in mode 2 and just
        // 1 in mode 1.
        const bool keep = (mode == 1 && source.type == 1) || (mode == 2 && (source.type == 8 || source.type == 9));
        if (keep) entry.inputs.push_back(InputEntry{source.name, source.type, source.index});
      }
      // This extra entry gives an IR blaster device an input even when no source matched.
      if (irBlaster) entry.inputs.push_back(InputEntry{CString(InputTypeName(0)), 0, 1});
      devices_.push_back(std::move(entry));
    }
    // A combined board's second function is the next index: it was offered with this one.
    if (card.IsCombo()) ++index;
  }
  // Rows are added in the order of devices_, because WriteChoice uses the selected row as an index
  // into it.
  if (CBitmapComboBox* list = DeviceList()) {
    list->ResetContent();
    for (const DeviceEntry& device : devices_) {
      const int item = list->AddString(device.deviceName.GetString());
      list->SetItemData(item, static_cast<DWORD>(device.deviceIndex));
    }
  }
  SelectDevice(devices_.empty() ? -1 : 0);
}

void CDeviceDlg::FillInputs() {
  CBitmapComboBox* list = InputList();
  if (list != nullptr) list->ResetContent();
  // The selection is tested before it indexes devices_: -1 cast to size_t would be a huge index.
  const bool any = selectedDevice_ >= 0 && !devices_[static_cast<size_t>(selectedDevice_)].inputs.empty();
  if (list != nullptr && selectedDevice_ >= 0) {
    for (const InputEntry& input : devices_[static_cast<size_t>(selectedDevice_)].inputs) {
      const int item = list->AddString(input.name.GetString());
      list->SetItemData(item, static_cast<DWORD>(input.type));
    }
  }
  SelectInput(any ? 0 : -1);
}

void CDeviceDlg::SelectDevice(int position) {
  // A position outside the list becomes -1, the mark for no device, which also empties the input
  // list through FillInputs.
  selectedDevice_ = position >= 0 && position < static_cast<int>(devices_.size()) ? position : -1;
  if (CBitmapComboBox* list = DeviceList()) list->SetCurSel(selectedDevice_);
  FillInputs();
}

void CDeviceDlg::SelectInput(int position) {
  const int count = selectedDevice_ < 0 ? 0 : static_cast<int>(devices_[static_cast<size_t>(selectedDevice_)].inputs.size());
  selectedInput_ = position >= 0 && position < count ? position : -1;
  if (CBitmapComboBox* list = InputList()) list->SetCurSel(selectedInput_);
}

void CDeviceDlg::WriteChoice() {
  if (result_ == nullptr) return;
  // The lists' item data: the device index and the input type.
  CBitmapComboBox* deviceList = DeviceList();
  CBitmapComboBox* inputList = InputList();
  // The combo boxes are asked first: a changed input selection is not tracked in selectedInput_,
  // so the member may lag behind what the user sees.
  const int device = deviceList != nullptr ? deviceList->GetCurSel() : selectedDevice_;
  if (device < 0 || device >= static_cast<int>(devices_.size())) return;
  const DeviceEntry& entry = devices_[static_cast<size_t>(device)];
  result_->displayName = entry.displayName;
  result_->deviceName = entry.deviceName;
  result_->deviceIndex = deviceList != nullptr ? static_cast<INT>(deviceList->GetItemData(device)) : entry.deviceIndex;
  const int input = inputList != nullptr ? inputList->GetCurSel() : selectedInput_;
  // With no input selected, the caller's inputType keeps its earlier value.
  if (input >= 0 && input < static_cast<int>(entry.inputs.size())) {
    result_->inputType = inputList != nullptr ? static_cast<INT>(inputList->GetItemData(input))
                                              : entry.inputs[static_cast<size_t>(input)].type;
  }
}

void CDeviceDlg::MakeComboBoxes() {
  for (ControlRecord& record : controls_) {
    auto* box = new (std::nothrow) CBitmapComboBox;
    if (box == nullptr) continue;
    box->SetDesignSize(400, 55);
    for (int i = 0; i < 17; ++i) {
      HBITMAP loaded = resources_ != nullptr ? resources_->LoadBmpById(kComboImages[i]) : nullptr;
      if (loaded == nullptr) continue;
      auto* bitmap = new CBitmap;
      bitmap->Attach(loaded);
      delete box->SetStateBitmap(i, bitmap);
    }
    box->SetFont(font_);
    const DWORD style = WS_CHILD | WS_TABSTOP | (record.visible ? WS_VISIBLE : 0);
    if (!box->Create(style, Scaled(DesignRect(record)), this, record.id)) {
      delete box;
      continue;
    }
    box->EnableWindow(record.enabled ? TRUE : FALSE);
    // Stored after Create succeeded, so a failed combo box leaves a null that the other methods
    // test for.
    record.control = box;
  }
}

void CDeviceDlg::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  CMessageBox::Draw(dc, rect, bitmapDc);
  dc->SetTextColor(textColor);
  dc->SetBkMode(TRANSPARENT);
  RECT client;
  GetClientRect(&client);
  // The text is laid out in design units, so client pixels are divided by the scale: a client
  // width of 1005 at scale 2 ends the prompt at 500.
  RECT prompt{30, 100, static_cast<LONG>(static_cast<float>(client.right - 5) / scaleX_),
              static_cast<LONG>(static_cast<float>(client.bottom / 3 + 100) / scaleY_)};
  const CString question(u"Please select the device and input signal source; which one do you want to use");
  ::DrawTextW(dc->GetSafeHdc(), question.GetString(), question.GetLength(), &prompt, DT_WORDBREAK);
  RECT device{45, 320, 195, 360};
  ::DrawTextW(dc->GetSafeHdc(), u"Device:", 7, &device, DT_SINGLELINE | DT_RIGHT);
  RECT input{45, 380, 195, 420};
  ::DrawTextW(dc->GetSafeHdc(), u"Input Source:", 13, &input, DT_SINGLELINE | DT_RIGHT);
  for (const ControlRecord& record : controls_) HandChildBackground(dc, rect, record.control, DesignRect(record));
}

LRESULT CDeviceDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = CMessageBox::WindowProc(message, wParam, lParam);
      if (result == -1) return -1;
      // Buttons 1 and 2 a little smaller, as the chooser shows them.
      for (UINT id : {1u, 2u}) {
        RECT r;
        // Just the stored rectangle shrinks, by 60 units in width and 16 in height; the button
        // window follows at the next WM_SIZE. A box type without such a button is passed over.
        if (GetButtonRect(id, &r)) SetButtonRect(id, RECT{r.left + 30, r.top + 8, r.right - 30, r.bottom - 8});
      }
      MakeComboBoxes();
      FillDevices();
      return result;
    }
    case WM_SIZE: {
      const LRESULT result = CMessageBox::WindowProc(message, wParam, lParam);
      for (const ControlRecord& record : controls_) {
        if (record.control != nullptr && record.control->m_hWnd != nullptr) {
          record.control->MoveWindow(Scaled(DesignRect(record)), TRUE);
        }
      }
      return result;
    }
    case WM_COMMAND:
      // The choice is written before the base posts the answer, so the parent finds the record
      // filled. A programmatic OK passes here too, as its high word is 0, the value of BN_CLICKED.
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) WriteChoice();
      if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kDeviceListId) {
        // Another device: its inputs.
        selectedDevice_ = DeviceList() != nullptr ? DeviceList()->GetCurSel() : selectedDevice_;
        FillInputs();
        return 0;
      }
      break;
    case WM_DESTROY: {
      const LRESULT result = CMessageBox::WindowProc(message, wParam, lParam);
      for (ControlRecord& record : controls_) {
        if (record.control != nullptr && record.control->m_hWnd != nullptr) record.control->DestroyWindow();
        delete record.control;
        record.control = nullptr;
      }
      irBlasterDevices_.clear();
      devices_.clear();
      return result;
    }
    default:
      break;
  }
  return CMessageBox::WindowProc(message, wParam, lParam);
}
