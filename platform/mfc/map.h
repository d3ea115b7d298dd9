// CMap: keyed values over std::map (iteration in key order), walked with POSITION.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>

#include "platform/mfc/list.h"
#include "platform/mfc/object.h"
#include "platform/win32/types.h"

template <typename KEY, typename ARG_KEY, typename VALUE, typename ARG_VALUE>
class CMap : public CObject {
  using Map = std::map<KEY, VALUE>;

 public:
  CMap() = default;
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  INT_PTR GetCount() const { return static_cast<INT_PTR>(map_.size()); }
  INT_PTR GetSize() const { return GetCount(); }
  bool IsEmpty() const { return map_.empty(); }

  bool Lookup(ARG_KEY key, VALUE& value) const {
    auto it = map_.find(KEY(key));
    if (it == map_.end()) return false;
    value = it->second;
    return true;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { map_[KEY(key)] = value; }
  // Inserts a default value when the key is missing.
  VALUE& operator[](ARG_KEY key) { return map_[KEY(key)]; }
  bool RemoveKey(ARG_KEY key) { return map_.erase(KEY(key)) > 0; }
  void RemoveAll() { map_.clear(); }
  void InitHashTable(UINT, bool = true) {}

  POSITION GetStartPosition() const { return map_.empty() ? nullptr : ToPosition(&*map_.begin()); }
  // Returns the entry at pos and moves pos to the next one (null after the last).
  void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
    const auto* entry = reinterpret_cast<const typename Map::value_type*>(pos);
    key = entry->first;
    value = entry->second;
    auto next = std::next(map_.find(entry->first));
    pos = next == map_.end() ? nullptr : ToPosition(&*next);
  }

 private:
  static POSITION ToPosition(const typename Map::value_type* entry) {
    return reinterpret_cast<POSITION>(const_cast<typename Map::value_type*>(entry));
  }

  Map map_;
};

CORVEXA_EXPORT_END
