// Reading a stored file whole into memory without trusting what its path names: a FIFO must not
// block the reader, and a device or an ever-growing file must not fill the memory.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <string>

enum class WholeFileRead { ok, missing, notRegular, tooLarge, failed };

// The default bound: far above any list, cache or settings file the system writes.
inline constexpr size_t kMaxWholeFileBytes = size_t{256} << 20;

// Reads the regular file at `path` (a native path; links are followed) into `bytes`, which is
// replaced only on success. Anything but a regular file is refused before it is opened, and the
// open never blocks; a file longer than `maxBytes`, or one that grows past it while read, is
// refused. `osError` gets the errno of a failure, when given.
WholeFileRead ReadWholeRegularFile(const std::string& path, std::string& bytes,
                                   size_t maxBytes = kMaxWholeFileBytes, int* osError = nullptr);

// Opens the regular file at `path` for reading with the same checks, for a reader that takes it
// in pieces: `*fd` gets the descriptor (the caller closes it) and `*size` its length.
WholeFileRead OpenRegularFile(const std::string& path, int* fd, unsigned long long* size, int* osError = nullptr);

CORVEXA_EXPORT_END
