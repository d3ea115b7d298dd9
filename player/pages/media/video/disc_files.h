// What the disc pages find on a disc or in a folder: whether a drive holds a Video CD (MPEGAV)
// or a Super Video CD (MPEG2), their tracks, and a DVD folder's .ifo files. Names compare without
// regard to case (an ISO 9660 disc mounted on Linux shows them in lower case); hidden entries
// (a leading dot) are not seen. Tracks come in name order, which the file system does not keep.
// A drive that is a Video CD image (.cue/.bin) or a device node is read through the disc reader:
// its tracks are copied out once into a private folder in the runtime folder and listed from there.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"

bool IsVcdDisc(const CString& drive);
bool IsSvcdDisc(const CString& drive);
// The .DAT files of MPEGAV and the .MPG files of MPEG2, full paths, by name.
void CollectVcdFiles(const CString& drive, std::vector<CString>& files);
void CollectSvcdFiles(const CString& drive, std::vector<CString>& files);
// Tests only: called on the copying thread before each track is copied out of a disc image
// (`target` is the copy's path), to hold a copy while the test looks at the window. Empty: none.
void SetTrackCopyHook(std::function<void(const std::string& target)> hook);
// The first .ifo file of a folder by name (its full path), or empty.
CString FindIfoFile(const CString& folder);
bool HasIfoFile(const CString& folder);
// A drive with nothing in it: its path gone, an empty folder, or a device node whose drive reports
// no disc (or an open tray, or no medium to open). A disc that is there but cannot be played is
// not this.
bool DriveHoldsNoDisc(const CString& drive);
