// ctlsheet's guide family: the programme-guide grid over guide lists made for the sheet, as the
// page opens it and after a walk by keys.
#include <memory>
#include <vector>

#include "player/data/epg_records.h"
#include "player/ui/controls/guide/tv_epg_list_ctl.h"
#include "platform/user/input.h"
#include "tools/ctlsheet.h"

namespace {

// Draws the programme-guide grid twice over a fixed set of channels and events placed on today's
// date. DrawGuideSheet turns the table into guide lists and channel entries, which both grids
// share, then sends each grid its own keys and puts it on the sheet. The grids receive plain
// pointers, so the vectors owning lists and entries are declared first and outlive them.
struct SheetEvent {
  int hour, minute, length;
  const char16_t* title;
};

// An empty events vector is a case of its own: the channel then gets a null guide list instead of
// an empty one.
struct SheetChannel {
  const char16_t* name;
  std::vector<SheetEvent> events;
};

const std::vector<SheetChannel>& Channels() {
  static const std::vector<SheetChannel> channels = {
      {u"Das Erste", {{19, 0, 60, u"Wetter und Nachrichten"}, {20, 0, 15, u"Tagesschau"}, {20, 15, 90, u"Tatort"}, {21, 45, 60, u"Tagesthemen"}}},
      {u"ZDF", {{19, 30, 45, u"Quiz"}, {20, 15, 105, u"Spielfilm am Abend"}, {22, 0, 30, u"heute journal"}}},
      {u"arte", {{20, 15, 55, u"Doku: Eine Reise an den Rhein"}, {21, 10, 80, u"Konzert"}}},
      {u"3sat", {{20, 0, 180, u"Theater"}}},
      {u"KiKA", {}},
      {u"Phoenix", {{20, 0, 45, u"Runde"}, {20, 45, 45, u"Reportage"}, {21, 30, 60, u"Dokumentation"}}},
      {u"ONE", {{19, 50, 100, u"Serie"}, {21, 30, 50, u"Serie"}}},
      {u"tagesschau24", {{20, 0, 60, u"Nachrichten"}, {21, 0, 60, u"Nachrichten"}}},
      {u"Neunter Kanal", {{20, 0, 60, u"Not on this page"}}},
  };
  return channels;
}

}  // namespace

std::unique_ptr<Sheet> DrawGuideSheet(const SheetContext& c) {
  constexpr int kWidth = 1280, kHeight = 540;
  auto sheet = std::make_unique<Sheet>(c.px(kWidth) + 20, c.px(kHeight) * 2 + 30);
  std::vector<std::unique_ptr<CEpgList>> lists;
  std::vector<std::unique_ptr<CEpgCtrlData>> data;
  CEpgCtrlDataList channels;
  // Read once, so events and the page's start time share one date even if midnight passes while
  // drawing.
  const CTime day = CTime::GetCurrentTime();
  for (const SheetChannel& channel : Channels()) {
    auto list = std::make_unique<CEpgList>();
    for (const SheetEvent& e : channel.events) {
      CEpgEntry entry;
      entry.title = e.title;
      entry.start = CTime(day.GetYear(), day.GetMonth(), day.GetDay(), e.hour, e.minute, 0);
      // Lengths are minutes and CTimeSpan takes seconds: 90 becomes 5400, so an event from 20:15
      // ends at 21:45.
      entry.end = entry.start + CTimeSpan(static_cast<LONGLONG>(e.length) * 60);
      list->AddEntry(entry);
    }
    auto entry = std::make_unique<CEpgCtrlData>();
    entry->text1 = channel.name;
    entry->epgList = channel.events.empty() ? nullptr : list.get();
    channels.AddTail(entry.get());
    lists.push_back(std::move(list));
    data.push_back(std::move(entry));
  }
  // Two looks: as the page opens it, and after a walk to a later event on another channel.
  for (int look = 0; look < 2; ++look) {
    CTvEpgListCtl grid;
    grid.SetDesignSize(kWidth, kHeight);
    grid.SetFont(&c.font);
    // 19:40 falls inside some events, such as the one from 19:00 to 20:00, so the page opens with
    // programmes already running.
    grid.SetStartTime(CTime(day.GetYear(), day.GetMonth(), day.GetDay(), 19, 40, 0));
    grid.SetChannelList(&channels);
    grid.Create(0, CRect(0, 0, c.px(kWidth), c.px(kHeight)), &c.parent, 10);
    const UINT keys[] = {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN};
    // The first look gets a single Right; the second gets three Rights and two Downs.
    for (UINT key : look == 0 ? std::vector<UINT>{VK_RIGHT} : std::vector<UINT>(std::begin(keys), std::end(keys))) {
      grid.SendMessage(WM_KEYDOWN, key, 0);
      grid.SendMessage(WM_KEYUP, key, 0);
    }
    sheet->Put(grid, c.px(kWidth), c.px(kHeight));
    sheet->NewRow();
    grid.DestroyWindow();
  }
  return sheet;
}
