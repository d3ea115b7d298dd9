// One program list: the programs of one capture device, input source and country, with a small
// header, stored enciphered as XML in its own file.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"
#include "player/base/log_tracker.h"
#include "player/data/object.h"
#include "player/data/program_info.h"

namespace KORVAN::PROGRAM {

class ProgramInfos final : public KORVAN::BASE::Object {
 public:
  // A list stored at `filePath`; nothing is read until Load.
  explicit ProgramInfos(const CString& filePath);
  // A new, changed list under a generated, unique name in the generated-lists folder
  // (created when missing).
  ProgramInfos();
  // Saves a list that is still changed.
  ~ProgramInfos();
  ProgramInfos(const ProgramInfos&) = delete;
  ProgramInfos& operator=(const ProgramInfos&) = delete;

  const char16_t* GetClassName() const override { return u"ProgramInfos"; }

  // Appends the stored records to the list and takes the header from the file, then sorts by
  // channel number. 1 on success. 0 when the file cannot be read or deciphered (a FIFO or a
  // device in its place is refused at once), or is not a program list; a file named as a list
  // (IsListFileName) that deciphers but does not parse as one is renamed aside (the new name is
  // free of ".xml", so it is never taken up as a list again) and nothing is added. A file of
  // another name is left as it is.
  int Load();
  // Writes a changed list: the enciphered file replaces the old one only when fully written.
  // 1 when saved or nothing was changed; 0 when the write failed, and then the old file and
  // every changed flag stay as they were.
  int Save();
  BOOL IsModified() const;

  int GetCount() const { return static_cast<int>(m_records.size()); }
  // position must be below GetCount.
  BaseProgramInfo* GetProgram(int position) const { return m_records[static_cast<size_t>(position)].get(); }
  // Takes ownership; list changed.
  void Add(BaseProgramInfo* record);
  // By CompareChannelNumber; the changed flag stays.
  void Sort();
  // "major[.minor]" numbers compared as signed pairs; a strict less-than.
  static bool CompareChannelNumber(const BaseProgramInfo& a, const BaseProgramInfo& b);
  CString GetFileName() const { return m_filePath; }
  CString GetName() const { return name; }
  CString GetDevice() const { return device; }
  CString GetSubtype() const { return subtype; }

  // Finders, stepping, editing, housekeeping and cloning (program_list_ops.cpp). The finders
  // and GetNeighbour throw std::invalid_argument instead of returning null.
  BaseProgramInfo* Find(const CString& channel, INT serviceClass, BOOL showScrambled) const;
  BaseProgramInfo* Find(LONG uid, BOOL showScrambled) const;
  BaseProgramInfo* Find(LONG frequency, LONG serviceId, BOOL showScrambled) const;
  BaseProgramInfo* GetNeighbour(BOOL up, LONG uid, BOOL showScrambled, INT serviceClass) const;
  void Insert(int position, BaseProgramInfo* record);
  void RemoveAt(int position);
  void Remove(BaseProgramInfo* record);
  void RemoveAll();
  void ClearModified();
  BOOL DeleteFile();
  void SetUser(const CString& text);
  void SetType(const CString& text);
  void SetSubtype(const CString& text);
  INT GetCountryCode() const;
  // A changed copy under a generated name; the caller owns it.
  ProgramInfos* CloneAs(const CString& listName) const;

  // "PI_<…>.xml", the names lists are made with.
  static bool IsListFileName(std::u16string_view fileName);

  // The generated-lists folder: the documents folder's "Korvan".
  static CString GeneratedListFolder();

  // Header, stored as the root's attributes. Writing a field directly does not mark the list
  // changed.
  CString user;
  BOOL changed = 0;  // header or membership changed since the last load or save
  CString name;
  CString device;
  CString type;
  CString subtype;
  CString country;
  CString region;
  CString tvout;
  CString join;

 private:
  void setAsideDamagedFile();

  KORVAN::LOG::NamedLogger* m_logger = nullptr;
  CString m_filePath;
  std::vector<std::unique_ptr<BaseProgramInfo>> m_records;
};

}  // namespace KORVAN::PROGRAM
