/*
 * Builds the virtual analog cards once per process and publishes them to the device enumerator as
 * a video source and an audio source. Both sources hold the same shared card objects, and binding
 * an entry creates a new capture filter on its card, so filters opened from either category work
 * on the same card object.
 */
#include "platform/analog/analog_devices.h"

#include <mutex>

#include "platform/analog/canalogcapture.h"
#include "platform/com/guid.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/utf.h"

namespace {

std::mutex g_mutex;
// Null until the first registration; guarded by g_mutex.
std::vector<std::shared_ptr<VirtualAnalogCard>>* g_cards = nullptr;

std::u16string LowerGuid(const GUID& guid) {
  std::u16string text = GuidToString(guid);
  for (auto& c : text)
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

}  // namespace

std::u16string AnalogDevicePath(const std::string& bus, const std::string& vendorProduct, const std::string& serial,
                                const GUID& category, const std::u16string& pin) {
  // Card 0 with the default product gives
  // "\\?\virtual#ven_c0e5&dev_a001#0#{860bb310-5d01-11d0-bd3b-00a0c911ce86}\capture" in the video
  // category.
  return u"\\\\?\\" + Utf8ToUtf16(bus + "#" + vendorProduct + "#" + serial + "#") + LowerGuid(category) + u"\\" + pin;
}

std::vector<std::shared_ptr<VirtualAnalogCard>> RegisterAnalogDevices(std::vector<AnalogCard> cards) {
  std::lock_guard hold(g_mutex);
  // A later call's cards are dropped and the first call's are returned.
  if (g_cards) return *g_cards;
  g_cards = new std::vector<std::shared_ptr<VirtualAnalogCard>>();  // lives as long as the process
  for (auto& card : cards) g_cards->push_back(std::make_shared<VirtualAnalogCard>(std::move(card)));
  // The callbacks capture this copy, so they can list the cards without taking g_mutex.
  const auto cardsCopy = *g_cards;
  RegisterDeviceSource(CLSID_VideoInputDeviceCategory, [cardsCopy] {
    std::vector<DeviceEntry> entries;
    // The index serves as the serial, which keeps two cards with the same product apart.
    for (size_t i = 0; i < cardsCopy.size(); ++i) {
      auto card = cardsCopy[i];
      entries.push_back({card->Card().name,
                         AnalogDevicePath("virtual", card->Card().VendorProduct(), std::to_string(i), CLSID_VideoInputDeviceCategory, u"capture"),
                         [card](REFIID riid, void** ppv) {
                           ComPtr<IBaseFilter> filter = CreateAnalogCaptureFilter(card);
                           // QueryInterface takes the caller's reference; the local one is
                           // released on return.
                           return filter ? filter->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
                         }});
    }
    return entries;
  });
  RegisterDeviceSource(CLSID_AudioInputDeviceCategory, [cardsCopy] {
    std::vector<DeviceEntry> entries;
    for (size_t i = 0; i < cardsCopy.size(); ++i) {
      auto card = cardsCopy[i];
      entries.push_back({card->Card().name + u" Audio",
                         AnalogDevicePath("virtual", card->Card().VendorProduct(), std::to_string(i), CLSID_AudioInputDeviceCategory, u"audio"),
                         [card](REFIID riid, void** ppv) {
                           ComPtr<IBaseFilter> filter = CreateAnalogCaptureFilter(card);
                           return filter ? filter->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
                         }});
    }
    return entries;
  });
  RegisterDeviceEnumClassObject();
  return *g_cards;
}
