// IDvdProgram: a disc's program as the navigator asks it: open a disc (an image, a VIDEO_TS
// folder or a device), the domain it is in (first play, the video manager's menus, a title set's
// menus, a title), the menu buttons and their highlight, titles, chapters and their times, the
// audio and sub-picture streams, and the 2048-byte program-stream packs it plays. DvdNavSession
// answers it in the player by asking the helper process; DvdNavEngine answers it in the helper
// on libdvdnav. One table of operations for both, so neither can drift from the other.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

enum class DvdDomain { Stopped, FirstPlay, VideoManagerMenu, TitleSetMenu, Title };

// The menus IDvdProgram::ShowMenu calls, numbered as the navigator's menu ids.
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

class IDvdProgram {
 public:
  virtual ~IDvdProgram() = default;

  // Opens the disc at `path` and runs it to its first menu still or into its first title. False
  // (logged with why) for a path that holds no readable disc, a damaged IFO, or a disc whose
  // sectors are scrambled.
  virtual bool Open(const std::string& path) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Why the last Open failed, or why the disc's program was dropped since (it crashed or did
  // not answer in time: the session is then closed); empty while all is well.
  virtual const std::string& LastError() const = 0;

  virtual DvdDomain Domain() const = 0;
  virtual DvdLocation Location() const = 0;
  virtual ULONG TitleCount() const = 0;
  virtual ULONG ChapterCount(ULONG title) const = 0;
  // Seconds from the title's start to each chapter's, and the title's length; empty or 0 when
  // the title does not exist.
  virtual std::vector<double> ChapterStarts(ULONG title) const = 0;
  virtual double TitleLength(ULONG title) const = 0;
  // Seconds into the current title (0 in a menu).
  virtual double CurrentTime() const = 0;

  // Menu buttons of the shown menu: their count, the highlighted one (1-based, 0 none), and where
  // each lies on the picture.
  virtual ULONG ButtonCount() const = 0;
  virtual ULONG CurrentButton() const = 0;
  virtual std::vector<DvdButtonArea> ButtonAreas() const = 0;
  virtual bool MoveButton(DvdButtonMove move) = 0;
  virtual bool SelectButton(ULONG button) = 0;
  // Runs the highlighted button's command and plays on to where it leads.
  virtual bool ActivateButton() = 0;
  // The button under a point of the picture, selected; false where none is.
  virtual bool SelectAtPosition(POINT point) = 0;

  virtual bool ShowMenu(DvdMenu menu) = 0;
  virtual bool PlayChapter(ULONG chapter) = 0;
  virtual bool PlayChapterInTitle(ULONG title, ULONG chapter) = 0;

  // Audio and sub-picture streams of the current title set: count, current, and language codes
  // (two letters, empty when the disc gives none).
  virtual ULONG AudioStreamCount() const = 0;
  virtual int CurrentAudioStream() const = 0;
  // The coding of an audio stream (numbered as CurrentAudioStream numbers them).
  virtual DvdAudioCoding AudioCoding(int stream) const = 0;
  virtual std::string AudioLanguage(ULONG stream) const = 0;
  virtual int CurrentSubpictureStream() const = 0;
  virtual std::string SubpictureLanguage(ULONG stream) const = 0;

  // Whether the program waits on a menu still for the viewer (ReadPack would pass it by).
  virtual bool WaitsOnStill() const = 0;
  // The colour table of the program chain playing: 16 entries of 0x00YYCrCb; empty until the
  // disc gives one.
  virtual std::vector<uint32_t> Palette() const = 0;
  // The start and end (90 kHz) of the video object unit whose navigation pack came last.
  virtual bool VobuTimes(uint32_t* start, uint32_t* end) const = 0;
  // A button's highlight colours as the navigation pack gives them, selected or (`activated`)
  // pressed: for pixel code i (background, pattern, emphasis 1, 2) the colour number at bit
  // 16 + 4i and the contrast at bit 4i.
  virtual bool ButtonColours(ULONG button, bool activated, uint32_t* colours) const = 0;

  // The next pack the program plays, running the program's commands, stills and waits on the
  // way (a still is skipped at once: the caller shows the still's picture for as long as it
  // wants). False at the end of the program or on a read error.
  virtual bool ReadPack(std::vector<BYTE>* pack) = 0;
};

CORVEXA_EXPORT_END
