// Interfaces both graph objects (and, for time-shift and filter settings, the stream-buffer
// playback object) answer: time-shift buffer control, the record file, and the filter settings.
// Header only; each interface is generated from its slot table.
#pragma once

#include "interfaces/record_interfaces.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

// Declares how a host controls the time-shift buffer, asks about the record file and chooses
// decoders and other filters on a graph object. Each interface is first written as a slot table
// and then expanded inside a struct, so the table order is the vtable order and a row may only be
// added in a new version's table. IRecordControl2 and IGraphFilterSetting2 extend their first
// versions, while the three families are independent and each is queried by its own identifier.
// The slot tables outlive the header, but the macro that declares a slot is removed at the end.
DEFINE_GUID(IID_ITimeshiftControl, 0xA76E5D0D, 0x5C59, 0x41AB, 0xB4, 0xF9, 0xD1, 0x3A, 0x82, 0xDB, 0x4F, 0x8B);
DEFINE_GUID(IID_IRecordControl, 0x2A82AE73, 0xCA60, 0x4F04, 0x91, 0x0F, 0xB7, 0x1D, 0xF7, 0xF8, 0x4C, 0x5D);
DEFINE_GUID(IID_IRecordControl2, 0x2A82AE73, 0xCA60, 0x4F04, 0x91, 0x0F, 0xB7, 0x1D, 0xF7, 0xF8, 0x4C, 0x5E);
DEFINE_GUID(IID_IGraphFilterSetting, 0x5AFE3015, 0x3CC5, 0x4BC2, 0xA8, 0x0B, 0xB5, 0x82, 0xD6, 0xCB, 0x97, 0x63);
// The last byte goes from 63 to 65, so the identifier of version 2 is not simply the next number
// after version 1.
DEFINE_GUID(IID_IGraphFilterSetting2, 0x5AFE3015, 0x3CC5, 0x4BC2, 0xA8, 0x0B, 0xB5, 0x82, 0xD6, 0xCB, 0x97, 0x65);

// Slots 3 to 17.
#define CORVEXA_ITIMESHIFTCONTROL_SLOTS(X)      \
  X(GetTotalBufferTime, (LONG * seconds))       \
  X(GetTotalBufferSize, (LONGLONG * bytes))     \
  X(GetCurrentBufferTime, (LONG * seconds))     \
  X(GetCurrentBufferSize, (LONGLONG * bytes))   \
  X(GetBufferSize, (LONGLONG * bytes))          \
  X(GetBufferTime, (LONG * seconds))            \
  X(GetReadPosBytes, (LONGLONG * bytes))        \
  X(GetReadPos, (LONG * seconds))               \
  X(SetReadPosBytes, (LONGLONG bytes))          \
  X(SetReadPos, (LONG seconds))                 \
  X(PauseTimeshift, ())                         \
  X(ResumeTimeshift, ())                        \
  X(TimeshiftCommand, ())                       \
  X(IsTimeshiftPaused, (LONG * paused))         \
  X(GetKeepTimeshiftFile, (LONG * keep))

// Slots 3 to 9; IRecordControl2 adds slot 10.
#define CORVEXA_IRECORDCONTROL_SLOTS(X)                      \
  X(GetRecordStatus, (LONG * status))                        \
  X(RecordReserved1, ())                                     \
  X(RecordReserved2, ())                                     \
  X(GetRecordFileName, (char* buffer, INT size))             \
  X(GetRecordFileSize, (ULONGLONG * bytes))                  \
  X(GetRecordDiskFreeSpace, (ULONGLONG * bytes))             \
  X(SetRecordNotifyWindow, (HWND window, UINT message))
// A WCHAR takes two bytes on Windows, so an array of 260 has a sizeof of 520; passing sizeof as a
// character count would claim twice the room there is.
#define CORVEXA_IRECORDCONTROL2_SLOTS(X) X(GetRecordFileNameW, (WCHAR * buffer, INT count))

