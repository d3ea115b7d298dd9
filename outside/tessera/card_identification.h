// What Tessera knows of a device: the model table of data/tessera_models.xml (by the vendor and
// product id of the card's bus device) and, for virtual cards, the catalogue's card id.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <optional>
#include <string>
#include <vector>

#include "platform/com/guid.h"

struct CardModel {
  std::string vendor, product;  // four hex digits, lower case
  int code = 0;
  int capabilities = 0;
  std::string name;
};

struct CardIdentity {
  int code = 0;
  int capabilities = 0;
  GUID deviceApiClass{};
};

// The table at `path`; rows with a bad id or code are skipped.
std::vector<CardModel> LoadCardModels(const std::string& path);
// CORVEXA_TESSERA_MODELS, else data/tessera_models.xml beside the module or above it.
std::string DefaultCardModelsPath();
// By path ("virtual:<n>:<name>", an enumerator path with the board's vendor and product id, a
// device node or a sysfs path; a moniker's "@device:" prefix is dropped) or, for virtual cards,
// by name.
std::optional<CardIdentity> IdentifyCard(const std::string& name, const std::string& path);

CORVEXA_EXPORT_END
