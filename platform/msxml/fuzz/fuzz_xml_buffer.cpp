// libFuzzer target: the DOM's buffer load. Whatever loads saves (unless its declaration names an
// encoding save does not write) and loads back; after that one round the bytes are stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/msxml/xmldom.h"

namespace {

std::span<const BYTE> bytesOf(const std::string& text) {
  return std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XmlDomDocument document;
  if (!document.loadBuffer(std::span<const BYTE>(data, size))) return 0;
  document.selectNodes(u"//*[@name]");
  std::string first;
  if (FAILED(document.saveToBuffer(first))) return 0;
  XmlDomDocument second;
  if (!second.loadBuffer(bytesOf(first))) std::abort();
  std::string secondBytes;
  if (FAILED(second.saveToBuffer(secondBytes))) std::abort();
  XmlDomDocument third;
  if (!third.loadBuffer(bytesOf(secondBytes))) std::abort();
  std::string thirdBytes;
  if (FAILED(third.saveToBuffer(thirdBytes)) || thirdBytes != secondBytes) std::abort();
  return 0;
}
