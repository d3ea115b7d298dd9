// The recording catalogues "RecVideo.dat" and "RecAudio.dat": CRecProgInfo objects one after
// another, with no count. Each append writes one object with its own archive; a rewrite writes
// them all with one archive. One archive reads the whole file either way.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/data/stored_file.h"
#include "player/data/rec_records.h"

inline constexpr WCHAR kRecVideoCatalogueName[] = u"RecVideo.dat";
inline constexpr WCHAR kRecAudioCatalogueName[] = u"RecAudio.dat";

using RecProgInfoList = std::vector<std::unique_ptr<CRecProgInfo>>;

// Appends one record at the end of the catalogue, creating it when missing. A failed append cuts
// the file back to where it was, and a catalogue already damaged (a half record left by a crash)
// is repaired as ReadRecCatalogue does before the append, so a damaged record never hides later
// ones.
bool AppendRecProgInfo(const CString& path, const CRecProgInfo& record);

// Reads every record into `records`. A damaged catalogue keeps the records before the damage:
// the damaged file is logged and set aside whole, and a new catalogue holding what was read
// takes its place, so later appends stay readable. Something that cannot be read as a file at
// all (a FIFO, a device) reads as damaged and is left in place.
//
// Appends, reads and rewrites of catalogues are serialised, between threads and between
// processes, so no reader ever meets a record still being written.
StoredFileLoad ReadRecCatalogue(const CString& path, RecProgInfoList& records);

// Replaces the catalogue with `records`, written with one archive. A catalogue that does not read
// whole is set aside first and never overwritten; when it cannot be set aside nothing is written
// and false is returned.
bool RewriteRecCatalogue(const CString& path, const RecProgInfoList& records);

// Reads the catalogue, lets `edit` change the records and writes them back with one archive, all
// under one hold of the catalogue lock, so an append from another thread or process waits and is
// never lost between the read and the write. `edit` returns false to leave the file as it is. A
// catalogue that does not read whole is set aside first and the records before the damage are
// edited and written in its place; one that cannot be set aside is not written. False when the
// catalogue is missing, cannot be set aside, the edit declines or the write fails.
bool UpdateRecCatalogue(const CString& path, const std::function<bool(RecProgInfoList&)>& edit);

// The entry of a recording while it is written. `StoreUnderwayRecording` writes the record marked
// `underway` in place of its earlier underway entry (same start and first file), else appends it;
// called when the recording starts and when it gains a file, so a recording cut by a crash or a
// kill is still in the catalogue. `CompleteRecording` puts the finished record in place of its
// underway entry; without one it is appended, unless none of its files is left (the viewer deleted
// the recording while it ran).
bool StoreUnderwayRecording(const CString& path, const CRecProgInfo& record);
bool CompleteRecording(const CString& path, const CRecProgInfo& record);

// Completes the entries left underway by a player that ended without completing them (call only
// when no recording of this catalogue runs): files that are gone are dropped, empty regular files
// (the recorder made them and wrote nothing) are removed and dropped, the end becomes the last
// change of the files kept, and an entry without files left goes. The status is "stopped early"
// when that end is before the planned one, else what the recording's kind would have ended with.
// Returns how many entries were mended.
int MendUnderwayRecordings(const CString& path);
