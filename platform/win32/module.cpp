/*
 * Provides the Windows module and resource calls on top of the ELF loader and plain files. An
 * HMODULE is the base address dladdr reports for a loaded object, so addresses, dlopen handles and
 * the loader's list can all be brought to the same value and compared. LoadLibraryW and
 * FreeLibrary keep their dlopen handles in a counted table. Resources and strings come from a data
 * folder named after the module and stay in a cache that is never emptied. Each of the two tables
 * has its own mutex.
 */
#include "platform/win32/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/win32/module_file.h"
#include "platform/win32/sync.h"
#include "platform/win32/utf.h"

// HRSRC and HGLOBAL both point to this object, and LockResource hands out the address of its
// bytes, so they must not change once it is in the cache.
struct ResourceInfo {
  std::vector<BYTE> bytes;
};

namespace {

namespace fs = std::filesystem;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// readlink adds no terminator, so the string is built from the returned length. It is empty when
// the link cannot be read.
std::string ProgramPath() {
  std::vector<char> link(4096);
  const ssize_t length = readlink("/proc/self/exe", link.data(), link.size() - 1);
  return length > 0 ? std::string(link.data(), static_cast<size_t>(length)) : std::string();
}

// "libkbxts2.so.1", "kbxts2.dll", "kbxts2" -> "kbxts2": the name a module goes by.
std::string ModuleNameOf(std::string_view file) {
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // ".so" counts only at the end or before a further dot, which covers version suffixes such as
  // ".so.1".
  if (auto so = file.find(".so"); so != std::string_view::npos &&
                                  (so + 3 == file.size() || file[so + 3] == '.')) {
    file = file.substr(0, so);
  } else {
    for (std::string_view extension : {".dll", ".ax", ".exe"}) {
      if (EndsWithNoCase(file, extension)) {
        file.remove_suffix(extension.size());
        break;
      }
    }
  }
  // The size test keeps a module called just "lib" from ending up with an empty name.
  if (file.size() > 3 && file.starts_with("lib")) file.remove_prefix(3);
  return std::string(file);
}

// One loaded object: where it starts (dladdr's base, our HMODULE) and its file.
struct LoadedObject {
  HMODULE base = nullptr;
  std::string path;
};

std::vector<LoadedObject> LoadedObjects() {
  // The callback runs under the loader's list lock, and dladdr takes the loader's main lock,
  // which dlopen holds while it takes the list lock: so note addresses first, resolve after.
  struct Seen {
    const void* firstLoad;
    std::string name;
  };
  std::vector<Seen> seen;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          // The first loaded segment is enough: any address inside an object leads dladdr to its
          // base. The name is copied because the object may be unloaded before it is used.
          if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
          static_cast<std::vector<Seen>*>(data)->push_back(
              {reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr),
               info->dlpi_name != nullptr ? info->dlpi_name : ""});
          break;
        }
        return 0;
      },
      &seen);
  std::vector<LoadedObject> objects;
  for (Seen& object : seen) {
    Dl_info where{};
    if (dladdr(object.firstLoad, &where) == 0 || where.dli_fbase == nullptr) continue;  // unloaded meanwhile
    // The program is listed with an empty name.
    objects.push_back({where.dli_fbase, object.name.empty() ? ProgramPath() : std::move(object.name)});
  }
  return objects;
}

// Gives an empty string for anything that is not the base of an object loaded at this moment;
// callers use that as their test for a valid module.
std::string PathOfModule(HMODULE module) {
  for (const LoadedObject& object : LoadedObjects()) {
    if (object.base == module) return object.path;
  }
  return {};
}

// l_ld points to the object's dynamic section, which lies inside its mapping, so ModuleOfAddress
// can resolve it. l_addr would not do: it is a load offset, and 0 for a program linked at a fixed
// address.
HMODULE BaseOfHandle(void* handle) {
  link_map* map = nullptr;
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  return ModuleOfAddress(map->l_ld);
}

