// The two habits of every file the player rewrites or reads back whole (guide cache, recording
// catalogues, program lists): a file is replaced only by a complete new one, and a damaged file
// is set aside rather than deleted or overwritten.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"

// How a stored file read.
struct StoredFileLoad {
  enum Status { missing, whole, damaged };
  Status status = missing;
  // Where a damaged file was set aside; empty when it could not be moved (it is then left as it
  // was) or when nothing was damaged.
  CString setAsidePath;
};

// Writes `path` through a temporary file of its own beside it (never shared with another
// writer), renamed over it once complete and flushed; a failure (logged under `loggerName`)
// leaves the old file whole.
bool ReplaceFileWhole(const CString& path, const std::function<void(CArchive&)>& write, const char16_t* loggerName);

// Renames a damaged file to "<path>.damaged" (or ".damaged.2", ".damaged.3" … when taken) and
// returns the new path; empty when it cannot be moved. A file set aside before is never
// replaced, even by another process setting a file aside at the same moment.
CString SetDamagedFileAside(const CString& path);
// The same with the new name made from `asideBase` instead of the path, for files whose name
// must change more than by the suffix (a program list's aside name must lose its ".xml").
CString SetDamagedFileAside(const CString& path, const CString& asideBase);

// Reads a stored file whole into `bytes`, through the bounded reader: a FIFO, a device or a file
// past the stored-file bound is refused at once. On failure `fault` says why.
bool ReadStoredFile(const CString& path, std::string& bytes, std::string& fault);

// Removes what interrupted saves left in `folder` ("<name>.tmp<process>-<number>", the names
// ReplaceFileWhole and the other replace-by-rename writers use) when the process that wrote
// them no longer runs. Returns how many it removed.
int RemoveSaveLeftovers(const CString& folder);
// The same for the leftovers of the one file at `path`.
int RemoveSaveLeftoversOf(const CString& path);
// Whether a file name is such a leftover.
bool IsSaveLeftoverName(std::u16string_view fileName);
