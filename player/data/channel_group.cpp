/*
 * Turns the XML of a group file into CProgramGroup objects and back, and edits the membership of a
 * single group. Load parses the file and leaves the rest to ReadGroups; Save and SaveNames each
 * build a fresh document from StartDocument and NewGroup and touch the disk only in their last
 * step. LoadGroupFileOrDefault sits on top and, when there is no file, writes the default one and
 * reads it back through Load. Groups and entries are raw pointers in lists, freed by the
 * CProgramGroup destructor or, for a single member, by RemoveMember.
 */
#include "player/data/channel_group.h"

#include <string>

#include "platform/win32/file.h"
#include "player/data/stored_file.h"

IMPLEMENT_DYNAMIC(CGChannel, CObject)
IMPLEMENT_DYNAMIC(CGChannelEx, CGChannel)
IMPLEMENT_DYNAMIC(CChannelGroup, CObject)
IMPLEMENT_DYNAMIC(CProgramGroup, CObject)

namespace {

constexpr char16_t kDeclaration[] = u"version='1.0' encoding='utf-16'";

// A document with the declaration and the "groups" root, ready for its groups.
HRESULT StartDocument(XmlDomDocument& document, XmlDomNode& root) {
  // The declaration must be appended first, because XML allows it only at the very start of a
  // document. The root is merely created here; the callers append it once it is filled.
  XmlDomNode declaration = document.createProcessingInstruction(u"xml", kDeclaration);
  if (!declaration || !document.appendChild(declaration)) return E_FAIL;
  root = document.createElement(u"groups");
  if (!root || !root.setAttribute(u"type", u"TV")) return E_FAIL;
  return S_OK;
}

// An empty node stands for either failure, creation or attribute, so callers need one test only.
XmlDomNode NewGroup(XmlDomDocument& document, const CString& name) {
  XmlDomNode group = document.createElement(u"group");
  if (group && !group.setAttribute(u"name", name.str())) return XmlDomNode();
  return group;
}

}  // namespace

CGChannelEx* CChannelGroup::FindMember(int uid) const {
  for (POSITION pos = m_Channels.GetHeadPosition(); pos;) {
    CGChannelEx* entry = m_Channels.GetNext(pos);
    if (entry->m_nUid == uid) return entry;
  }
  return nullptr;
}

// The walk stops at the first greater uid. Adding 7 to 2, 5, 9 gives 2, 5, 7, 9; adding it to the
// unsorted 9, 2, 5 gives 7, 9, 2, 5, so the list is only as sorted as it was before.
bool CChannelGroup::AddMember(int uid) {
  if (FindMember(uid) != nullptr) return false;
  auto* entry = new CGChannelEx;
  entry->m_nUid = uid;
  for (POSITION pos = m_Channels.GetHeadPosition(); pos; m_Channels.GetNext(pos)) {
    if (m_Channels.GetAt(pos)->m_nUid > uid) {
      m_Channels.InsertBefore(pos, entry);
      return true;
    }
  }
  m_Channels.AddTail(entry);
  return true;
}

bool CChannelGroup::AppendMember(int uid) {
  if (FindMember(uid) != nullptr) return false;
  auto* entry = new CGChannelEx;
  entry->m_nUid = uid;
  m_Channels.AddTail(entry);
  return true;
}

bool CChannelGroup::RemoveMember(int uid) {
  bool removed = false;
  for (POSITION pos = m_Channels.GetHeadPosition(); pos;) {
    // GetNext moves pos past the entry before the removal, so the walk never continues from a
    // deleted position. It goes on after a hit because ReadGroups lets duplicate uids in.
    POSITION here = pos;
    CGChannelEx* entry = m_Channels.GetNext(pos);
    if (entry->m_nUid != uid) continue;
    m_Channels.RemoveAt(here);
    delete entry;
    removed = true;
  }
  return removed;
}

CProgramGroup::~CProgramGroup() {
  // Entries go before their groups, since the group's list holds the pointers needed to delete
  // them.
  for (POSITION pos = m_Groups.GetHeadPosition(); pos;) {
    CChannelGroup* group = m_Groups.GetNext(pos);
    while (!group->m_Channels.IsEmpty()) delete group->m_Channels.RemoveHead();
  }
  while (!m_Groups.IsEmpty()) delete m_Groups.RemoveHead();
}

CProgramGroup* CProgramGroup::Load(const CString& path) {
  RemoveSaveLeftoversOf(path);  // saves a crash cut short
  XmlDomDocument document;
  if (!document.load(path.str())) return nullptr;
  return ReadGroups(document);
}