// The folders the dynamic loader would search for a library the program asks for.
std::vector<std::string> ProgramSearchPath() {
  std::vector<std::string> folders;
  void* program = dlopen(nullptr, RTLD_NOW);
  if (program == nullptr) return folders;
  Dl_serinfo size{};
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
    // The entry list has a variable length, so the first dlinfo call asks for its size. Elements
    // of max_align_t give the buffer the alignment Dl_serinfo needs, and the extra one makes up
    // for the division rounding down.
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    *info = size;
    // The second call needs the size and count from the first one already in the buffer, which is
    // why they are copied in before it.
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
      // The folder names lie in the temporary buffer and are copied into strings here.
      for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
    }
  }
  dlclose(program);
  return folders;
}

// File names a bare module name may have on disk.
std::vector<std::string> FileNamesFor(const std::string& name) {
  // The name as given comes first. "kbxts2.dll" also yields "kbxts2.so" and "libkbxts2.so", while
  // a name that contains ".so" is tried only as it stands.
  std::vector<std::string> names{name};
  const std::string stem = ModuleNameOf(name);
  const bool hasSo = name.find(".so") != std::string::npos;
  if (!hasSo) {
    names.push_back(stem + ".so");
    names.push_back("lib" + stem + ".so");
  }
  return names;
}

// References taken by LoadLibraryW, per module, with the dlopen handle they stand for.
struct Loaded {
  // Each LoadLibraryW call adds one reference here and one in the loader, and FreeLibrary gives
  // both back, so the two counts move together.
  void* handle = nullptr;
  int references = 0;
};
struct ModuleTable {
  std::mutex mutex;
  std::map<HMODULE, Loaded> loaded;
};
ModuleTable& Modules() {
  static auto* table = new ModuleTable;  // never destroyed: modules may be freed at exit
  return *table;
}

// Resources read once per folder and kept for the life of the process, so a locked pointer stays
// valid whatever the caller does with the module afterwards.
struct FolderResources {
  // The map owns the objects through pointers, so an HRSRC stays valid while more files are added.
  std::map<std::string, std::unique_ptr<ResourceInfo>> files;  // by "type/name", lower case
  bool stringsRead = false;
  std::map<UINT, std::u16string> strings;
};
struct ResourceCache {
  std::mutex mutex;
  std::map<std::string, FolderResources> folders;
};
ResourceCache& Resources() {
  static auto* cache = new ResourceCache;
  return *cache;
}

// Brings a resource name or type to one spelling for both the cache key and the file search: the
// integer 12 and the text "#12" give "12", and "Logo" gives "logo".
std::string ResourcePart(LPCWSTR part) {
  if (IS_INTRESOURCE(part)) return std::to_string(reinterpret_cast<ULONG_PTR>(part));
  std::string text = Utf16ToUtf8(part);
  // A "#123" name means the integer 123, as on Windows.
  if (text.size() > 1 && text[0] == '#' &&
      std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    text.erase(0, 1);
  }
  std::transform(text.begin(), text.end(), text.begin(), AsciiLower);
  return text;
}

enum class EntryKind { kFolder, kFile, kFileAnyExtension };

// The entry of `folder` named `wanted`, ignoring case (and, for kFileAnyExtension, whatever
// follows the first '.'); an exact match wins.
std::string FindEntry(const fs::path& folder, const std::string& wanted, EntryKind kind) {
  std::error_code error;
  std::string found;
  // With the error code a folder that cannot be opened gives an empty loop, and so an empty
  // result, not an exception.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (kind == EntryKind::kFolder ? !entry.is_directory(error) : !entry.is_regular_file(error)) continue;
    std::string name = entry.path().filename().string();
    // "logo.v2.png" is compared as "logo".
    if (kind == EntryKind::kFileAnyExtension) name = name.substr(0, name.find('.'));
    if (name == wanted) return entry.path().string();
    // Remembers the first match that differs in case, but goes on looking for an exact one.
    // Directory order is unspecified, so among several such matches no particular one is promised.
    if (found.empty() && EqualNoCase(name, wanted)) found = entry.path().string();
  }
  return found;
}

