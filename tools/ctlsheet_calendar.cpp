// ctlsheet's calendars: the month calendar with its focus, the weekday chooser, and months
// mid-slide both ways, with the schedule pages' images, colours and fonts.
#include "player/ui/controls/calendar/calendar_ctrl.h"
#include "player/ui/controls/res_holder.h"
#include "tools/ctlsheet.h"

namespace {

constexpr int kW = 7 * 66, kH = 56 + 2 + 6 * 56;

// A calendar set up as the schedule pages set theirs, created on the sheet's parent.
void SetUp(const SheetContext& c, CCalendarCtrl& calendar, bool week, CFont& days, CFont& header) {
  constexpr int kMonthImages[][2] = {{0, 2262}, {1, 2264}, {2, 2266}, {4, 2265}};
  constexpr int kWeekImages[][2] = {{0, 2262}, {2, 2265}, {4, 2267}, {5, 2269}, {6, 2270}, {7, 2271}, {8, 2273}, {9, 2274}};
  if (week) {
    for (const auto& [index, id] : kWeekImages) calendar.SetStateBitmap(index, SheetBitmap(c.holder.LoadBmpById(id)));
  } else {
    for (const auto& [index, id] : kMonthImages) calendar.SetStateBitmap(index, SheetBitmap(c.holder.LoadBmpById(id)));
  }
  calendar.backColor = 0x313131;
  calendar.date = CTime(2026, 12, 10, 12, 0, 0);
  calendar.SetDesignSize(kW, kH);
  calendar.SetFont(&days);
  calendar.SetHeaderFont(&header);
  calendar.CreateEx(0, u"SheetParent", u"Calendar", WS_CHILD, CRect(0, 0, c.px(kW), c.px(kH)), &c.parent, 3427);
}

}  // namespace

std::unique_ptr<Sheet> DrawCalendarSheet(const SheetContext& c) {
  auto sheet = std::make_unique<Sheet>(c.px(4 * kW + 80), c.px(2 * kH + 60));
  CFont days, header;
  days.CreatePointFont(400, u"Segoe UI");
  header.CreatePointFont(200, u"Segoe UI");
  {
    CCalendarCtrl month;
    SetUp(c, month, false, days, header);
    month.SendMessage(WM_SETFOCUS);  // the focus on the date
    month.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.px(4 * 66 + 30), c.px(58 + 2 * 56 + 20)));
    sheet->Put(month, c.px(kW), c.px(kH));
    month.DestroyWindow();
  }
  {
    CWeekCalendarCtrl week;
    for (int day : {1, 3, 5}) week.chosenDays[day] = true;
    SetUp(c, week, true, days, header);
    week.SendMessage(WM_SETFOCUS);
    week.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.px(3 * 66 + 20), c.px(20)));  // Wednesday focused
    sheet->Put(week, c.px(kW), c.px(kH));
    week.DestroyWindow();
  }
  sheet->NewRow();
  // Mid-slide: to January one and two steps in, and back to November one step in.
  constexpr int kSlides[][2] = {{1, 1}, {1, 2}, {-1, 1}};
  for (const auto& [months, steps] : kSlides) {
    CCalendarCtrl month;
    SetUp(c, month, false, days, header);
    month.ChangeMonth(months);
    for (int i = 0; i < steps; ++i) month.SendMessage(WM_TIMER, CCalendarCtrl::kSlideTimerId);
    sheet->Put(month, c.px(kW), c.px(kH));
    month.DestroyWindow();
  }
  return sheet;
}
