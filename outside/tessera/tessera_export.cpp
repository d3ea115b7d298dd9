// The module's one export, in both call forms its callers use (interfaces/tessera.h).
#include <cstring>

#include "interfaces/tessera.h"
#include "outside/tessera/card_identification.h"

extern "C" __attribute__((visibility("default"))) int ZELK_GetTesseraEx(const char* name, const char* path,
                                                                        void* third, void* fourth, void* fifth,
                                                                        void*) {
  auto id = IdentifyCard(name ? name : "", path ? path : "");
  if (!id) return 0;
  if (third == nullptr) {
    // Graph objects: card id, and the class of the card's device-API object.
    if (fourth) *static_cast<int*>(fourth) = id->code;
    if (fifth) std::memcpy(fifth, &id->deviceApiClass, sizeof(GUID));
  } else {
    // Device lists: capability bits and model code.
    *static_cast<int*>(third) = id->capabilities;
    if (fourth) *static_cast<int*>(fourth) = id->code;
  }
  return 1;
}
