/*
 * Steps a disc's program through libdvdnav and hands out its packs one at a time. Settle is the
 * only place that advances the program: it runs until a pack is ready, a menu waits, or the
 * program ends or fails. Open, ActivateButton, ShowMenu and the chapter calls jump and then
 * settle, while ReadPack settles only when no pack is held. ReadPack does not refill after handing
 * a pack out, so the queries that follow still describe the position of that pack.
 */
#include "platform/dshow/dvdnav/helper/dvd_nav_engine.h"

#include <dvdnav/dvdnav.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/debug.h"

namespace {

constexpr int kPackSize = 2048;
// Steps of the program without a pack or a menu still before Open gives up (a disc whose
// program loops without playing anything).
constexpr int kMaxSteps = 200000;
// Ticks per second of the DVD clock; libdvdnav's times are divided by it to get seconds.
constexpr double kClock = 90000.0;

void ForwardNavLine(void*, dvdnav_logger_level_t, const char* format, va_list args) {
  // vsnprintf cuts longer lines to 1023 characters and still terminates them.
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text = std::string("[dvdnav] ") + line;
  if (text.empty() || text.back() != '\n') text += '\n';
  OutputDebugStringA(text.c_str());
}

// A title's chapter ends and length. The array is ours only when the count is not zero: on a
// zero answer libdvdnav has already freed whatever it allocated, and for a title of no parts it
// still leaves that freed pointer in the out-parameter.
struct TitleChapters {
  TitleChapters(dvdnav_t* nav, ULONG title) {
    uint64_t* array = nullptr;
    count = dvdnav_describe_title_chapters(nav, static_cast<int32_t>(title), &array, &duration);
    if (count > 0 && array != nullptr) {
      ends = array;
    } else {
      // Without an array the count must be zero, since ChapterStarts indexes `ends` by it.
      count = 0;
    }
  }
  ~TitleChapters() { std::free(ends); }
  // A copy would free the same array twice.
  TitleChapters(const TitleChapters&) = delete;
  TitleChapters& operator=(const TitleChapters&) = delete;

  uint32_t count = 0;
  uint64_t duration = 0;
  uint64_t* ends = nullptr;
};

}  // namespace

// Settle clears hasPending and still and then sets at most one of them, so a held pack and a
// waiting menu exclude each other.
struct DvdNavEngine::State {
  dvdnav_t* nav = nullptr;
  std::vector<BYTE> pending;  // the next pack, read ahead
  bool hasPending = false;
  bool still = false;    // the program waits on a menu still
  bool stopped = false;  // the program ended
  // Survives jumps, because libdvdnav reports a colour table only when it changes; empty until the
  // first one.
  std::vector<uint32_t> palette;
  // Receives event data as well as packs, so its content lasts only until the next step.
  BYTE block[kPackSize];
};

DvdNavEngine::DvdNavEngine() = default;

DvdNavEngine::~DvdNavEngine() { Close(); }

// error_ is left alone, so LastError can still explain an Open that failed and closed itself.
void DvdNavEngine::Close() {
  if (state_ && state_->nav != nullptr) dvdnav_close(state_->nav);
  state_.reset();
}

bool DvdNavEngine::IsOpen() const { return state_ != nullptr; }

