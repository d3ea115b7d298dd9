// Texts of the import pages beyond the shared ones.
#pragma once

// "%s could not be written." (a satellite file the import could not save).
inline constexpr int kImportWriteFailedText = 9250;
// "%s could not be loaded." (here a chosen file the library cannot read).
inline constexpr int kImportUnreadableText = 1028;
// "Import", the caption of the import pages' file messages.
inline constexpr int kImportCaption = 382;
// "Importing %s …" (under the mode boxes while the file is read).
inline constexpr int kImportRunningText = 9251;
// "%s holds nothing this page can import." (no satellite or service taken).
inline constexpr int kImportNothingText = 9252;
