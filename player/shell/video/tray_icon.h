// The recordings' icon in the desktop's notification area, as a StatusNotifierItem on the
// session bus (what KDE, Xfce's panel and GNOME with its appindicator extension show). Add,
// modify and delete follow the notify-icon calls: an add registers with the desktop's watcher
// and fails when there is none; a modify sets the tip; a delete takes the item off the bus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"

// An icon picture as the item hands it out: ARGB32, each pixel in network byte order.
struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> argb;
};

// Decodes an icon file (".ico", ".png" ...) with gdk-pixbuf; empty when it does not load.
TrayPixmap LoadTrayPixmap(const std::string& path);

// The tip as the notify-icon record holds it: at most 127 UTF-16 units, never cut inside a
// surrogate pair.
std::u16string CutTrayTip(const std::u16string& text);

class TrayIcon {
 public:
  // `id` tells this item from others of the process (the notify-icon id).
  explicit TrayIcon(int id = 128);
  ~TrayIcon();  // deletes the item when it is added
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void SetIcon(TrayPixmap pixmap);
  // True when the watcher took the item; false leaves nothing on the bus.
  bool Add(const std::u16string& tip);
  bool Modify(const std::u16string& tip);
  bool Delete();
  bool IsAdded() const;
  // The bus name the item is registered under ("org.kde.StatusNotifierItem-<pid>-<id>").
  std::string ServiceName() const;

 private:
  struct Bus;
  std::unique_ptr<Bus> bus_;
  int id_;
  TrayPixmap pixmap_;
};

// One running recording for the tip: its input source (2, 3, 11, 12, 13 external) and, for the
// others, its program's display name and channel (empty when the program is unknown).
struct TrayRecordingRow {
  int inputSource = 0;
  CString name;
  CString channel;
};

// The resource texts the tip is made of: 229 (recording), 116, 117, 520, 571 (composite,
// S-Video, component, HDMI) and 577 (a format with two texts: name, channel).
struct TrayTexts {
  CString recording, composite, sVideo, component, hdmi, programFormat;
};

// Shows the icon while recordings run and keeps its tip to the list of them.
class RecordingTray {
 public:
  explicit RecordingTray(TrayIcon* icon) : icon_(icon) {}
  // Adds or deletes the icon; nothing when it is already as asked. A failed add leaves it off.
  void Show(bool show);
  bool IsAdded() const { return added_; }
  // Nothing while the icon is off; no recording takes it off; else the tip is the lines.
  void UpdateTip(const std::vector<TrayRecordingRow>& rows, const TrayTexts& texts);
  // The line of one recording.
  static std::u16string Line(const TrayRecordingRow& row, const TrayTexts& texts);
  const std::u16string& Tip() const { return tip_; }

 private:
  TrayIcon* icon_;
  bool added_ = false;
  std::u16string tip_;
};
