// Texts of the import pages beyond the shared ones.
#pragma once

// "%s could not be written." (a satellite file the import could not save).
inline constexpr int kImportWriteFailedText = 9250;
