// Internal to outside/makerfilters: CTimeShiftBuffer, the buffer behind the maker's TimeShift
// filter. The stream that comes in is kept in a ring file of the set size (the oldest bytes give
// way once it is full) and a reader thread hands it on from the read position, which follows the
// live end until a pause or a seek holds it back. Sizes and positions are 64-bit byte counts,
// positions counted from the oldest byte held. A program stream is handed on in whole packs from
// a pack start, its time stamps moved on by the time it was held back, so the renderers'
// time line goes on; any other stream goes on as it is. Without a file the filter passes the
// stream straight through.
//
// A program stream paused before its first picture went out (the pause at the start of
// time-shift, or right after a seek) still hands on that picture from a cursor of its own, its
// sound as padding, so the paused screen is not black; played on from the pause, the sound of
// that stretch goes out and its pictures, already sent, go as padding.
//
// The methods named as the private interfaces' slots are what those interfaces call.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/maker_filter_interfaces.h"
#include "outside/makerfilters/program_stream_times.h"

class CTimeShiftBuffer {
 public:
  // Hands on one block; a failure drops it. `discontinuity` marks the first block after a break.
  using DeliverBlock = std::function<HRESULT(const BYTE* data, LONG size, bool discontinuity)>;
  // Clears what waits downstream (a seek); then the end of the stream.
  using Signal = std::function<void()>;

  static constexpr LONG kDefaultUnit = 0xC000;
  static constexpr LONG kMaxUnit = 0x100000;
  static constexpr size_t kPathUnits = 260;  // the file name, with its terminator
  static constexpr LONG kRecordWords = 6;    // the record of Method4

  CTimeShiftBuffer() = default;
  ~CTimeShiftBuffer();
  CTimeShiftBuffer(const CTimeShiftBuffer&) = delete;
  CTimeShiftBuffer& operator=(const CTimeShiftBuffer&) = delete;

  // ---- ITimeShiftFilter ----
  HRESULT Method3(LONG, LONG, LONG, LONG, LONG, LONG) { return S_OK; }
  // The buffer-file record, 24 bytes: the name's place (0 here), then the five values as set:
  // reserved, size in MB (low, high), flags (bit 0 keeps the file, at byte 16), reserved.
  HRESULT Method4(LONG* record);
  // The bytes held, 64-bit through the pointer.
  HRESULT GetStatus(LONG* status);
  // The read position, 64-bit through the pointer.
  HRESULT Method6(LONG* position);
  // Moves the read position to the 64-bit (low, high); flag 1 (or 0): from the oldest byte held.
  // Past the live end it goes to the live end; a negative position is refused.
  HRESULT SetPosition(LONG low, LONG high, LONG flag);
  // Without a file nothing keeps the stream meanwhile: the output holds its last picture and
  // the live stream goes on from the resume.
  HRESULT Pause();
  HRESULT Resume();
  HRESULT Method10() { return S_OK; }
  // 1 while paused, else 0.
  HRESULT Method11(LONG* paused);
  HRESULT Method12(LONG* pointer, LONG) { return pointer ? S_OK : E_POINTER; }
  HRESULT Method13() { return S_OK; }
  HRESULT Method14() { return S_OK; }
  // The most handed on in one block.
  HRESULT SetBufferUnit(LONG bytes);
  HRESULT Method16(LONG* bytes);
  HRESULT SetPacketCount(LONG count);
  HRESULT Method18(LONG* count);
  // ---- ITimeShiftFile ----
  // The ring file (a new one, emptied) with the record's five values: reserved, its size in MB
  // (sizeLow, sizeHigh), flags (bit 0 keeps the file when the buffer lets it go, bit 2 asks for
  // a linear buffer, kept as set), reserved. A null path lets the file go: the stream passes
  // straight through again.
  HRESULT SetFile(LPCWSTR path, LONG reserved, LONG sizeLow, LONG sizeHigh, LONG flags, LONG reserved2);
  // The file's name into 260 characters; empty without a file.
  HRESULT GetFileName(LPWSTR buffer);
  HRESULT Method22(LONG* pointer, LONG) { return pointer ? S_OK : E_POINTER; }
  // ---- ITimeShiftRetune ----
  // Another channel comes: what is held belongs to the last one and is dropped.
  HRESULT AfterRetune();
  HRESULT BeforeRetune() { return S_OK; }

  // ---- the filter's side ----
  bool HasFile() const;
  bool Paused() const;
  // Keeps the bytes at the live end; S_FALSE without a file (the caller passes them on).
  HRESULT Write(const BYTE* data, size_t size);
  void EndOfInput();
  // The reader runs from Start (an empty buffer, live; a pause stays) to Stop.
  void Start(DeliverBlock deliver, Signal flush, Signal endOfStream);
  void Stop();

 private:
  void ReaderThread();
  // With m_lock held.
  LONGLONG Oldest() const { return m_write > m_capacity ? m_write - m_capacity : 0; }
  void ResetPositions();
  void ReleaseFile();
  bool ReadAt(LONGLONG position, BYTE* out, size_t size) const;
  uint64_t Shift(uint64_t pts);
  // With m_lock held: paused, and the position's first picture not out yet.
  bool Cueing() const { return m_paused && m_programStream && !m_pictures.whole && !m_cueOver; }
  void NoteCueStamp(uint64_t pts);

  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::thread m_reader;
  DeliverBlock m_deliver;
  Signal m_flush, m_endOfStream;
  bool m_running = false, m_stopRequest = false;

  int m_fd = -1;
  std::string m_path;
  std::u16string m_name;
  LONG m_values[5] = {};  // as set: reserved, size low, size high, flags, reserved
  LONG m_flags = 0;
  LONGLONG m_capacity = 0;
  LONGLONG m_write = 0;  // bytes written since the last reset: the live end
  LONGLONG m_read = 0;   // the next byte to hand on
  bool m_paused = false;
  bool m_inputEnded = false, m_endSent = false;
  bool m_break = true;       // the next block starts after a break
  bool m_seekPending = false;  // the reader aligns, flushes and marks
  bool m_programStream = false;
  ProgramStreamPictures m_pictures;  // the video handed on since the last break
  LONGLONG m_cueRead = 0;            // the cue's next byte: the pictures before it went out paused
  bool m_cueOver = false;            // no picture within the cue's span (a radio service)
  bool m_haveCueStamp = false;
  uint64_t m_cueFirstStamp = 0;
  LONG m_unit = kDefaultUnit;
  LONG m_packetCount = 0;

  // How far ahead of the clock the stamps handed on may run; a jump larger than kJumpMs
  // starts the time line anew.
  static constexpr int64_t kLeadMs = 700;
  static constexpr int64_t kJumpMs = 10000;
  // The milliseconds the last stamp handed on is ahead of the clock, on the time line since the
  // last break (0 before any stamp).
  int64_t AheadMs();

  // Time stamps (under m_lock): the shift; the last stamp handed on with its time; the stamp and
  // time the time line started from.
  bool m_rebase = true, m_rebaseAnchor = false, m_haveOut = false;
  int64_t m_shift = 0;
  uint64_t m_lastOut = 0, m_lastOutMs = 0;
  uint64_t m_anchorPts = 0, m_anchorMs = 0;
};
