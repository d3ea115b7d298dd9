// What the recorded files and recorded program pages do to the catalogue ("RecVideo.dat",
// "RecAudio.dat") and to the recordings' files: read it, sort it, take one recording out, delete
// them all. Every change goes through the catalogue's own reader and updater, so a damaged
// catalogue is set aside rather than lost and a crash never leaves a half-written one.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/data/rec_catalogue.h"

namespace tvwatch {

// 0 date (the latest start first), 1 title (ascending, case-sensitive), 2 status (ascending).
bool CompareRecordingsByDate(const CRecProgInfo& a, const CRecProgInfo& b);
bool CompareRecordingsByTitle(const CRecProgInfo& a, const CRecProgInfo& b);
bool CompareRecordingsByStatus(const CRecProgInfo& a, const CRecProgInfo& b);
// Sorts stably by the sort type; another value leaves the order.
void SortRecordings(std::vector<CRecProgInfo*>& rows, int sortType);

// The string id of a status text: 285, 286, 287 for statuses 1 to 3, else 284.
int RecordingStatusStringId(LONG status);

// The catalogue's records; a missing catalogue reads empty. A damaged one keeps the records
// before the damage (the catalogue reader sets the file aside; nothing is deleted).
RecProgInfoList ReadRecordings(const CString& path);

// Removes the first record that is the same recording, in one hold of the catalogue lock; false
// when the catalogue is missing or holds no such record.
bool RemoveRecordingFromCatalogue(const CString& path, const CRecProgInfo& recording);

// Deletes every file of the recording; a file that cannot be deleted is skipped. Returns how
// many were deleted.
int DeleteRecordingFiles(const CRecProgInfo& recording);

// Every recording's files, then the catalogue itself.
void DeleteAllRecordings(const CString& path, const RecProgInfoList& recordings);

// The new-schedule page's format name for a recording's format code.
const char16_t* ScheduleFormatName(LONG formatCode);

}  // namespace tvwatch