bool ReadFile(const std::string& path, std::vector<BYTE>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// strings.txt: "<id> <text>" per line, UTF-8; "\n", "\t" and "\\" escapes; '#' starts a comment
// line. Lines that do not parse are skipped.
std::map<UINT, std::u16string> ParseStrings(const std::string& text) {
  std::map<UINT, std::u16string> strings;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline leaves the '\r' of a Windows line end in place; it would otherwise become part of
    // the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    // The limit of five digits keeps stoul within range, and the test for 0xFFFF then rejects
    // values such as 70000.
    if (digits == 0 || digits > 5 || (digits < line.size() && line[digits] != ' ' && line[digits] != '\t')) continue;
    const unsigned long id = std::stoul(line.substr(0, digits));
    if (id > 0xFFFF) continue;
    std::string value;
    // Skips exactly one separator, so further blanks belong to the text. The min covers a line
    // that holds just an id, which gives an empty string. If an id occurs twice, the later line
    // wins.
    for (size_t i = std::min(digits + 1, line.size()); i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        // Any character other than 'n' and 't' stands for itself after a backslash, which also
        // covers "\\". A backslash at the very end of the line is kept.
        value += next == 'n' ? '\n' : next == 't' ? '\t' : next;
      } else {
        value += line[i];
      }
    }
    strings[static_cast<UINT>(id)] = Utf8ToUtf16(value);
  }
  return strings;
}

fs::path FindDataFolder() {
  // A folder set in the environment is taken as it is, without a look at whether it exists.
  if (const char* overridden = std::getenv("CORVEXA_DATA_DIR"); overridden != nullptr && *overridden != 0) {
    return overridden;
  }
  std::error_code error;
  // Climbs from the program's folder: for /opt/app/bin/prog it tries /opt/app/bin/data,
  // /opt/app/data, /opt/data and /data. The parent of the root is the root itself, so without the
  // break the loop would not end.
  for (fs::path folder = fs::path(ProgramPath()).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (fs::is_directory(folder / "data", error)) return folder / "data";
    if (folder == folder.root_path()) break;
  }
  return {};
}