bool DvdNavEngine::Open(const std::string& path) {
  Close();
  error_.clear();
  auto state = std::make_unique<State>();
  // libdvdnav's and libdvdread's lines (the CSS banner among them) go to the debug output, which
  // the programs show on the console with --verbose only.
  static const dvdnav_logger_cb kLogger{&ForwardNavLine};
  if (dvdnav_open2(&state->nav, nullptr, &kLogger, path.c_str()) != DVDNAV_STATUS_OK) {
    error_ = "no DVD at " + path;
    // Nulled so that the cleanup below does not close a handle that never opened.
    state->nav = nullptr;
  } else if (dvdnav_set_readahead_flag(state->nav, 0) != DVDNAV_STATUS_OK ||
             dvdnav_set_PGC_positioning_flag(state->nav, 1) != DVDNAV_STATUS_OK) {
    // The text lives in the handle, so it is copied before the handle is closed below.
    error_ = dvdnav_err_to_string(state->nav);
  }
  if (!error_.empty()) {
    if (state->nav != nullptr) dvdnav_close(state->nav);
    OutputDebugStringA(("[Error][DvdNavEngine::Open] " + error_ + "\n").c_str());
    return false;
  }
  // Stored before the first run because Settle and Domain work on state_.
  state_ = std::move(state);
  // The first play runs to the first pack of a menu or a title.
  if (!Settle() || Domain() == DvdDomain::Stopped) {
    // Settle leaves the error empty when the program simply stops, so that case gets its own
    // words.
    if (error_.empty()) error_ = "the disc's program plays nothing";
    OutputDebugStringA(("[Error][DvdNavEngine::Open] " + path + ": " + error_ + "\n").c_str());
    Close();
    return false;
  }
  return true;
}

// True means a pack is held or a menu waits; false means the program ended, failed, or used up its
// steps.
bool DvdNavEngine::Settle() {
  if (!state_) return false;
  State& s = *state_;
  // Drops a pack read ahead before a jump, which would otherwise be played after it.
  s.hasPending = false;
  s.still = false;
  for (int step = 0; step < kMaxSteps; ++step) {
    int32_t event = 0, length = 0;
    if (dvdnav_get_next_block(s.nav, s.block, &event, &length) != DVDNAV_STATUS_OK) {
      error_ = dvdnav_err_to_string(s.nav);
      s.stopped = true;
      return false;
    }
    switch (event) {
      case DVDNAV_BLOCK_OK:
      case DVDNAV_NAV_PACKET:
        if (length != kPackSize) continue;
        // Checked on each pack before it is stored, so a scrambled one ends the program instead of
        // reaching the caller.
        if (IsScrambledDvdPack(s.block, kPackSize)) {
          error_ = "the disc's sectors are scrambled";
          s.stopped = true;
          return false;
        }
        s.pending.assign(s.block, s.block + kPackSize);
        s.hasPending = true;
        return true;
      case DVDNAV_STILL_FRAME: {
        pci_t* pci = dvdnav_get_current_nav_pci(s.nav);
        const bool menu = dvdnav_is_domain_vmgm(s.nav) || dvdnav_is_domain_vtsm(s.nav);
        // Only a menu still with buttons waits for the viewer. A still in a title, or in a menu
        // without buttons, is skipped at once whatever its length.
        if (menu && pci != nullptr && (pci->hli.hl_gi.btn_ns & 0x3F) > 0) {
          s.still = true;
          return true;
        }
        dvdnav_still_skip(s.nav);
        continue;
      }
      case DVDNAV_WAIT:
        // libdvdnav repeats this event until it is acknowledged, so without the skip the loop
        // would spend its steps here.
        dvdnav_wait_skip(s.nav);
        continue;
      case DVDNAV_SPU_CLUT_CHANGE: {
        uint32_t clut[16];
        // The event delivers sixteen 32-bit entries in the byte buffer; memcpy reads them without
        // relying on its alignment.
        std::memcpy(clut, s.block, sizeof clut);
        s.palette.assign(clut, clut + 16);
        continue;
      }
      case DVDNAV_STOP:
        // A normal end: error_ stays as it is, and Domain reports Stopped from now on.
        s.stopped = true;
        return false;
      default:
        continue;
    }
  }
  // stopped stays false here, so a later ReadPack may run the program further.
  error_ = "the disc's program loops without playing";
  return false;
}

bool DvdNavEngine::ReadPack(std::vector<BYTE>* pack) {
  if (!state_ || pack == nullptr) return false;
  State& s = *state_;
  if (!s.hasPending) {
    if (s.still) {
      // Asking for a pack while a menu waits moves the program past the still.
      dvdnav_still_skip(s.nav);
      s.still = false;
    }
    if (s.stopped || !Settle() || !s.hasPending) {
      // A menu that waits again hands out nothing until the caller moves on.
      return false;
    }
  }
  // Swapping avoids a copy and leaves the caller's old buffer for the next Settle to refill.
  pack->swap(s.pending);
  s.hasPending = false;
  return true;
}