// Reads leniently: a missing name stays empty, an unreadable LastChannel becomes 0, and duplicates
// are kept. An entry with uid -1 counts as a member like the others, and Save writes it back as
// -1.
CProgramGroup* CProgramGroup::ReadGroups(const XmlDomDocument& document) {
  XmlDomNode root = document.selectSingleNode(u"groups");
  if (!root) return nullptr;
  auto* groups = new CProgramGroup;
  for (const XmlDomNode& node : root.selectNodes(u"group")) {
    auto* group = new CChannelGroup;
    if (std::optional<std::u16string> name = node.getAttribute(u"name")) group->m_strName = *name;
    for (const XmlDomNode& uid : node.selectNodes(u"UID")) {
      auto* entry = new CGChannelEx;
      entry->m_nUid = uid.nodeTypedValueAsInt32().value_or(-1);
      if (std::optional<std::u16string> last = uid.getAttribute(u"LastChannel")) {
        entry->m_nLastChannel = XmlTextToInt32(*last).value_or(0);
      }
      group->m_Channels.AddTail(entry);
    }
    groups->m_Groups.AddTail(group);
  }
  return groups;
}

HRESULT CProgramGroup::Save(const CString& path, const CProgramGroup* groups) {
  if (groups == nullptr) return E_POINTER;
  XmlDomDocument document;
  XmlDomNode root;
  if (HRESULT result = StartDocument(document, root); FAILED(result)) return result;
  for (POSITION pos = groups->m_Groups.GetHeadPosition(); pos;) {
    const CChannelGroup* group = groups->m_Groups.GetNext(pos);
    XmlDomNode element = NewGroup(document, group->m_strName);
    if (!element) return E_FAIL;
    for (POSITION entryPos = group->m_Channels.GetHeadPosition(); entryPos;) {
      const CGChannelEx* entry = group->m_Channels.GetNext(entryPos);
      XmlDomNode uid = document.createElement(u"UID");
      if (!uid) return E_FAIL;
      // The attribute is left out for 0, which is what ReadGroups yields when it is missing, so
      // the value survives a round trip.
      if (entry->m_nLastChannel != 0 &&
          !uid.setAttribute(u"LastChannel", CString(std::to_string(entry->m_nLastChannel).c_str()).str())) {
        return E_FAIL;
      }
      if (!uid.putNodeTypedValue(static_cast<int32_t>(entry->m_nUid)) || !element.appendChild(uid)) return E_FAIL;
    }
    if (!root.appendChild(element)) return E_FAIL;
  }
  if (!document.appendChild(root)) return E_FAIL;
  return document.save(path.str());
}

CString ProgramGroupFileName(const CString& userFolder, DWORD country, int sourceType, DWORD analogType) {
  // Source 5 with analog type 2 and country 1 gives PG_1_5_0.xml, while source 4 gives
  // PG_1_4_2.xml. A digital source thus keeps one file whatever the analog type says.
  const bool digital = sourceType >= 5 && sourceType <= 10;
  CString path;
  path.Format(u"%s/PG_%d_%d_%d.xml", userFolder.GetString(), static_cast<int>(country), sourceType,
              digital ? 0 : static_cast<int>(analogType));
  return path;
}

void DefaultGroupNames(const CString& first, const CString& numbered,
                       CString (&names)[CProgramGroup::kDefaultNameCount]) {
  names[0] = first;
  for (int i = 1; i < CProgramGroup::kDefaultNameCount; ++i) names[i].Format(u"%s %d", numbered.GetString(), i);
}

// The temporary object carries names only; its m_Groups stays empty, because SaveNames reads
// m_strDefaultNames.
HRESULT SaveDefaultGroups(const CString& path, const CString (&names)[CProgramGroup::kDefaultNameCount]) {
  CProgramGroup fresh;
  for (int i = 0; i < CProgramGroup::kDefaultNameCount; ++i) fresh.m_strDefaultNames[i] = names[i];
  return fresh.SaveNames(path);
}

CProgramGroup* LoadGroupFileOrDefault(const CString& path, const CString (&names)[CProgramGroup::kDefaultNameCount],
                                      bool* created) {
  *created = false;
  if (path.IsEmpty()) return nullptr;
  if (GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES) return CProgramGroup::Load(path);
  if (FAILED(SaveDefaultGroups(path, names))) return nullptr;
  // Reading back is what creates the CChannelGroup objects; SaveDefaultGroups leaves none in
  // memory.
  CProgramGroup* groups = CProgramGroup::Load(path);
  *created = groups != nullptr;
  return groups;
}

// Ignores m_Groups. ReadGroups does not fill m_strDefaultNames, so calling this on a loaded object
// would not write the groups it holds; that is the job of Save.
HRESULT CProgramGroup::SaveNames(const CString& path) const {
  XmlDomDocument document;
  XmlDomNode root;
  if (HRESULT result = StartDocument(document, root); FAILED(result)) return result;
  for (const CString& name : m_strDefaultNames) {
    XmlDomNode group = NewGroup(document, name);
    if (!group || !root.appendChild(group)) return E_FAIL;
  }
  if (!document.appendChild(root)) return E_FAIL;
  return document.save(path.str());
}
