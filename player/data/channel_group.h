// Channel groups (favourites): named groups of programs of one device and source, kept in one
// small XML file per device and source whose path the caller chooses.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/list.h"
#include "platform/mfc/object.h"
#include "platform/msxml/xmldom.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

// The entry base; no data of its own.
class CGChannel : public CObject {
  DECLARE_DYNAMIC(CGChannel)

 public:
  CGChannel() = default;
  ~CGChannel() override = default;
};

class CGChannelEx : public CGChannel {
  DECLARE_DYNAMIC(CGChannelEx)

 public:
  CGChannelEx() = default;
  ~CGChannelEx() override = default;

  int m_nUid = 0;          // the program's 1-based number in its list; -1 when the file's was no number
  int m_nLastChannel = 0;  // nonzero marks the entry
};

class CChannelGroup : public CObject {
  DECLARE_DYNAMIC(CChannelGroup)

 public:
  CChannelGroup() = default;
  // Frees the list only: the entries belong to the CProgramGroup, which deletes them.
  ~CChannelGroup() override = default;
  CChannelGroup(const CChannelGroup&) = delete;
  CChannelGroup& operator=(const CChannelGroup&) = delete;

  // Membership goes by lookup: a file may hold its members in any order (a scan writes list
  // order, a hand-edited file anything), and that order is kept.
  CGChannelEx* FindMember(int uid) const;
  // Adds `uid` unless it is a member already: before the first member with a greater uid, else
  // at the end. True when a member was added.
  bool AddMember(int uid);
  // Appends `uid` at the end unless it is a member already.
  bool AppendMember(int uid);
  // Removes and deletes every member of that uid; true when there was one.
  bool RemoveMember(int uid);
  int GetMemberCount() const { return static_cast<int>(m_Channels.GetCount()); }

  CList<CGChannelEx*> m_Channels;
  CString m_strName;
};

class CProgramGroup : public CObject {
  DECLARE_DYNAMIC(CProgramGroup)

 public:
  static constexpr int kDefaultNameCount = 4;

  CProgramGroup() = default;
  // Deletes every entry of every group, then every group.
  ~CProgramGroup() override;
  CProgramGroup(const CProgramGroup&) = delete;
  CProgramGroup& operator=(const CProgramGroup&) = delete;

  // A new object owned by the caller; null when the file cannot be loaded or has no "groups".
  static CProgramGroup* Load(const CString& path);
  static CProgramGroup* ReadGroups(const XmlDomDocument& document);
  // Writes the groups (UTF-16, no white space); E_POINTER for null groups. Nothing is written
  // when a step fails, and an existing file is replaced only once the new one is complete.
  static HRESULT Save(const CString& path, const CProgramGroup* groups);
  // Writes a file of four empty groups named by the default names.
  HRESULT SaveNames(const CString& path) const;

  CString m_strDefaultNames[kDefaultNameCount];
  CList<CChannelGroup*> m_Groups;  // owned, file order
};

// The one rule of the group files that a scan and the channel-group pages share.
// "<user folder>/PG_<country>_<source>_<n>.xml": n 0 for a digital source (5 to 10), else the
// device's analog signal type.
CString ProgramGroupFileName(const CString& userFolder, DWORD country, int sourceType, DWORD analogType);
// The four default group names: `first`, then "<numbered> 1" to "<numbered> 3".
void DefaultGroupNames(const CString& first, const CString& numbered,
                       CString (&names)[CProgramGroup::kDefaultNameCount]);
// Writes the default file: four empty groups named by `names`.
HRESULT SaveDefaultGroups(const CString& path, const CString (&names)[CProgramGroup::kDefaultNameCount]);
// The group file at `path` as a scan and the channel-group pages open it: read when it exists
// (null when it does not read; it is then left as it is), else the default file written with
// `names` and read back (null when that fails), `created` then set. The caller owns the result.
CProgramGroup* LoadGroupFileOrDefault(const CString& path, const CString (&names)[CProgramGroup::kDefaultNameCount],
                                      bool* created);