// dlopen of a file that exists, after the look at its headers that the loader does not take: it
// maps what they describe and the process dies on a truncated or damaged file.
void* OpenModuleFile(const std::string& path, bool& damaged) {
  std::string why;
  // A path that does not exist skips the check and is left to dlopen, so it counts as not found
  // and not as damaged.
  if (access(path.c_str(), F_OK) == 0 && !ModuleFileIsWhole(path, &why)) {
    std::fprintf(stderr, "module %s is damaged: %s\n", path.c_str(), why.c_str());
    damaged = true;
    return nullptr;
  }
  // RTLD_NOW resolves all functions at once, so an unresolved one makes the load fail here and not
  // at a later call.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

HMODULE ModuleOfAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr || *fileName == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string name = Utf16ToUtf8(fileName);
  void* handle = nullptr;
  bool damaged = false;
  if (name.find('/') != std::string::npos) {
    handle = OpenModuleFile(name, damaged);
  } else {
    // The program's own folder is searched before the loader's. Within a folder the names are
    // tried in the order of FileNamesFor, and a nearer folder beats a better name.
    std::vector<std::string> folders{fs::path(ProgramPath()).parent_path().string()};
    for (std::string& folder : ProgramSearchPath()) folders.push_back(std::move(folder));
    const std::vector<std::string> names = FileNamesFor(name);
    for (const std::string& folder : folders) {
      for (const std::string& file : names) {
        // Module names ignore case, as callers written for Windows expect.
        const std::string path = FindEntry(folder, file, EntryKind::kFile);
        if (path.empty()) continue;
        handle = OpenModuleFile(path, damaged);
        // A damaged file ends the whole search, so that no other copy is loaded in its place and
        // the caller gets ERROR_BAD_EXE_FORMAT. An intact file that dlopen refuses lets the search
        // go on.
        if (handle != nullptr || damaged) break;
      }
      if (handle != nullptr || damaged) break;
    }
    // Last, whatever the loader finds by itself (its cache, the system folders).
    for (size_t i = 0; handle == nullptr && !damaged && i < names.size(); ++i) {
      handle = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
  if (handle == nullptr) {
    SetLastError(damaged ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  HMODULE module = BaseOfHandle(handle);
  if (module == nullptr) {
    dlclose(handle);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The table is locked only after dlopen has returned. Module initializers run inside dlopen and
  // may call LoadLibraryW themselves, which would deadlock on this mutex.
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> lock(table.mutex);
  Loaded& loaded = table.loaded[module];
  loaded.handle = handle;  // the loader hands out one handle per object
  ++loaded.references;
  SetLastError(ERROR_SUCCESS);
  return module;
}

BOOL FreeLibrary(HMODULE module) {
  void* handle = nullptr;
  {
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.loaded.find(module);
    if (it != table.loaded.end()) {
      // The handle is copied out and closed after the lock is released: dlclose can run the
      // module's destructors, and those may come back into these functions.
      handle = it->second.handle;
      if (--it->second.references == 0) table.loaded.erase(it);
    }
  }
  if (handle != nullptr) {
    dlclose(handle);
    return TRUE;
  }
  // The program and libraries that came in without LoadLibraryW have no entry in the table.
  // Freeing them succeeds but unloads nothing.
  if (module != nullptr && !PathOfModule(module).empty()) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  // A small integer in place of a name is an ordinal; it is refused before dlsym could read it as
  // a pointer.
  if (procName == nullptr || IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (module == nullptr) module = GetModuleHandleW(nullptr);
  const std::string path = PathOfModule(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOLOAD gives a handle only for an object that is already loaded, so a lookup does not
  // load anything. The program itself is opened through the null name.
  void* handle = module == GetModuleHandleW(nullptr) ? dlopen(nullptr, RTLD_NOW)
                                                     : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(handle, procName);
  // Gives back just the reference taken above, so the lookup leaves the loader's count unchanged.
  dlclose(handle);
  // dlsym also searches what the module depends on; only the module's own exports count.
  if (symbol == nullptr || ModuleOfAddress(symbol) != module) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) {
    // Worked out once, on the first call. The base address remains valid after dlclose because the
    // program itself is not unloaded.
    static HMODULE program = [] {
      void* handle = dlopen(nullptr, RTLD_NOW);
      HMODULE base = BaseOfHandle(handle);
      if (handle != nullptr) dlclose(handle);
      return base;
    }();
    return program;
  }
  const std::string name = Utf16ToUtf8(moduleName);
  const bool byPath = name.find('/') != std::string::npos;
  std::error_code error;
  // Both sides are made canonical, so symbolic links and ".." do not prevent a match. Without a
  // slash the bare names are compared: "KBXTS2.DLL" finds libkbxts2.so.1. Neither way adds a
  // reference to the module.
  const fs::path wantedPath = byPath ? fs::weakly_canonical(name, error) : fs::path();
  const std::string wantedName = ModuleNameOf(name);
  for (const LoadedObject& object : LoadedObjects()) {
    if (object.path.empty()) continue;
    const bool match = byPath ? fs::weakly_canonical(object.path, error) == wantedPath
                              : EqualNoCase(ModuleNameOf(object.path), wantedName);
    if (match) return object.base;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  const std::string found = module == nullptr ? ProgramPath() : PathOfModule(module);
  if (found.empty()) {
    SetLastError(module == nullptr ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    return 0;
  }
  const std::u16string path = Utf8ToUtf16(found);
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // One unit is needed for the terminator. A path of 10 units with size 10 is cut to 9 and returns
  // 10, the full size; with size 11 it fits and also returns 10, so callers tell the two apart by
  // the last error.
  if (path.size() + 1 > size) {
    std::copy(path.begin(), path.begin() + (size - 1), fileName);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(path.begin(), path.end(), fileName);
  fileName[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

// For a module file libkbxts2.so the result is the folder "kbxts2" inside the data folder. It is
// not checked for existence; an empty result means that the module or the data folder was not
// found.
std::string ModuleDataFolder(HMODULE module) {
  const std::string path = module == nullptr ? ProgramPath() : PathOfModule(module);
  if (path.empty()) return {};
  const fs::path data = FindDataFolder();
  if (data.empty()) return {};
  return (data / ModuleNameOf(path)).string();
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string folder = ModuleDataFolder(module);
  if (folder.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const std::string typePart = ResourcePart(type);
  const std::string namePart = ResourcePart(name);
  const std::string key = typePart + "/" + namePart;
  ResourceCache& cache = Resources();
  // Held across the disk search as well, so two threads asking for the same resource cannot both
  // read it and add it.
  std::lock_guard<std::mutex> lock(cache.mutex);
  FolderResources& resources = cache.folders[folder];
  // Only successful reads are cached. After a failure the next call searches the disk again and
  // can find a file added since.
  if (auto it = resources.files.find(key); it != resources.files.end()) return it->second.get();
  const std::string typeFolder = FindEntry(folder, typePart, EntryKind::kFolder);
  if (typeFolder.empty()) {
    SetLastError(fs::is_directory(folder) ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const std::string file = FindEntry(typeFolder, namePart, EntryKind::kFileAnyExtension);
  auto info = std::make_unique<ResourceInfo>();
  if (file.empty() || !ReadFile(file, info->bytes)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The pointer is taken before the move, which leaves `info` empty.
  HRSRC found = info.get();
  resources.files.emplace(key, std::move(info));
  return found;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // FindResourceW has already read the bytes, so the same pointer serves as the loaded handle.
  return resource;
}

LPVOID LockResource(HGLOBAL data) {
  if (data == nullptr) return nullptr;
  auto* info = static_cast<ResourceInfo*>(data);
  // An empty resource still locks to a valid (empty) place.
  static BYTE empty = 0;
  // data() of an empty vector may be null, which a caller would take for a failure.
  return info->bytes.empty() ? &empty : info->bytes.data();
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(resource->bytes.size());
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  if (buffer == nullptr || bufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string folder = ModuleDataFolder(instance);
  const std::u16string* text = nullptr;
  if (!folder.empty()) {
    ResourceCache& cache = Resources();
    std::lock_guard<std::mutex> lock(cache.mutex);
    FolderResources& resources = cache.folders[folder];
    if (!resources.stringsRead) {
      std::vector<BYTE> bytes;
      if (ReadFile(folder + "/strings.txt", bytes)) {
        resources.strings = ParseStrings(std::string(bytes.begin(), bytes.end()));
      }
      // Set even when the file could not be read, so strings.txt is tried once per folder and a
      // file added later is not noticed.
      resources.stringsRead = true;
    }
    // The pointer is used after the lock is released. That holds because a folder's strings do not
    // change once stringsRead is set.
    if (auto it = resources.strings.find(id); it != resources.strings.end()) text = &it->second;
  }
  // An empty text is reported as not found, since a return value of 0 means failure.
  if (text == nullptr || text->empty()) {
    if (bufferMax > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // With bufferMax 0 the buffer argument is really the address of a pointer, which receives the
  // cached text itself. The caller may read it but must not change or free it.
  if (bufferMax == 0) {
    *reinterpret_cast<LPCWSTR*>(buffer) = text->c_str();
    return static_cast<int>(text->size());
  }
  // Leaves one unit for the terminator: a text of 5 units with bufferMax 4 stores 3 and returns 3.
  const size_t length = std::min<size_t>(text->size(), static_cast<size_t>(bufferMax) - 1);
  std::copy(text->begin(), text->begin() + static_cast<std::ptrdiff_t>(length), buffer);
  buffer[length] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(length);
}
