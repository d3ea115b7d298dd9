// The teletext filter's page interfaces, as the graph objects' ITeletextPageControl family
// reaches them: each page slot goes to the method of the same name, arguments unchanged. Methods
// 14, 15 and 21 are the filter's own. Header only.
#pragma once

#include "interfaces/graph_feature_interfaces.h"

// Declares two COM interfaces that steer a teletext display: its mode, current page, language,
// drawing, text search, screen positions and subtitle page. The second derives from the first and
// only appends to it, so a pointer to the second also serves wherever the first is wanted. Callers
// reach a method by its place in the vtable, which makes the order and the signatures the contract
// between separately built modules. Nothing is implemented here.
DEFINE_GUID(IID_ITeletextFilterPage, 0xCE8C56A7, 0xD261, 0x4491, 0x83, 0xB1, 0x34, 0x11, 0x02, 0xBD, 0x16, 0x65);
// Differs from the id above only in its last byte, 0x66 against 0x65, so the two are easily
// confused.
DEFINE_GUID(IID_ITeletextFilterPage2, 0xCE8C56A7, 0xD261, 0x4491, 0x83, 0xB1, 0x34, 0x11, 0x02, 0xBD, 0x16, 0x66);

// The trailing numbers are vtable slots, counted on from the three of IUnknown. Inserting,
// removing or reordering a method shifts all that follow, and a caller built earlier would then
// land in the wrong one.
struct ITeletextFilterPage : IUnknown {
  virtual HRESULT SetTeletextDisplayMode(LONG displayToVideo) = 0;                    // 3
  virtual HRESULT GetTeletextDisplayMode(LONG* displayToVideo) = 0;                   // 4
  virtual HRESULT SetTeletextCurrentPage(LONG page, LONG subPage) = 0;                // 5
  virtual HRESULT GetTeletextCurrentPage(LONG* page, LONG* subPage) = 0;              // 6
  virtual HRESULT SetTeletextAnswerMode(LONG answer) = 0;                             // 7
  virtual HRESULT GetTeletextAnswerMode(LONG* answer) = 0;                            // 8
  virtual HRESULT SetTeletextHoldPage(LONG hold) = 0;                                 // 9
  virtual HRESULT GetTeletextHoldPage(LONG* hold) = 0;                                // 10
  virtual HRESULT SetTeletextCurrentLanguage(LONG language) = 0;                      // 11
  virtual HRESULT GetTeletextCurrentLanguage(LONG* language) = 0;                     // 12
  virtual HRESULT SetTeletextActionButton(LONG button) = 0;                           // 13
  // This and the next method must stay even for callers that never use them: without the two,
  // SetTeletextDrawBackgroundMode would slide from slot 16 to 14.
  virtual HRESULT FilterMethod14() = 0;                                               // 14
  virtual HRESULT FilterMethod15() = 0;                                               // 15
  virtual HRESULT SetTeletextDrawBackgroundMode(LONG transparent) = 0;                // 16
  virtual HRESULT GetTeletextDrawBackgroundMode(LONG* transparent) = 0;               // 17
  virtual HRESULT SetTeletextAlphaMode(float alpha) = 0;                              // 18
  virtual HRESULT GetTeletextAlphaMode(float* alpha) = 0;                             // 19
  virtual HRESULT JumpTeletextPage(LONG type) = 0;                                    // 20
  // Holds slot 21; dropping it would move slots 22 to 30 down by one.
  virtual HRESULT FilterMethod21() = 0;                                               // 21
  virtual HRESULT SetNotifyTeletextPageEvent(LONG value1, LONG value2) = 0;           // 22
  // The text is narrow char, not WCHAR, so a caller holding UTF-16 has to convert it first.
  virtual HRESULT SearchTeletextText(const char* text, LONG value1, LONG value2) = 0; // 23
  virtual HRESULT ActivateTeletextAtPosition(LONG x, LONG y) = 0;                     // 24
  virtual HRESULT SelectTeletextAtPosition(LONG value1, LONG value2) = 0;             // 25
  virtual HRESULT PassTeletextPageValueA(LONG value) = 0;                             // 26
  virtual HRESULT PassTeletextPageValueB(LONG value) = 0;                             // 27
  virtual HRESULT SetTeletextSubtitlePage(LONG enable, LONG page, LONG subPage) = 0;  // 28
  virtual HRESULT GetTeletextSubtitlePage(LONG* enable, LONG* page, LONG* subPage) = 0;  // 29
  // Unlike the other Get methods here it takes its arguments by value, so only the HRESULT can
  // carry anything back.
  virtual HRESULT GetTeletextPageType(LONG value1, LONG value2, LONG value3) = 0;     // 30

 protected:
  // Protected, so deleting through an interface pointer does not compile and lifetime stays with
  // Release. It is not virtual, because a virtual destructor would take up vtable space of its
  // own.
  ~ITeletextFilterPage() = default;
};
COM_INTERFACE(ITeletextFilterPage, IID_ITeletextFilterPage);

// Continues at slot 31, straight after the base's last. An object that answers only the first id
// need not have these slots, so query for the second id before calling them.
struct ITeletextFilterPage2 : ITeletextFilterPage {
  virtual HRESULT PassTeletextPageValueC(LONG value) = 0;  // 31
  virtual HRESULT PassTeletextPageValueD(LONG value) = 0;  // 32

 protected:
  ~ITeletextFilterPage2() = default;
};
COM_INTERFACE_BASE(ITeletextFilterPage2, IID_ITeletextFilterPage2, ITeletextFilterPage);