DvdDomain DvdNavEngine::Domain() const {
  if (!state_ || state_->stopped) return DvdDomain::Stopped;
  dvdnav_t* nav = state_->nav;
  if (dvdnav_is_domain_vts(nav)) return DvdDomain::Title;
  if (dvdnav_is_domain_vtsm(nav)) return DvdDomain::TitleSetMenu;
  if (dvdnav_is_domain_vmgm(nav)) return DvdDomain::VideoManagerMenu;
  if (dvdnav_is_domain_fp(nav)) return DvdDomain::FirstPlay;
  return DvdDomain::Stopped;
}

DvdLocation DvdNavEngine::Location() const {
  DvdLocation location;
  if (!state_) return location;
  int32_t title = 0, part = 0;
  // Without a title number the location stays as constructed, which PlayChapter relies on to
  // refuse.
  if (dvdnav_current_title_info(state_->nav, &title, &part) == DVDNAV_STATUS_OK && title > 0) {
    location.title = static_cast<ULONG>(title);
    location.chapter = static_cast<ULONG>(part);
  }
  return location;
}

ULONG DvdNavEngine::TitleCount() const {
  int32_t titles = 0;
  if (!state_ || dvdnav_get_number_of_titles(state_->nav, &titles) != DVDNAV_STATUS_OK) return 0;
  return static_cast<ULONG>(titles);
}

ULONG DvdNavEngine::ChapterCount(ULONG title) const {
  int32_t parts = 0;
  if (!state_ || title == 0 || title > TitleCount() ||
      dvdnav_get_number_of_parts(state_->nav, static_cast<int32_t>(title), &parts) != DVDNAV_STATUS_OK) {
    return 0;
  }
  return static_cast<ULONG>(parts);
}

std::vector<double> DvdNavEngine::ChapterStarts(ULONG title) const {
  std::vector<double> starts;
  if (!state_ || title == 0 || title > TitleCount()) return starts;
  // libdvdnav gives each chapter's end; a chapter starts where the one before ended.
  const TitleChapters chapters(state_->nav, title);
  for (uint32_t i = 0; i < chapters.count; ++i) {
    // Ends of 900000 and 2700000 ticks give starts of 0.0 and 10.0 seconds. The last end is not
    // used, since no chapter follows it.
    starts.push_back(i == 0 ? 0.0 : static_cast<double>(chapters.ends[i - 1]) / kClock);
  }
  return starts;
}

double DvdNavEngine::TitleLength(ULONG title) const {
  if (!state_ || title == 0 || title > TitleCount()) return 0.0;
  const TitleChapters chapters(state_->nav, title);
  return static_cast<double>(chapters.duration) / kClock;
}

double DvdNavEngine::CurrentTime() const {
  // Outside a title the result is 0 rather than a time within a menu.
  if (!state_ || Domain() != DvdDomain::Title) return 0.0;
  return static_cast<double>(dvdnav_get_current_time(state_->nav)) / kClock;
}

ULONG DvdNavEngine::ButtonCount() const {
  if (!state_) return 0;
  pci_t* pci = dvdnav_get_current_nav_pci(state_->nav);
  return pci != nullptr ? pci->hli.hl_gi.btn_ns & 0x3F : 0;
}

ULONG DvdNavEngine::CurrentButton() const {
  int32_t button = 0;
  // Buttons are numbered from 1, so 0 stands for no button.
  if (!state_ || ButtonCount() == 0 || dvdnav_get_current_highlight(state_->nav, &button) != DVDNAV_STATUS_OK) return 0;
  return static_cast<ULONG>(button);
}

