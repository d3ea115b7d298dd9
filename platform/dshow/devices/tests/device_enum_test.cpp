// The system device enumerator over registered sources: monikers per category that bind to the
// device and to its property bag; an empty category answers S_FALSE.
#include <gtest/gtest.h>

#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/devices/device_source_ahead.h"

namespace {

// Drives the enumerator through COM as a client would: sources are registered under test
// categories, the enumerator is created by its class identifier, and the monikers it lists are
// read and bound. FriendlyNames does the walk for both tests and checks every moniker's property
// bag on the way. The source table belongs to the whole process, so each test revokes its cookies
// before it ends; otherwise its devices would show up in the other's lists.
DEFINE_GUID(kCategory, 0x1A2B3C4D, 0x0001, 0x0002, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A);
DEFINE_GUID(kEmptyCategory, 0x1A2B3C4D, 0x0001, 0x0002, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B);

struct IMarker : IUnknown {};
DEFINE_GUID(IID_IMarker, 0x1A2B3C4D, 0x0001, 0x0002, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0C);
}  // namespace
COM_INTERFACE(IMarker, IID_IMarker);
namespace {

class Marker : public ComObject<IMarker> {};

std::vector<std::u16string> FriendlyNames(ICreateDevEnum* devices, REFGUID category, std::vector<ComPtr<IMoniker>>* monikers) {
  std::vector<std::u16string> names;
  ComPtr<IEnumMoniker> e;
  // Compared with S_OK because an empty category answers S_FALSE, a success code that comes with a
  // null enumerator.
  if (devices->CreateClassEnumerator(category, &e, 0) != S_OK) return names;
  ComPtr<IMoniker> m;
  // Asking for one at a time allows the null fetched pointer; the end of the list gives S_FALSE.
  while (e->Next(1, &m, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
    // Copies the text before VariantClear frees the string.
    names.emplace_back(v.bstrVal);
    VariantClear(&v);
    EXPECT_EQ(bag->Read(u"NoSuchValue", &v, nullptr), E_INVALIDARG);
    // Appends without clearing, so a second call with the same vector keeps the earlier monikers
    // in front.
    monikers->push_back(m);
  }
  return names;
}

TEST(SystemDeviceEnum, ListsRegisteredSourcesPerCategoryAndBindsTheirDevices) {
  ASSERT_EQ(RegisterDeviceEnumClassObject(), S_OK);
  int made = 0;
  // The source captures the local counter by reference, so it must be revoked before this test
  // returns.
  DWORD cookie = RegisterDeviceSource(kCategory, [&] {
    DeviceEntry a{u"Card A", u"path/a", [&](REFIID riid, void** ppv) {
                    ++made;
                    return MakeComObject<Marker>()->QueryInterface(riid, ppv);
                  }};
    // No create function: the device is listed, but binding it gives E_FAIL below.
    DeviceEntry b{u"Card B", u"path/b", nullptr};
    return std::vector<DeviceEntry>{a, b};
  });
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)), S_OK);
  std::vector<ComPtr<IMoniker>> monikers;
  EXPECT_EQ(FriendlyNames(devices.Get(), kCategory, &monikers), (std::vector<std::u16string>{u"Card A", u"Card B"}));
  ComPtr<IMarker> marker;
  EXPECT_EQ(monikers[0]->BindToObject(nullptr, nullptr, IID_IMarker, reinterpret_cast<void**>(&marker)), S_OK);
  // Exactly one: listing and reading names made no device, only BindToObject did.
  EXPECT_EQ(made, 1);
  ComPtr<IMarker> none;
  EXPECT_EQ(monikers[1]->BindToObject(nullptr, nullptr, IID_IMarker, reinterpret_cast<void**>(&none)), E_FAIL);
  LPOLESTR display = nullptr;
  ASSERT_EQ(monikers[0]->GetDisplayName(nullptr, nullptr, &display), S_OK);
  EXPECT_EQ(std::u16string(display), u"@device:path/a");
  CoTaskMemFree(display);

  ComPtr<IEnumMoniker> empty;
  EXPECT_EQ(devices->CreateClassEnumerator(kEmptyCategory, &empty, 0), S_FALSE);
  EXPECT_FALSE(empty);
  RevokeDeviceSource(cookie);
  // The source is asked anew for each enumeration, so a revoked one is gone at once, even for an
  // enumerator object created earlier.
  EXPECT_EQ(devices->CreateClassEnumerator(kCategory, &empty, 0), S_FALSE);
}

// Sources listed ahead come first, the latest of them first, whenever they were registered;
// revoked, they leave the list.
TEST(SystemDeviceEnum, SourcesListedAheadComeBeforeTheOthers) {
  ASSERT_EQ(RegisterDeviceEnumClassObject(), S_OK);
  const auto named = [](const char16_t* name) {
    // The pointer is captured by value since the inner lambda outlives this call; it points to
    // string literals, which last.
    return [name] { return std::vector<DeviceEntry>{{name, name, nullptr}}; };
  };
  // Ordinary and ahead registrations alternate on purpose. The ahead list gets "Ahead 1", then
  // "Ahead 2", and is read backwards; "Stock" and "Later" follow in cookie order.
  const DWORD stock = RegisterDeviceSource(kCategory, named(u"Stock"));
  const DWORD first = RegisterDeviceSourceAhead(kCategory, named(u"Ahead 1"));
  const DWORD later = RegisterDeviceSource(kCategory, named(u"Later"));
  const DWORD second = RegisterDeviceSourceAhead(kCategory, named(u"Ahead 2"));
  // Shows that being listed ahead counts only within a source's own category: "Elsewhere" must not
  // appear in the list for kCategory.
  const DWORD elsewhere = RegisterDeviceSourceAhead(kEmptyCategory, named(u"Elsewhere"));
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)), S_OK);
  std::vector<ComPtr<IMoniker>> monikers;
  EXPECT_EQ(FriendlyNames(devices.Get(), kCategory, &monikers),
            (std::vector<std::u16string>{u"Ahead 2", u"Ahead 1", u"Stock", u"Later"}));
  RevokeDeviceSource(second);
  RevokeDeviceSource(elsewhere);
  EXPECT_EQ(FriendlyNames(devices.Get(), kCategory, &monikers),
            (std::vector<std::u16string>{u"Ahead 1", u"Stock", u"Later"}));
  ComPtr<IEnumMoniker> empty;
  EXPECT_EQ(devices->CreateClassEnumerator(kEmptyCategory, &empty, 0), S_FALSE);
  for (DWORD cookie : {stock, first, later}) RevokeDeviceSource(cookie);
}

}  // namespace
