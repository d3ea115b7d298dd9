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
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

enum class DvdDomain { Stopped, FirstPlay, VideoManagerMenu, TitleSetMenu, Title };

// The menus DvdNavSession::ShowMenu calls, numbered as the navigator's menu ids.
enum class DvdMenu { Title = 2, Root = 3, Subpicture = 4, Audio = 5, Angle = 6, Chapter = 7 };

enum class DvdButtonMove { Up, Down, Left, Right };

// How an audio stream is coded: AC-3, MPEG-1 or MPEG-2 layer I/II, linear PCM, or another the
// navigator does not play (DTS, SDDS).
enum class DvdAudioCoding { Ac3, Mpeg, Lpcm, Other };

struct DvdLocation {
  ULONG title = 0;    // 0 outside a title
  ULONG chapter = 0;
};

struct DvdButtonArea {
  ULONG button = 0;  // 1-based
  RECT rect{};       // in the picture's pixels
};

// Whether a 2048-byte program-stream pack carries an audio, video or private stream whose PES
// scrambling bits are set (an encrypted disc).
bool IsScrambledDvdPack(const BYTE* pack, size_t size);

class DvdNavSession {
 public:
  DvdNavSession();
  ~DvdNavSession();
  DvdNavSession(const DvdNavSession&) = delete;
  DvdNavSession& operator=(const DvdNavSession&) = delete;

  // Opens the disc at `path` and runs it to its first menu still or into its first title. False
  // (logged with why) for a path that holds no readable disc, a damaged IFO, or a disc whose
  // sectors are scrambled.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  // Why the last Open failed, or why the disc's program was dropped since (it crashed or did
  // not answer in time: the session is then closed); empty while all is well.
  const std::string& LastError() const { return error_; }

  DvdDomain Domain() const;
  DvdLocation Location() const;
  ULONG TitleCount() const;
  ULONG ChapterCount(ULONG title) const;
  // Seconds from the title's start to each chapter's, and the title's length; empty or 0 when
  // the title does not exist.
  std::vector<double> ChapterStarts(ULONG title) const;
  double TitleLength(ULONG title) const;
  // Seconds into the current title (0 in a menu).
  double CurrentTime() const;

  // Menu buttons of the shown menu: their count, the highlighted one (1-based, 0 none), and where
  // each lies on the picture.
  ULONG ButtonCount() const;
  ULONG CurrentButton() const;
  std::vector<DvdButtonArea> ButtonAreas() const;
  bool MoveButton(DvdButtonMove move);
  bool SelectButton(ULONG button);
  // Runs the highlighted button's command and plays on to where it leads.
  bool ActivateButton();
  // The button under a point of the picture, selected; false where none is.
  bool SelectAtPosition(POINT point);

  bool ShowMenu(DvdMenu menu);
  bool PlayChapter(ULONG chapter);
  bool PlayChapterInTitle(ULONG title, ULONG chapter);

  // Audio and sub-picture streams of the current title set: count, current, and language codes
  // (two letters, empty when the disc gives none).
  ULONG AudioStreamCount() const;
  int CurrentAudioStream() const;
  // The coding of an audio stream (numbered as CurrentAudioStream numbers them).
  DvdAudioCoding AudioCoding(int stream) const;
  std::string AudioLanguage(ULONG stream) const;
  int CurrentSubpictureStream() const;
  std::string SubpictureLanguage(ULONG stream) const;

  // Whether the program waits on a menu still for the viewer (ReadPack would pass it by).
  bool WaitsOnStill() const;
  // The colour table of the program chain playing: 16 entries of 0x00YYCrCb; empty until the
  // disc gives one.
  std::vector<uint32_t> Palette() const;
  // The start and end (90 kHz) of the video object unit whose navigation pack came last.
  bool VobuTimes(uint32_t* start, uint32_t* end) const;
  // A button's highlight colours as the navigation pack gives them, selected or (`activated`)
  // pressed: for pixel code i (background, pattern, emphasis 1, 2) the colour number at bit
  // 16 + 4i and the contrast at bit 4i.
  bool ButtonColours(ULONG button, bool activated, uint32_t* colours) const;

  // The next pack the program plays, running the program's commands, stills and waits on the
  // way (a still is skipped at once: the caller shows the still's picture for as long as it
  // wants). False at the end of the program or on a read error.
  bool ReadPack(std::vector<BYTE>* pack);

 private:
  struct State;
  // One request to the helper and its answer, within `deadlineMs`; false (the helper ended and
  // error_ set) when it crashed, went silent or answered nonsense.
  bool Ask(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer, int deadlineMs) const;
  void Drop(const std::string& why) const;
  std::unique_ptr<State> state_;
  mutable std::string error_;
};

CORVEXA_EXPORT_END