std::vector<DvdButtonArea> DvdNavEngine::ButtonAreas() const {
  std::vector<DvdButtonArea> areas;
  if (!state_) return areas;
  pci_t* pci = dvdnav_get_current_nav_pci(state_->nav);
  const ULONG count = ButtonCount();
  for (ULONG i = 0; pci != nullptr && i < count; ++i) {
    const btni_t& b = pci->hli.btnit[i];
    areas.push_back(DvdButtonArea{i + 1, RECT{static_cast<LONG>(b.x_start), static_cast<LONG>(b.y_start),
                                              static_cast<LONG>(b.x_end), static_cast<LONG>(b.y_end)}});
  }
  return areas;
}

// Moves only the highlight; the program does not advance, and a held pack stays valid.
bool DvdNavEngine::MoveButton(DvdButtonMove move) {
  if (!state_ || ButtonCount() == 0) return false;
  pci_t* pci = dvdnav_get_current_nav_pci(state_->nav);
  // Starts as an error so that a value outside the four directions, possible because the helper
  // casts a number from the wire, returns false.
  dvdnav_status_t status = DVDNAV_STATUS_ERR;
  switch (move) {
    case DvdButtonMove::Up:
      status = dvdnav_upper_button_select(state_->nav, pci);
      break;
    case DvdButtonMove::Down:
      status = dvdnav_lower_button_select(state_->nav, pci);
      break;
    case DvdButtonMove::Left:
      status = dvdnav_left_button_select(state_->nav, pci);
      break;
    case DvdButtonMove::Right:
      status = dvdnav_right_button_select(state_->nav, pci);
      break;
  }
  return status == DVDNAV_STATUS_OK;
}

bool DvdNavEngine::SelectButton(ULONG button) {
  if (!state_ || button == 0 || button > ButtonCount()) return false;
  pci_t* pci = dvdnav_get_current_nav_pci(state_->nav);
  return dvdnav_button_select(state_->nav, pci, static_cast<int32_t>(button)) == DVDNAV_STATUS_OK;
}

// Edges count as inside, and where buttons overlap the lowest number wins. The button is selected
// but not activated.
bool DvdNavEngine::SelectAtPosition(POINT point) {
  for (const DvdButtonArea& area : ButtonAreas()) {
    if (point.x >= area.rect.left && point.x <= area.rect.right && point.y >= area.rect.top &&
        point.y <= area.rect.bottom) {
      return SelectButton(area.button);
    }
  }
  return false;
}

bool DvdNavEngine::ActivateButton() {
  if (!state_ || ButtonCount() == 0) return false;
  pci_t* pci = dvdnav_get_current_nav_pci(state_->nav);
  if (dvdnav_button_activate(state_->nav, pci) != DVDNAV_STATUS_OK) return false;
  // The button's command may have jumped elsewhere, so the program runs on to its next pack or
  // menu still.
  return Settle();
}

bool DvdNavEngine::ShowMenu(DvdMenu menu) {
  if (!state_) return false;
  // The enum value is passed through unchanged, so DvdMenu has to keep the numbering of
  // DVDMenuID_t.
  if (dvdnav_menu_call(state_->nav, static_cast<DVDMenuID_t>(menu)) != DVDNAV_STATUS_OK) return false;
  return Settle();
}

bool DvdNavEngine::PlayChapter(ULONG chapter) {
  const DvdLocation here = Location();
  return here.title != 0 && PlayChapterInTitle(here.title, chapter);
}

bool DvdNavEngine::PlayChapterInTitle(ULONG title, ULONG chapter) {
  // ChapterCount gives 0 for an unknown title, so this one comparison rejects a bad title too.
  if (!state_ || chapter == 0 || chapter > ChapterCount(title)) return false;
  if (dvdnav_part_play(state_->nav, static_cast<int32_t>(title), static_cast<int32_t>(chapter)) != DVDNAV_STATUS_OK) {
    return false;
  }
  return Settle();
}

