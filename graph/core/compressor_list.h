// Internal to graph/core: one category's compressors as the encoder lists show them, and the
// one chosen by name or by position in that list.
#pragma once

#include <string>
#include <vector>

#include "graph/core/category_walk.h"

class CompressorList {
 public:
  // Where the audio and video lists part ways.
  struct Rules {
    REFGUID category;
    DWORD listContext;  // for the list and a choice by position; a choice by name is in-process
    bool anyBagFailureEndsSearch;  // a bag not read exactly S_OK ends a search by name, not only a failed one
    bool nameEvenIfBindFails;      // a name match keeps its name when the compressor does not bind
  };

  explicit CompressorList(const Rules& rules);

  // Only a bag and a name read exactly S_OK list a compressor.
  const std::vector<std::u16string>& Names() const { return m_names; }
  const std::vector<CompressorNameRecord>& NameRecords() const { return m_nameRecords; }
  int Count() const { return static_cast<int>(m_names.size()); }

  // The compressor named whole or in its 8-bit form; the search ends at a bag that does not open.
  HRESULT BindByName(const std::u16string& wanted, IBaseFilter** filter, std::u16string* name) const;
  // Position counts from 1 over the listed compressors, so position n binds the n-th shown.
  HRESULT BindByPosition(int position, IBaseFilter** filter, std::u16string* name) const;

 private:
  Rules m_rules;
  std::vector<std::u16string> m_names;
  std::vector<CompressorNameRecord> m_nameRecords;
};