// Orders 1 to 6 (slots 3 to 8); IGraphFilterSetting2 adds orders 7 to 24. Names are UTF-16,
// buffers 128 characters.
#define CORVEXA_IGRAPHFILTERSETTING_SLOTS(X)            \
  X(SetVideoDecoderType, (LONG type))                   \
  X(SetVideoRender, (LONG videoRender))                 \
  X(SetTimeshiftMode, (LONG timeshiftMode))             \
  X(SetDataServices, (LONG services))                   \
  X(SetVideoDecoder, (LONG kind, LPCWSTR name))         \
  X(SetAudioDecoder, (LONG kind, LPCWSTR name))
// The slot is the order plus 2: SetOSDMode is order 7 in slot 9 and GetFilterChoiceDName is order
// 24 in slot 26. The name getters take no length, so the caller must always supply the full 128
// characters, which is 256 bytes. Each list call returns a count and the call after it reads one
// name by index.
#define CORVEXA_IGRAPHFILTERSETTING2_SLOTS(X)           \
  X(SetOSDMode, (LONG osdMode))                         \
  X(SetFilterChoiceA, (LONG kind, LPCWSTR name))        \
  X(SetFilterChoiceB, (LONG kind, LPCWSTR name))        \
  X(SetFilterChoiceC, (LONG kind, LPCWSTR name))        \
  X(SetFilterChoiceD, (LONG kind, LPCWSTR name))        \
  X(SetFilterOption, (LONG value))                      \
  X(GetVideoDecoderList, (LONG * count))                \
  X(GetVideoDecoderName, (LONG index, WCHAR * name))    \
  X(GetAudioDecoderList, (LONG * count))                \
  X(GetAudioDecoderName, (LONG index, WCHAR * name))    \
  X(GetFilterChoiceAList, (LONG * count))               \
  X(GetFilterChoiceAName, (LONG index, WCHAR * name))   \
  X(GetFilterChoiceBList, (LONG * count))               \
  X(GetFilterChoiceBName, (LONG index, WCHAR * name))   \
  X(GetFilterChoiceCList, (LONG * count))               \
  X(GetFilterChoiceCName, (LONG index, WCHAR * name))   \
  X(GetFilterChoiceDList, (LONG * count))               \
  X(GetFilterChoiceDName, (LONG index, WCHAR * name))

// Slots 3 to 5: the H.264 record settings a graph object accepts (the first value is ignored).
#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;

// The total and current pairs give time before size, but GetBufferSize in slot 7 comes before
// GetBufferTime in slot 8. Sizes are written as 64-bit values and times as 32-bit ones, so
// swapping the two would write eight bytes into a four-byte variable.
struct ITimeshiftControl : IUnknown {
  CORVEXA_ITIMESHIFTCONTROL_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~ITimeshiftControl() = default;
};
COM_INTERFACE(ITimeshiftControl, IID_ITimeshiftControl);

// The two reserved rows hold slots 4 and 5; without them GetRecordFileName would move from slot 6
// to slot 4 and the later calls would shift with it.
struct IRecordControl : IUnknown {
  CORVEXA_IRECORDCONTROL_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IRecordControl() = default;
};
COM_INTERFACE(IRecordControl, IID_IRecordControl);

struct IRecordControl2 : IRecordControl {
  CORVEXA_IRECORDCONTROL2_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IRecordControl2() = default;
};
COM_INTERFACE_BASE(IRecordControl2, IID_IRecordControl2, IRecordControl);

struct IGraphFilterSetting : IUnknown {
  CORVEXA_IGRAPHFILTERSETTING_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IGraphFilterSetting() = default;
};
COM_INTERFACE(IGraphFilterSetting, IID_IGraphFilterSetting);

// The twelve list and name getters start at slot 15, in the order video decoder, audio decoder,
// then choices A to D, two slots for each.
struct IGraphFilterSetting2 : IGraphFilterSetting {
  CORVEXA_IGRAPHFILTERSETTING2_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~IGraphFilterSetting2() = default;
};
COM_INTERFACE_BASE(IGraphFilterSetting2, IID_IGraphFilterSetting2, IGraphFilterSetting);


#undef CORVEXA_DECLARE_SLOT