// Asks for the logical number of each of the eight physical streams; a negative answer means the
// current program chain does not have it.
ULONG DvdNavEngine::AudioStreamCount() const {
  if (!state_) return 0;
  ULONG count = 0;
  // The program chain's streams that are there (a stream without a language is one all the same).
  for (uint8_t physical = 0; physical < 8; ++physical)
    if (dvdnav_get_audio_logical_stream(state_->nav, physical) >= 0) ++count;
  return count;
}

int DvdNavEngine::CurrentAudioStream() const { return state_ ? dvdnav_get_active_audio_stream(state_->nav) : -1; }

DvdAudioCoding DvdNavEngine::AudioCoding(int stream) const {
  if (!state_ || stream < 0 || stream > 7) return DvdAudioCoding::Other;
  // The attributes are listed by the program chain's stream numbers, the packs by the physical ones.
  const int8_t logical = dvdnav_get_audio_logical_stream(state_->nav, static_cast<uint8_t>(stream));
  if (logical < 0) return DvdAudioCoding::Other;
  switch (dvdnav_audio_stream_format(state_->nav, static_cast<uint8_t>(logical))) {
    case DVD_AUDIO_FORMAT_AC3: return DvdAudioCoding::Ac3;
    case DVD_AUDIO_FORMAT_MPEG:
    case DVD_AUDIO_FORMAT_MPEG2_EXT: return DvdAudioCoding::Mpeg;
    case DVD_AUDIO_FORMAT_LPCM: return DvdAudioCoding::Lpcm;
    // Formats not listed above, DTS among them, are reported as Other.
    default: return DvdAudioCoding::Other;
  }
}

int DvdNavEngine::CurrentSubpictureStream() const { return state_ ? dvdnav_get_active_spu_stream(state_->nav) : -1; }

namespace {

// The code packs two letters, high byte first: 0x656E becomes "en". 0 and 0xFFFF mean no language
// and give an empty string.
std::string LanguageText(uint16_t code) {
  if (code == 0xFFFF || code == 0) return std::string();
  const char text[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
  return std::string(text);
}

}  // namespace

std::string DvdNavEngine::AudioLanguage(ULONG stream) const {
  return state_ ? LanguageText(dvdnav_audio_stream_to_lang(state_->nav, static_cast<uint8_t>(stream))) : std::string();
}

std::string DvdNavEngine::SubpictureLanguage(ULONG stream) const {
  return state_ ? LanguageText(dvdnav_spu_stream_to_lang(state_->nav, static_cast<uint8_t>(stream))) : std::string();
}

// Lets a caller tell a waiting menu from an ended program after ReadPack has returned false.
bool DvdNavEngine::WaitsOnStill() const { return state_ && state_->still && !state_->hasPending; }

std::vector<uint32_t> DvdNavEngine::Palette() const { return state_ ? state_->palette : std::vector<uint32_t>(); }

// Start and end presentation times of the current video unit, in 90 kHz ticks. Either pointer may
// be null when that time is not wanted.
bool DvdNavEngine::VobuTimes(uint32_t* start, uint32_t* end) const {
  if (!state_) return false;
  pci_t* pci = dvdnav_get_current_nav_pci(state_->nav);
  if (pci == nullptr) return false;
  if (start != nullptr) *start = pci->pci_gi.vobu_s_ptm;
  if (end != nullptr) *end = pci->pci_gi.vobu_e_ptm;
  return true;
}

bool DvdNavEngine::ButtonColours(ULONG button, bool activated, uint32_t* colours) const {
  if (!state_ || colours == nullptr || button == 0 || button > ButtonCount()) return false;
  pci_t* pci = dvdnav_get_current_nav_pci(state_->nav);
  const btni_t& b = pci->hli.btnit[button - 1];
  // The button names one of three colour groups counted from 1; 0 means it has no highlight
  // colours.
  if (b.btn_coln == 0 || b.btn_coln > 3) return false;
  *colours = pci->hli.btn_colit.btn_coli[b.btn_coln - 1][activated ? 1 : 0];
  // Each group holds a pair, first the selected and then the activated look. The word has the
  // layout of DvdHighlight::colours, colour numbers in the upper half and contrasts in the lower.
  return true;
}
