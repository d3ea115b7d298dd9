// The store of page mementos: a page that may be deleted while the user is away leaves its state
// here under its class name and takes it back when it is made again.
#pragma once

#include <vector>

#include "platform/win32/types.h"

class CObject;

struct MementoRecord {
  WCHAR key[260] = {};
  WCHAR type[260] = {};
  CObject* memo = nullptr;  // owned by the store while stored
};

class CZelkMemento {
 public:
  CZelkMemento() = default;
  virtual ~CZelkMemento();
  CZelkMemento(const CZelkMemento&) = delete;
  CZelkMemento& operator=(const CZelkMemento&) = delete;

  BOOL Add(const MementoRecord& record);
  // Index of the first record with that key (and the record), -1 when there is none.
  int Find(const WCHAR* key, MementoRecord*& record);
  // Removes the record without deleting its memo.
  BOOL RemoveAt(int index);
  int GetCount() const { return static_cast<int>(records_.size()); }

 private:
  std::vector<MementoRecord> records_;
};
