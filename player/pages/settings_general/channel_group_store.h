// The group file of one device and source type: its name, the four default groups written when
// it is missing, the marks of the programs-by-groups matrix and the two automatic groupings.
// The channel-group and group-name pages share these; no window is involved.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/data/channel_group.h"

class CVylConfigure;
namespace KORVAN::PROGRAM {
class ProgramInfos;
}

namespace channel_groups {

// `ProgramGroupFileName` (player/data, as a scan names it) of the device key's country and
// "AnalogSourceType" and the UserPath. False without a device key; an unreadable UserPath leaves
// the name empty.
bool GroupFileName(CVylConfigure& store, const CString& deviceName, int sourceType, CString* path);

// Writes the four empty default groups (slot 0 `first`, then "<numbered> 1" to "<numbered> 3")
// and reads the file back; null when that fails.
std::unique_ptr<CProgramGroup> WriteDefaultGroups(const CString& path, const CString& first, const CString& numbered);

// The file when it exists (null when it cannot be read; it is then left as it is), else the
// default groups written and read back, with `created` set.
std::unique_ptr<CProgramGroup> LoadGroupFile(const CString& path, const CString& first, const CString& numbered,
                                             bool* created);

// Appends the enabled programs of the list to group 0 in list order (no uid twice).
void AddEnabledToFirstGroup(CProgramGroup& groups, const KORVAN::PROGRAM::ProgramInfos& list);

// Group 0 named `first`, then one group per distinct key in the order the keys first appear;
// a key equal to `first` joins group 0, an empty key is `unnamed`. By satellite name every
// program is also appended to group 0.
std::unique_ptr<CProgramGroup> GroupByProvider(const KORVAN::PROGRAM::ProgramInfos& list, const CString& first,
                                               const CString& unnamed);
std::unique_ptr<CProgramGroup> GroupBySatellite(const KORVAN::PROGRAM::ProgramInfos& list, const CString& first,
                                                const CString& unnamed);

// marks[row][k]: program `row` of the list is a member of group k, whatever order the members
// are in; members whose uid no program has are kept in the groups and shown nowhere.
std::vector<std::vector<bool>> MemberMarks(const CProgramGroup& groups, const KORVAN::PROGRAM::ProgramInfos& list);

// The group at `index`, null outside the list.
CChannelGroup* GroupAt(const CProgramGroup& groups, int index);
int GroupCount(const CProgramGroup& groups);

}  // namespace channel_groups
