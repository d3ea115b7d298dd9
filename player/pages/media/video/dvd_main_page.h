// CDvdMainPage (page 80): discs and DVD folders. A combo lists the optical drives, the last DVD
// folder chosen on page 81 and the browse entry; choosing a drive plays it as a Video CD (MPEGAV),
// a Super Video CD (MPEG2) or else a DVD, a folder as a DVD, in the page's picture rectangle. A
// failed start shows the no-disc picture. A DVD's program is first run off the window's thread
// (a damaged disc may loop in it for the reader's whole deadline) while the page says it reads the
// disc, and so is the copy of a Video CD's tracks out of the disc (hundreds of megabytes), under
// the frame's busy indicator too; a newer choice or leaving the page makes an older reading's
// answer play nothing, and a page that goes does not wait for its readings. Only a disc that opens is handed to the main window, and its graph takes
// the disc as read (its reader stays open for it), so a disc is read once per start. A disc whose reader fails
// while it plays ends in the no-disc picture too, and so does a window that plays nothing (the
// picture says "No disc"). With several video windows numbered buttons switch between them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/ui/pages/vyl_page.h"

class CBitmap;
class CBitmapComboBox;
class CEffectButton;
class CFont;

inline constexpr int kDvdMainPage = 80;
inline constexpr int kDvdSourceComboId = 3685;
inline constexpr int kDvdFullVideoId = 3683;
inline constexpr int kDvdTitleMenuId = 3684;
inline constexpr int kDvdFirstDeviceButton = 3446;

// The combo's item data.
inline constexpr DWORD kDvdSourceFolder = 0;
inline constexpr DWORD kDvdSourceDrive = 1;
inline constexpr DWORD kDvdSourceBrowse = 2;

// Posted by the video window when a disc's graph stopped on an error (wParam: device + 1).
inline constexpr UINT kDvdPlayFailedMessage = 1602;
// Posted to the main window when a disc's check ends (wParam: the check's number).
inline constexpr UINT kDvdCheckedMessage = 0x8000 + 0x5B2;  // WM_APP range

// The numbers of the device buttons in the order they are made: the current window first with 1,
// then the others by index, numbered by their place among the windows with the current one taken
// out ({window, number} pairs).
std::vector<std::pair<int, int>> DvdDeviceButtonNumbers(int windows, int current);

class CDvdMainPage : public CVylPage {
 public:
  CDvdMainPage(int pageId, CPageLinker* linker);
  ~CDvdMainPage() override;

  void SetVideoFrame(BOOL) override {}
  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  // Page 81's folder: it takes the folder entry's place (or comes before the browse entry),
  // is selected and played.
  void SelectFolder(const CString& folder);
  void OnSourceSelected();
  void FillSourceCombo();
  void CreateDeviceButtons();
  void DestroyDeviceButtons();

  CBitmapComboBox* GetCombo() const { return combo_; }
  bool StartFailed() const { return startFailed_; }
  // A DVD is being read, or a Video CD's tracks copied, before it plays.
  bool Opening() const { return opening_ != 0; }
  // No disc plays in the current window: nothing chosen yet, or what played has stopped. The
  // no-disc picture then takes the picture's place, as after a failed start.
  bool PlaysNothing() const;
  // The string the page says over the picture's place (reading, no disc, cannot be played), 0
  // while a disc plays.
  int ShownTextId() const;
  int GetSelectedIndex() const { return selectedIndex_; }
  const CString& GetRememberedFolder() const { return folder_; }
  const RECT& GetPictureRect() const { return pictureRect_; }
  const RECT& GetFrameRect() const { return frameRect_; }
  // The buttons' captions by control id order of creation.
  std::vector<CString> DeviceButtonCaptions() const;

 private:
  struct DeviceButton;
  struct DiscChecks;
  struct DiscFound;
  enum class Start { Started, Failed, Opening };
  Start StartSource(DWORD kind, const CString& text);
  // Runs `work` off the window's thread in place of what played; the page waits for its answer.
  Start Read(std::function<DiscFound()> work);
  // Runs the DVD at `path` off the window's thread; it plays when its check says it opens.
  Start CheckDvd(const std::u16string& path);
  // Copies a Video CD's (or Super Video CD's) tracks off the window's thread under the frame's
  // busy indicator; they play once copied.
  Start CopyTracks(const CString& drive, bool super);
  // The page waits for no reading any more; the busy indicator goes.
  void StopWaiting();
  void OnDiscRead(unsigned check);
  // The disc's graph stopped on an error while it played.
  void OnDvdPlayFailed(WPARAM deviceTag);
  void ShowStart(bool started);
  // A menu key for the disc while its menu shows buttons: true when the disc used it.
  bool ForwardDvdMenuKey(UINT key);
  // The current window's file came to its end: the disc's next track plays.
  void OnTrackEnded(WPARAM deviceTag);
  // The current window's file play stopped at its end (its device runs nothing).
  bool PlaybackEnded();

  int selectedIndex_ = -1;
  CBitmapComboBox* combo_ = nullptr;
  CString folder_;
  // The drives of the combo's first items, by item: the items show their labels.
  std::vector<CString> drivePaths_;
  std::unique_ptr<CBitmap> frameImage_;
  std::unique_ptr<CBitmap> focusImage_;
  std::unique_ptr<CBitmap> noDiscImage_;
  std::vector<std::unique_ptr<CBitmap>> buttonImages_;
  std::vector<std::unique_ptr<DeviceButton>> buttons_;
  std::unique_ptr<CFont> captionFont_;
  bool startFailed_ = false;
  bool noDiscInDrive_ = false;  // the drive of the last start held no disc
  std::shared_ptr<DiscChecks> checks_;  // shared with the readings still running
  unsigned opening_ = 0;  // the reading the page waits for, 0 none
  std::u16string openingPath_;
  bool openingTracks_ = false;  // the reading copies a Video CD's tracks
  bool busy_ = false;           // the page holds the frame's busy indicator
  int tracksAfter_ = 0;  // tracks of the playing Video CD still to come
  RECT pictureRect_{444, 381, 1158, 916};
  RECT frameRect_{433, 370, 1165, 950};
};
