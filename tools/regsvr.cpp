// regsvr [/u] MODULE: loads a module and calls its DllRegisterServer (or, with /u,
// DllUnregisterServer), printing the result. Exit status 0 on success.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/combase.h"
#include "platform/win32/module_file.h"
#include "tools/tool_args.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: regsvr [/u] MODULE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv,
             "regsvr: loads a module and calls its DllRegisterServer (with /u, DllUnregisterServer),\n"
             "printing the result; exit status 0 on success.\n"
             "\n"
             "usage: regsvr [/u] MODULE\n");
  bool unregister = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/u") == 0 || std::strcmp(argv[i], "-u") == 0) {
      unregister = true;
    } else if (!path) {
      path = argv[i];
    } else {
      return usage();
    }
  }
  if (!path) return usage();

  // dlopen searches the library path for a bare name; a name with a slash is taken as given,
  // and looked at first: the loader trusts the file's headers and dies on a truncated one.
  std::string why;
  if (std::strchr(path, '/') != nullptr && !ModuleFileIsWhole(path, &why)) {
    std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path, why.c_str());
    return 3;
  }
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path, dlerror());
    return 3;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto call = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(module, entry));
  if (!call) {
    std::fprintf(stderr, "regsvr: %s has no %s\n", path, entry);
    dlclose(module);
    return 4;
  }
  HRESULT hr = call();
  std::printf("%s in %s: 0x%08X (%s)\n", entry, path, static_cast<unsigned>(hr), SUCCEEDED(hr) ? "succeeded" : "failed");
  dlclose(module);
  return SUCCEEDED(hr) ? 0 : 1;
}
