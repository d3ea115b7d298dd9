// DvdNavSession: the DVD Navigator's core on libdvdnav. It opens a disc (an image, a VIDEO_TS
// folder or a device) and runs the disc's own program: the domain it is in (first play, the video
// manager's menus, a title set's menus, a title), the menu buttons and their highlight, titles,
// chapters and their times, the audio and sub-picture streams, and the 2048-byte program-stream
// packs it plays. The program runs in a helper process (corvexa-dvdnav, beside the player) that
// each call asks and waits on with a deadline: a disc that crashes libdvdnav or loops in it fails
// its call, and the session, with LastError saying so, instead of taking the caller down. No
// libdvdnav type crosses this header. Not thread-safe: one caller at a time.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/dvdnav/dvd_program.h"
#include "platform/win32/types.h"

// Whether a 2048-byte program-stream pack carries an audio, video or private stream whose PES
// scrambling bits are set (an encrypted disc).
bool IsScrambledDvdPack(const BYTE* pack, size_t size);

class DvdNavSession final : public IDvdProgram {
 public:
  DvdNavSession();
  ~DvdNavSession() override;
  DvdNavSession(const DvdNavSession&) = delete;
  DvdNavSession& operator=(const DvdNavSession&) = delete;

  // IDvdProgram, each call asked of the helper within its deadline.
  bool Open(const std::string& path) override;
  void Close() override;
  bool IsOpen() const override;
  const std::string& LastError() const override { return error_; }
  DvdDomain Domain() const override;
  DvdLocation Location() const override;
  ULONG TitleCount() const override;
  ULONG ChapterCount(ULONG title) const override;
  std::vector<double> ChapterStarts(ULONG title) const override;
  double TitleLength(ULONG title) const override;
  double CurrentTime() const override;
  ULONG ButtonCount() const override;
  ULONG CurrentButton() const override;
  std::vector<DvdButtonArea> ButtonAreas() const override;
  bool MoveButton(DvdButtonMove move) override;
  bool SelectButton(ULONG button) override;
  bool ActivateButton() override;
  bool SelectAtPosition(POINT point) override;
  bool ShowMenu(DvdMenu menu) override;
  bool PlayChapter(ULONG chapter) override;
  bool PlayChapterInTitle(ULONG title, ULONG chapter) override;
  ULONG AudioStreamCount() const override;
  int CurrentAudioStream() const override;
  DvdAudioCoding AudioCoding(int stream) const override;
  std::string AudioLanguage(ULONG stream) const override;
  int CurrentSubpictureStream() const override;
  std::string SubpictureLanguage(ULONG stream) const override;
  bool WaitsOnStill() const override;
  std::vector<uint32_t> Palette() const override;
  bool VobuTimes(uint32_t* start, uint32_t* end) const override;
  bool ButtonColours(ULONG button, bool activated, uint32_t* colours) const override;
  bool ReadPack(std::vector<BYTE>* pack) override;

  // Takes `opened`'s disc and its reader as they stand (this session's own are closed first);
  // `opened` is left closed. The drop notice stays this session's.
  void TakeOver(DvdNavSession& opened);

  // Called, on the calling thread and inside the call that found it, when an open disc's program
  // is dropped (it crashed, went silent or answered nonsense), so a caller that did not make the
  // call (the navigator's stream) hears of it too. Not called for Close or a failed Open.
  void SetDropNotice(std::function<void()> notice) { dropNotice_ = std::move(notice); }

 private:
  struct State;
  // One request to the helper and its answer, within `deadlineMs`; false (the helper ended and
  // error_ set) when it crashed, went silent or answered nonsense.
  bool Ask(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer, int deadlineMs) const;
  void Drop(const std::string& why) const;
  std::unique_ptr<State> state_;
  mutable std::string error_;
  std::function<void()> dropNotice_;
  bool opening_ = false;  // a failed Open says so itself
};

// A disc opened before its graph (the disc page reads a disc off the window's thread to know it
// plays) lent to the navigator the graph makes for it: while the handoff lives, a navigator given
// the same disc takes this session instead of reading the disc a second time. One no navigator
// took is closed when the handoff ends.
class DvdSessionHandoff {
 public:
  // `path` names the disc as DvdNavSession::Open took it.
  DvdSessionHandoff(const std::string& path, std::unique_ptr<DvdNavSession> opened);
  ~DvdSessionHandoff();
  DvdSessionHandoff(const DvdSessionHandoff&) = delete;
  DvdSessionHandoff& operator=(const DvdSessionHandoff&) = delete;

 private:
  uint64_t number_ = 0;
};

// The open session lent for the disc at `path`, or null when none is.
std::unique_ptr<DvdNavSession> TakeLentDvdSession(const std::string& path);

CORVEXA_EXPORT_END
