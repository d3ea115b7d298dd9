/*
 * Lists the transition effects that plug-in libraries offer and creates running effects from that
 * list. LoadEffects opens each library just long enough to copy its effects' details into entries,
 * so an entry needs no loaded library. CreateEffectItem loads the chosen entry's library again and
 * hands that reference to the new item, whose calls go through function pointers into it.
 * ReleaseEffectItem therefore destroys the item before it frees the library.
 */
#include "player/pages/media/trans_effect_list.h"

#include <new>

#include "platform/win32/file.h"
#include "platform/win32/module.h"
#include "player/base/log_tracker.h"

namespace {

// The player's name buffer: 260 bytes of which the plug-in is told 255.
constexpr int kNameBufferBytes = 260;
// Smaller than the real buffer, so a plug-in that puts its terminator just past the size it was
// given still writes inside the array.
constexpr int kNameSizeGiven = 255;

template <class Fn>
Fn Export(HMODULE module, const char* name) {
  // The cast checks nothing: Fn must match the signature exported under that name. A missing
  // export comes back as null.
  return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

}  // namespace

CEffectItem::~CEffectItem() {
  // Calls into the plug-in, so its library must still be loaded when an item is deleted.
  if (destroy_ != nullptr) destroy_(handle_);
}

int CEffectItem::Draw(HDC target, const RECT* screen, HDC memory, HBITMAP oldBitmap, const RECT* oldSource,
                      const RECT* oldDest, HBITMAP newBitmap, const RECT* newSource, const RECT* newDest) {
  return draw_(handle_, target, screen, memory, oldBitmap, oldSource, oldDest, newBitmap, newSource, newDest);
}

CTransEffectList::~CTransEffectList() = default;

// Entries already listed stay, so loading the same folder twice without Clear lists its effects
// twice.
void CTransEffectList::LoadEffects(const CString& folder) {
  const CString pattern = folder + u"/*.so";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while, continue jumps to the condition, so the search still moves on to the next
    // file.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const CString path = folder + u"/" + CString(found.cFileName);
    HMODULE library = LoadLibraryW(path);
    if (library == nullptr) continue;
    auto getNum = Export<GetEffectNumFn>(library, TRANSITION_EXPORT_GET_EFFECT_NUM);
    auto getName = Export<GetEffectNameFn>(library, TRANSITION_EXPORT_GET_EFFECT_NAME);
    auto getTime = Export<GetTransitionTimeFn>(library, TRANSITION_EXPORT_GET_TRANSITION_TIME);
    // One missing export leaves the whole library out of the list; it is still freed below.
    const bool complete = getNum != nullptr && getName != nullptr && getTime != nullptr &&
                          GetProcAddress(library, TRANSITION_EXPORT_CREATE_EFFECT) != nullptr &&
                          GetProcAddress(library, TRANSITION_EXPORT_DESTROY_EFFECT) != nullptr &&
                          GetProcAddress(library, TRANSITION_EXPORT_DRAW_EFFECT) != nullptr;
    if (complete) {
      unsigned count = static_cast<unsigned>(getNum());
      if (count > kMaxEffectsPerLibrary) {
        KORVAN::LOG::ScopedLogger log(u"Picture");
        KORVAN::LOG::LogWarn(log.get(), u"Effect library %s claims %u effects; reading %u", path.GetString(), count,
                             kMaxEffectsPerLibrary);
        count = kMaxEffectsPerLibrary;
      }
      for (unsigned index = 0; index < count; ++index) {
        auto entry = std::unique_ptr<CTransEffectInfo>(new (std::nothrow) CTransEffectInfo);
        if (entry == nullptr) continue;
        entry->libraryPath = path;
        entry->effectIndex = static_cast<int>(index);
        char name[kNameBufferBytes] = {};
        getName(static_cast<int>(index), name, kNameSizeGiven);
        // A plug-in that fills the whole buffer without a terminator still gives a bounded name.
        name[kNameBufferBytes - 1] = '\0';
        entry->name = CString(name);
        entry->transitionTime = getTime(static_cast<int>(index));
        entries_.push_back(std::move(entry));
      }
    }
    // The entries hold copies of the path, name and time, with no pointer into the library, so it
    // can go now.
    FreeLibrary(library);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

int CTransEffectList::FindByName(const CString& name) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

CEffectItem* CTransEffectList::CreateEffectItem(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  const CTransEffectInfo& info = *entries_[static_cast<size_t>(index)];
  // This overwrites the module of an item made earlier; that item frees its library through its
  // own copy.
  module_ = LoadLibraryW(info.libraryPath);
  if (module_ == nullptr) return nullptr;
  auto create = Export<CreateEffectFn>(module_, TRANSITION_EXPORT_CREATE_EFFECT);
  auto destroy = Export<DestroyEffectFn>(module_, TRANSITION_EXPORT_DESTROY_EFFECT);
  auto draw = Export<DrawEffectExFn>(module_, TRANSITION_EXPORT_DRAW_EFFECT_EX);
  const TransitionEffectHandle handle = create != nullptr ? create(info.effectIndex) : 0;
  // A handle of 0 means that the plug-in made no effect.
  if (handle == 0 || destroy == nullptr || draw == nullptr) {
    // A handle made by a library without its other half is given back before the library goes.
    if (handle != 0 && destroy != nullptr) destroy(handle);
    FreeLibrary(module_);
    module_ = nullptr;
    return nullptr;
  }
  auto* item = new (std::nothrow) CEffectItem(handle, destroy, draw);
  if (item == nullptr) {
    destroy(handle);
    FreeLibrary(module_);
    module_ = nullptr;
    return nullptr;
  }
  // The item and the list now name the same module, but there is one reference, freed once in
  // ReleaseEffectItem.
  item->module_ = module_;
  return item;
}

void CTransEffectList::ReleaseEffectItem(CEffectItem* item) {
  // Read before the delete, since the item's copy is gone afterwards.
  void* module = item != nullptr ? item->module_ : module_;
  delete item;
  if (module != nullptr) FreeLibrary(module);
  // Releasing an older item from a different library leaves module_ on the effect made last.
  if (module == module_) module_ = nullptr;
}

// A running item is unaffected: it holds its own handle and functions and refers to no entry.
// Indexes obtained earlier no longer apply.
void CTransEffectList::Clear() { entries_.clear(); }
