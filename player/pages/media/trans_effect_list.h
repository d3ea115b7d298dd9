// The slideshow's transition effects: CTransEffectList finds the plug-in libraries of a folder
// and lists their effects by name and transition time; CEffectItem is one running effect, through
// which the slideshow draws each step. A library is loaded only while it is listed and while one
// of its effects runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "interfaces/transition_effect.h"
#include "platform/mfc/cstring.h"

// One effect found.
struct CTransEffectInfo {
  CString libraryPath;
  int effectIndex = 0;
  CString name;
  int transitionTime = 0;  // milliseconds
};

class CEffectItem {
 public:
  CEffectItem(TransitionEffectHandle handle, DestroyEffectFn destroy, DrawEffectExFn draw)
      : handle_(handle), destroy_(destroy), draw_(draw) {}
  virtual ~CEffectItem();
  CEffectItem(const CEffectItem&) = delete;
  CEffectItem& operator=(const CEffectItem&) = delete;

  // One step: DrawEffectEx with the handle and the nine drawing arguments; nonzero while it goes on.
  int Draw(HDC target, const RECT* screen, HDC memory, HBITMAP oldBitmap, const RECT* oldSource,
           const RECT* oldDest, HBITMAP newBitmap, const RECT* newSource, const RECT* newDest);

 private:
  friend class CTransEffectList;

  TransitionEffectHandle handle_;
  DestroyEffectFn destroy_;
  DrawEffectExFn draw_;
  void* module_ = nullptr;  // the library reference the list took for this item
};

class CTransEffectList {
 public:
  // A library claiming more effects than this is read up to here: a count of -1 taken as
  // unsigned would otherwise list four billion entries.
  static constexpr unsigned kMaxEffectsPerLibrary = 256;

  CTransEffectList() = default;
  virtual ~CTransEffectList();
  CTransEffectList(const CTransEffectList&) = delete;
  CTransEffectList& operator=(const CTransEffectList&) = delete;

  // Appends the effects of every "*.so" in the folder, in the order the search returns them.
  void LoadEffects(const CString& folder);
  int GetCount() const { return static_cast<int>(entries_.size()); }
  CString GetName(int index) const { return entries_[static_cast<size_t>(index)]->name; }
  int GetTransitionTime(int index) const { return entries_[static_cast<size_t>(index)]->transitionTime; }
  const CTransEffectInfo& GetInfo(int index) const { return *entries_[static_cast<size_t>(index)]; }
  // The first entry of that exact name, or -1.
  int FindByName(const CString& name) const;

  // Loads the entry's library and creates its effect; null (library freed) on any failure.
  CEffectItem* CreateEffectItem(int index);
  // Deletes the item (DestroyEffect), then frees its library; a null item only frees the library
  // of the running effect. Each item holds its own reference, so an item made while another one
  // lives never loses its code.
  void ReleaseEffectItem(CEffectItem* item);
  void Clear();

  // The library of the effect made last (null when none, or once it was released).
  void* RunningModule() const { return module_; }

 private:
  std::vector<std::unique_ptr<CTransEffectInfo>> entries_;
  void* module_ = nullptr;
};
