/*
 * Replaces the first group's entries in memory and saves only once every uid has its entry, so a
 * failed allocation returns false with the refill unsaved. The list holds plain pointers, so old
 * channels are deleted as they are removed.
 */
#include "player/pages/scan/program_group_file.h"

#include <memory>
#include <new>

#include "player/data/channel_group.h"

bool WriteFirstProgramGroup(const CString& path, const CString (&names)[4], const std::vector<LONG>& uids) {
  bool created = false;
  std::unique_ptr<CProgramGroup> groups(LoadGroupFileOrDefault(path, names, &created));
  if (groups == nullptr || groups->m_Groups.IsEmpty()) return false;
  CChannelGroup* first = groups->m_Groups.GetHead();
  while (!first->m_Channels.IsEmpty()) delete first->m_Channels.RemoveHead();
  for (LONG uid : uids) {
    auto* entry = new (std::nothrow) CGChannelEx;
    if (entry == nullptr) return false;
    entry->m_nUid = static_cast<int>(uid);
    first->m_Channels.AddTail(entry);
  }
  return SUCCEEDED(CProgramGroup::Save(path, groups.get()));
}
