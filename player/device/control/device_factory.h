// The device factory: the broker's capture devices that the card identification accepts become
// descriptors (probed once through a trial build, numbered, combined boards joined) and then
// device objects of the class one rule table picks.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "player/base/log_tracker.h"
#include "player/data/object.h"
#include "player/device/card_info.h"
#include "player/device/tv_device.h"

namespace KORVAN::DEVICE {

enum class DeviceClass { HybridTV, ATSCHybridTV, DigitalTV, DVBSHybridTV, AnalogTV, ATSCTV, DVBSTV, kCount };

// The class choice: the first row that holds decides; none holding (DVB-C alone, no input) makes
// no device.
struct DeviceClassRule {
  DeviceClass deviceClass;
  const char16_t* name;
  bool (*holds)(const CardInfo& card);
};
extern const std::array<DeviceClassRule, 7> kDeviceClassRules;
// Null when no row holds.
const DeviceClassRule* ChooseDeviceClass(const CardInfo& card);

// Builds a device of one class from a descriptor (the device copies it); null when it cannot.
using DeviceCreator = std::unique_ptr<TVDevice> (*)(const CardInfo& card);
using DeviceCreators = std::array<DeviceCreator, static_cast<size_t>(DeviceClass::kCount)>;
// The classes built so far; a class without a creator makes no device.
const DeviceCreators& DefaultDeviceCreators();

// What the factory reads of the cards. The real one asks the graph broker, the card
// identification library and the card's hardware-interface object.
class CardSource {
 public:
  virtual ~CardSource() = default;
  // False when the broker, the library or its export is missing (then nothing is enumerated).
  virtual bool Open(const CString& libraryPath) = 0;
  virtual void Close() = 0;
  virtual INT Count() = 0;
  // Name, display name and device name of broker device i + 1, into 128-byte buffers. False when
  // the broker raised: the buffers hold what was written before.
  virtual bool Names(INT i, char* name, char* displayName, char* deviceName) = 0;
  virtual bool Identify(const char* name, const char* displayName, INT* identInfo, INT* identCode) = 0;
  // The trial build: the capability reply stored in the descriptor; 1 when the card is usable.
  virtual BOOL TryBuildDevice(CardInfo& card) = 0;
};
std::unique_ptr<CardSource> MakeBrokerCardSource();

using CardInfos = std::vector<std::unique_ptr<CardInfo>>;

class TVDeviceFactory final : public KORVAN::BASE::Object {
 public:
  // Null arguments: the broker source and the default creators.
  explicit TVDeviceFactory(CardSource* source = nullptr, const DeviceCreators* creators = nullptr);
  ~TVDeviceFactory();
  TVDeviceFactory(const TVDeviceFactory&) = delete;
  TVDeviceFactory& operator=(const TVDeviceFactory&) = delete;

  const char16_t* GetClassName() const override { return u"TVDeviceFactory"; }
  // New, not yet created devices in enumeration order. A filter selects by display name (case
  // ignored); an empty display name matches no filter.
  std::vector<std::unique_ptr<TVDevice>> Enumerate(const CString& libraryPath, const CString* filter);
  // The descriptors Enumerate builds its devices from, numbered and joined.
  CardInfos EnumerateCards(const CString& libraryPath, const CString* filter);

  static BOOL CanMerge(const CardInfo& a, const CardInfo& b);
  static void NumberEqualNames(CardInfos& cards);
  static void JoinComboBoards(CardInfos& cards);

 private:
  std::unique_ptr<CardSource> m_pOwnedSource;
  CardSource* m_pSource;
  const DeviceCreators& m_creators;
  KORVAN::LOG::NamedLogger* m_pLogger;
};

}  // namespace KORVAN::DEVICE
