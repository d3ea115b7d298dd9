// regdump [HKCU|HKLM|HKCR] [key path]: prints a hive, or one key's subtree, of the registry store
// with value types and values, so a person can see what the programs stored.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

struct HiveName {
  const char* shortName;
  const char* longName;
  HKEY key;
};

int Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "regdump: shows the registry store, reading only (it creates and sets aside nothing).\n"
               "\n"
               "usage: regdump [HKCU|HKLM|HKCR] [key path]\n"
               "  Prints the key and everything below it; without arguments, all three hives.\n"
               "  Key paths use backslashes: regdump HKCU 'Software\\Corvexa TECHNOLOGIES, Inc.'\n"
               "  The store lives in %s\n",
               RegistryStoreFolder().c_str());
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const HiveName hives[] = {{"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                            {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                            {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
  if (argc > 1 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) return Usage(stdout);
  if (argc > 3) return Usage();

  // It only shows: a missing store is not created and a damaged one stays where it is.
  RegistryReadOnly();
  int status = 0;
  bool matched = false;
  for (const auto& hive : hives) {
    if (argc > 1 && strcasecmp(argv[1], hive.shortName) != 0 && strcasecmp(argv[1], hive.longName) != 0) continue;
    matched = true;
    const std::u16string path = argc > 2 ? Utf8ToUtf16(argv[2]) : std::u16string();
    std::string out;
    const LONG result = RegistryDumpTree(hive.key, argc > 2 ? path.c_str() : nullptr, out);
    std::fputs(out.c_str(), stdout);
    if (result != ERROR_SUCCESS) {
      std::fprintf(stderr, "regdump: %s%s%s: %s (error %d)\n", hive.longName, argc > 2 ? "\\" : "",
                   argc > 2 ? argv[2] : "",
                   result == ERROR_FILE_NOT_FOUND        ? "no such key"
                   : result == ERROR_INVALID_PARAMETER   ? "invalid key path"
                   : result == ERROR_CANTOPEN            ? "cannot open the store"
                   : result == ERROR_BADDB               ? "the store is damaged (left as it is)"
                                                         : "cannot read",
                   static_cast<int>(result));
      status = 1;
    }
    if (argc > 1) break;
    std::fputs("\n", stdout);
  }
  RegistryCloseStores();
  if (argc > 1 && !matched) return Usage();  // no hive of that name
  return status;
}
