// The thumbnail worker of the picture pages: a thread that goes over the list's rows from its
// next row on and makes one thumbnail per picture row still showing the placeholder. It holds the
// page's list lock only to take a row's path, never while it decodes. Made thumbnails are handed to the user-interface thread (a
// message to the main window), which puts each into the next state-image slot of the list and
// on its row: the list and its bitmaps are only ever written there, so the painting of the list
// never meets a write from the worker. A stop takes effect after the thumbnail in progress.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"
#include "platform/user/user_types.h"

class CIconList;

// Sent to the main window when thumbnails wait to be put in (lParam: the worker's generation).
inline constexpr UINT kThumbnailsReadyMessage = 0x8000 + 0x5B1;  // WM_APP range

// Makes one row's picture (150 x 150, shaped by the fitted frame when there is one); null keeps
// the placeholder. Called on the worker's thread.
using ThumbnailMaker = HBITMAP (*)(const CString& path, HBITMAP frame);

class CThumbnailWorker {
 public:
  // `placeholderState`: the first state of a picture row without its thumbnail; `firstSlot`: the
  // state-image slot of the first thumbnail after a listing. Pictures by default; the video pages
  // give their own maker.
  CThumbnailWorker(int placeholderState, int firstSlot);
  CThumbnailWorker(int placeholderState, int firstSlot, ThumbnailMaker maker);
  ~CThumbnailWorker();
  CThumbnailWorker(const CThumbnailWorker&) = delete;
  CThumbnailWorker& operator=(const CThumbnailWorker&) = delete;

  // The fitted frame the thumbnails take their shape from (not owned; null: square thumbnails).
  void SetFrame(HBITMAP frame) { frame_ = frame; }
  // Starts the thread at the next row; rows are read under `lock`. No effect while it runs: it
  // reads the rows and its window again before it ends.
  void Start(CIconList* list, std::mutex* lock, HWND notify);
  // Sets the stop flag and waits for the thread's end (after the thumbnail in progress).
  void Stop();
  // Set and cleared under the list lock, so that a change made under it while this answers true
  // is seen by the worker before it ends.
  bool Running() const { return running_; }
  // A new listing: next row 0, next slot the first, what was made and not put in dropped.
  void Reset();
  // Under the list lock (a re-sort sets it back to 0; a removed row before it moves it up).
  int NextRow() const { return nextRow_; }
  void SetNextRow(int row) { nextRow_ = row; }
  int NextSlot() const { return nextSlot_; }
  LPARAM Generation() const { return generation_; }

  // User-interface thread: puts the made thumbnails into their rows (those still showing the
  // placeholder); returns how many went in. Past the kept number, the thumbnails of the rows
  // farthest from the shown ones go back to the placeholder (their slots are used again).
  int InstallReady(CIconList* list, std::mutex* lock);

  // How many thumbnails stay made at once: those of the rows around the shown ones, at most
  // kScreensKept screens of the list (a screen above the shown one, it and two below) and never
  // more than the kept number. A folder of 10,000 pictures kept one bitmap per row (about 0.9 GB)
  // until the page was left.
  static constexpr int kKeptThumbnails = 360;
  static constexpr int kScreensKept = 4;
  void SetKeptLimit(int kept) {
    kept_ = kept;
    endRow_ = kept;
  }
  // User-interface thread: the list shows from row `top` on. The worker makes the thumbnails of
  // the rows from a quarter of the kept number above it to the rest below, from that window's
  // first row when the rows moved. `restart`: started even if the rows did not move (a listing).
  void Follow(int top, CIconList* list, std::mutex* lock, HWND notify, bool restart);
  int KeptCount() const { return keptCount_; }

  // Test seam: called on the worker's thread once it has found no row left to make and let go of
  // the list lock, just before the thread ends. A test holds the worker there to ask for more.
  void SetEndHoldForTest(std::function<void()> hold) { endHold_ = std::move(hold); }

 private:
  struct Ready {
    CString path;
    HBITMAP bitmap;
  };
  void Run(CIconList* list, std::mutex* lock, HWND notify, LPARAM generation);
  void DropReady();
  void ForgetFarthest(CIconList* list);
  // The kept number for the list: kScreensKept times what it shows, within the set limit; the
  // set limit alone while it shows nothing yet (no layout).
  int KeptLimit(const CIconList* list) const;

  const int placeholderState_;
  const int firstSlot_;
  const ThumbnailMaker maker_;
  HBITMAP frame_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  int nextRow_ = 0;
  int nextSlot_;
  int kept_ = kKeptThumbnails;
  int top_ = 0;           // the list's first shown row at the last Follow
  int firstRow_ = 0;      // the worker's window starts here (under the list lock)
  int endRow_ = kKeptThumbnails;  // the worker stops here (under the list lock)
  int keptCount_ = 0;     // rows showing a made thumbnail (window's thread)
  std::vector<int> freeSlots_;
  LPARAM generation_ = 0;
  std::mutex readyLock_;
  std::vector<Ready> ready_;
  std::set<CString> attempted_;  // paths made (or failed) since the listing, under the list lock
  std::function<void()> endHold_;
};
