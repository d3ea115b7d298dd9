// Small helpers over the registry store for registration records.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/win32/registry.h"

std::u16string RegistryGuidText(const GUID& guid);
// Creates the key path under the hive and sets one string value (empty name: the default value).
LONG RegistryWriteString(HKEY hive, const std::u16string& path, const std::u16string& name,
                         const std::u16string& value);
LONG RegistryWriteValue(HKEY hive, const std::u16string& path, const std::u16string& name, DWORD type,
                        const BYTE* data, DWORD size);
std::vector<BYTE> RegistryReadValue(HKEY hive, const std::u16string& path, const std::u16string& name,
                                    DWORD* type = nullptr);
std::u16string RegistryReadString(HKEY hive, const std::u16string& path, const std::u16string& name);
std::vector<std::u16string> RegistrySubkeys(HKEY hive, const std::u16string& path);
// Deletes the key with its subtree, then each parent left empty by it, so that a
// registration followed by its removal leaves the store as it was.
LONG RegistryDeleteAndPrune(HKEY hive, const std::u16string& path);

CORVEXA_EXPORT_END
