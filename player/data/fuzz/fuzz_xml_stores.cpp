// libFuzzer target: the XML stores read through the DOM, satellite files and channel-group files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/mfc/list.h"
#include "platform/msxml/xmldom.h"
#include "player/data/channel_group.h"
#include "player/data/satellite_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlDomDocument document;
  if (!document.loadBuffer(std::span<const BYTE>(data, size))) return 0;
  std::unique_ptr<CSatelliteInfo> satellite(CSatelliteInfo::ReadXml(document));
  std::unique_ptr<CProgramGroup> groups(CProgramGroup::ReadGroups(document));
  return 0;
}
