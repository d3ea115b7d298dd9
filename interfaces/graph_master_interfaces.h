// The graph broker (CLSID_CorvexaGraphMaster) and the objects it hands out to the player's device
// core: the device list, the analog and digital graph objects with their later versions, the
// playback and DVD objects; the card's hardware-interface object ZelkAPI and the latency timer.
// Header only; each interface is generated from its slot table (operations after IUnknown).
#pragma once

#include <cstddef>

#include "interfaces/record_format_params.h"
#include "platform/com/unknown.h"
#include "platform/user/user_types.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_CorvexaGraphMaster, 0x8C8BC79D, 0x81BA, 0x49B4, 0x83, 0x36, 0xB1, 0x9A, 0x48, 0x42, 0xB2, 0x71);
DEFINE_GUID(IID_IGraphMaster, 0x5A9F3203, 0xEDC2, 0x4A42, 0x80, 0x50, 0xA0, 0x10, 0x46, 0xF3, 0x52, 0x19);
DEFINE_GUID(IID_IGraphMasterAnalogGraph, 0x60528C27, 0xB764, 0x4A51, 0xBD, 0x80, 0x37, 0x23, 0x0D, 0xA0, 0xF2, 0x4F);
DEFINE_GUID(IID_IGraphMasterDigitalGraph, 0xC3E8CC58, 0x9725, 0x4601, 0x90, 0x36, 0x75, 0x64, 0x4A, 0x55, 0x44, 0x5B);
// Differs from the first digital identifier only in its last byte, 0x5C after 0x5B, and the
// playback pair below does the same with 0xD8 and 0xD9. When copying or editing one of these,
// check that byte first: with the wrong one, a caller gets the table of the other version.
DEFINE_GUID(IID_IGraphMasterDigitalGraph2, 0xC3E8CC58, 0x9725, 0x4601, 0x90, 0x36, 0x75, 0x64, 0x4A, 0x55, 0x44, 0x5C);
DEFINE_GUID(IID_IGraphMasterAnalogPreview, 0x1ED227D0, 0x2FBB, 0x4CD2, 0x91, 0x18, 0x3A, 0x65, 0x5B, 0xFF, 0x01, 0xA2);
DEFINE_GUID(IID_IGraphMasterAnalogGraphEx, 0x68A98B15, 0xE0B4, 0x4D75, 0x91, 0x06, 0xB5, 0xA8, 0x1D, 0x4D, 0xD0, 0xA5);
DEFINE_GUID(IID_IGraphMasterPlaybackGraph, 0xC774AC5F, 0xE4B2, 0x4C23, 0x93, 0x5D, 0xE2, 0xFA, 0x4D, 0x4C, 0xFB, 0xD8);
DEFINE_GUID(IID_IGraphMasterPlaybackGraph2, 0xC774AC5F, 0xE4B2, 0x4C23, 0x93, 0x5D, 0xE2, 0xFA, 0x4D, 0x4C, 0xFB, 0xD9);
DEFINE_GUID(IID_IGraphMasterDvdGraph, 0x635E8786, 0xD71E, 0x4783, 0x8E, 0x71, 0xAD, 0xBF, 0x8D, 0xCB, 0x5E, 0xF8);

DEFINE_GUID(CLSID_ZelkAPI, 0xF052BE5B, 0x227B, 0x45B4, 0x92, 0x24, 0x2A, 0xB8, 0x4E, 0xF0, 0xB4, 0x22);
DEFINE_GUID(IID_IZelkAPI, 0x925791CB, 0xD7E4, 0x42D9, 0xBE, 0x0D, 0xA3, 0x4A, 0x72, 0x02, 0x6C, 0x55);
// Not a neighbour of IID_IZelkAPI: the later version has an unrelated value, so it can't be
// derived by raising the last byte as with the digital and playback pairs.
DEFINE_GUID(IID_IZelkAPI2, 0xA1949BF5, 0xC2BE, 0x45E7, 0x8F, 0xAE, 0xF0, 0x50, 0x11, 0x9C, 0xA2, 0xBF);
DEFINE_GUID(IID_IZelkAPIExt, 0xDAD7E981, 0x4595, 0x47CC, 0x97, 0x4A, 0xDA, 0x1C, 0xF8, 0x5F, 0xE3, 0x2B);
DEFINE_GUID(IID_IZelkSignal, 0x435A43FE, 0x676E, 0x42E2, 0x98, 0x24, 0xE5, 0x31, 0xEF, 0x26, 0xC3, 0x43);
DEFINE_GUID(CLSID_LatencyTimer, 0x2A739672, 0x9888, 0x4CAA, 0xA1, 0x03, 0xD5, 0x84, 0x6F, 0x89, 0x4D, 0x29);
DEFINE_GUID(IID_ILatencyTimer, 0x55EA7C85, 0x97B3, 0x41D4, 0xBF, 0xD0, 0xBB, 0xBE, 0xEB, 0x0C, 0xF7, 0x49);

// A forward declaration is enough because the tables only pass filter pointers along. Code that
// calls a filter, even to release it, needs the full definition from elsewhere.
struct IBaseFilter;

// The record-format block is RecordFormatParams (interfaces/record_format_params.h); this is the
// 564-byte narrow form the older mode calls take.
struct GraphNarrowRecordBlock {
  // A byte array has alignment 1, so the struct has no padding and can start at any address. Read
  // fields by copying them out, not by casting to a wider type.
  BYTE bytes[564];
};
// The older mode calls take this block by value, so its size is part of the call's binary layout.
// If it grew or shrank, the object would read the block and the arguments after it from the wrong
// places.
static_assert(sizeof(GraphNarrowRecordBlock) == 564);
// The time-shift settings: save-the-buffer flag, then three values passed through.
struct GraphTimeShiftSettings {
  INT values[4];
};
// Four 4-byte INTs make 16 bytes. This struct too is passed by value, to the narrow and the Ex
// time-shift calls alike, so an extra value would break both forms.
static_assert(sizeof(GraphTimeShiftSettings) == 16);

// The device's five filters as the broker hands them out, in its order.
using GraphFilterBlock = IBaseFilter*[5];

// Order here is the binary contract. IUnknown takes slots 0 to 2, so GetVideoDeviceCount is slot 3
// and GetVideoDeviceFiltersEx slot 7; inserting or moving an entry makes existing callers reach
// the wrong method. The filters come back through five separate pointers, while the graph objects
// take one array, so a caller has to gather them in the same order.
#define CORVEXA_IGRAPHMASTER_SLOTS(X)                                                                   \
  X(GetVideoDeviceCount, (INT * count))                                                                 \
  X(GetVideoDeviceName, (INT device, char* name, INT size))                                             \
  X(GetVideoDeviceNameEx, (INT device, char* name, INT nameSize, char* displayName, INT displaySize,    \
                           char* deviceName, INT deviceSize))                                           \
  X(GetVideoDeviceFilters, (INT device, IBaseFilter** f1, IBaseFilter** f2, IBaseFilter** f3,           \
                            IBaseFilter** f4, IBaseFilter** f5, char* path, INT pathSize))              \
  X(GetVideoDeviceFiltersEx, (INT device, IBaseFilter** f1, IBaseFilter** f2, IBaseFilter** f3,         \
                              IBaseFilter** f4, IBaseFilter** f5, char* devicePath, INT pathSize,       \
                              char* displayName, INT displaySize, INT zero1, INT zero2))

// Analog and digital objects share one slot order; their mode calls take different arguments.
#define CORVEXA_IGRAPHMASTERANALOGGRAPH_SLOTS(X)                                                        \
  X(AnalogReserved0, ())                                                                                \
  X(InitializeEx, (IBaseFilter** filters))                                                              \
  X(UnInitialize, ())                                                                                   \
  X(PreviewMode, (INT inputType, INT third, BOOL is525Line, BOOL graphAudio))                           \
  X(RecordMode, (INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio, INT splitSize,         \
                 GraphNarrowRecordBlock block, INT zero))                                               \
  X(TimeshiftMode, (INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio,                     \
                    GraphNarrowRecordBlock block, GraphTimeShiftSettings settings))                     \
  X(CloseVideo, ())                                                                                     \
  X(GetInterface, (REFIID iid, void** out))                                                             \
  X(AnalogReserved1, ())                                                                                \
  X(AnalogReserved2, ())                                                                                \
  X(InitializeEx2, (IBaseFilter** filters))
// A table of its own, so PreviewModeEx is slot 3 here and not a continuation of the analog
// object's slots. It takes PreviewMode's arguments with audioInput added in front.
#define CORVEXA_IGRAPHMASTERANALOGPREVIEW_SLOTS(X) \
  X(PreviewModeEx, (INT audioInput, INT inputType, INT third, BOOL is525Line, BOOL graphAudio))
// Same argument order as the analog RecordMode and TimeshiftMode; only the block changes, from the
// 564-byte narrow form to RecordFormatParams. The two block types don't convert to each other, so
// the caller must fill the one that belongs to the interface it holds.
#define CORVEXA_IGRAPHMASTERANALOGGRAPHEX_SLOTS(X)                                                      \
  X(RecordModeEx, (INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio, INT splitSize,       \
                   RecordFormatParams block, INT zero))                                                   \
  X(TimeshiftModeEx, (INT audioInput, INT inputType, BOOL is525Line, BOOL graphAudio,                   \
                      RecordFormatParams block, GraphTimeShiftSettings settings))

// InitializeEx is slot 4 and GetInterface slot 10, as in the analog table, but the mode calls
// differ: PreviewMode takes nothing, RecordMode has the block before splitSize, and TimeshiftMode
// takes a path instead of a block. A pointer to one object must therefore not be used as the
// other. The filters parameter carries no length; GraphFilterBlock is the five-element array that
// decays to it.
#define CORVEXA_IGRAPHMASTERDIGITALGRAPH_SLOTS(X)                                                       \
  X(DigitalReserved0, ())                                                                               \
  X(InitializeEx, (IBaseFilter** filters))                                                              \
  X(UnInitialize, ())                                                                                   \
  X(PreviewMode, ())                                                                                    \
  X(RecordMode, (GraphNarrowRecordBlock block, INT splitSize, INT zero))                                \
  X(TimeshiftMode, (GraphTimeShiftSettings settings, const char* path))                                 \
  X(CloseVideo, ())                                                                                     \
  X(GetInterface, (REFIID iid, void** out))                                                             \
  X(DigitalReserved1, ())                                                                               \
  X(DigitalReserved2, ())                                                                               \
  X(InitializeEx2, (IBaseFilter** filters))
// RecordModeEx keeps the digital order, block before splitSize, whereas the analog RecordModeEx
// has splitSize first. TimeshiftModeEx keeps the settings and changes only the path, from char to
// WCHAR.
#define CORVEXA_IGRAPHMASTERDIGITALGRAPH2_SLOTS(X)                             \
  X(RecordModeEx, (RecordFormatParams block, INT splitSize, INT zero))           \
  X(TimeshiftModeEx, (GraphTimeShiftSettings settings, const WCHAR* path))

// Filters and path arrive in a single call, with no separate initialize step as on the analog and
// digital objects. GetInterface is slot 5 here but slot 10 there, so the shared name doesn't make
// the tables interchangeable.
#define CORVEXA_IGRAPHMASTERPLAYBACKGRAPH_SLOTS(X)                 \
  X(PlaybackInitialize, (IBaseFilter** filters, const char* path)) \
  X(PlaybackClose, ())                                             \
  X(GetInterface, (REFIID iid, void** out))
// Adds only the wide-path form of the opening call. There is no close in this table, so a caller
// also needs IGraphMasterPlaybackGraph to reach PlaybackClose.
#define CORVEXA_IGRAPHMASTERPLAYBACKGRAPH2_SLOTS(X) \
  X(PlaybackInitializeW, (IBaseFilter** filters, const WCHAR* path))

// Neither filters nor a path is passed in, unlike the playback object. GetInterface falls on slot
// 7.
#define CORVEXA_IGRAPHMASTERDVDGRAPH_SLOTS(X) \
  X(DvdInitialize, ())                        \
  X(DvdUninitialize, ())                      \
  X(DvdOpen, ())                              \
  X(DvdClose, ())                             \
  X(GetInterface, (REFIID iid, void** out))

// HWInitEx takes the path before the display name; both are const char*, so swapping them compiles
// without complaint. The five filters are passed one by one, not as an array. ZelkReserved0 must
// stay although it has no arguments to describe: without it HWInitEx would move from slot 4 to
// slot 3.
#define CORVEXA_IZELKAPI_SLOTS(X)                                                                       \
  X(ZelkReserved0, ())                                                                                  \
  X(HWInitEx, (const char* devicePath, const char* displayName, IBaseFilter* f1, IBaseFilter* f2,       \
               IBaseFilter* f3, IBaseFilter* f4, IBaseFilter* f5))                                      \
  X(HWUninit, ())                                                                                       \
  X(GetCardCaps, (DWORD * reply))                                                                       \
  X(GetExtension, (REFIID iid, void** out))
// IZelkAPI2's seventh own operation; the two before it are not called.
#define CORVEXA_IZELKAPI2_SLOTS(X) \
  X(Zelk2Reserved0, ())            \
  X(Zelk2Reserved1, ())            \
  X(GetCardCapsEx, (DWORD * reply, DWORD * mask2, DWORD * mask3))
#define CORVEXA_IZELKAPIEXT_SLOTS(X) \
  X(Start, ())                       \
  X(Stop, ())
// The two reserved entries hold slots 5 and 6. Without them SignalCheck would move from slot 7 to
// 5 and SignalReset from 8 to 6. SignalCheck has no output parameter, so its result can only come
// back in the HRESULT.
#define CORVEXA_IZELKSIGNAL_SLOTS(X)      \
  X(SetSignalStatusA, (INT value))        \
  X(SetSignalStatusB, (INT value))        \
  X(SignalReserved0, ())                  \
  X(SignalReserved1, ())                  \
  X(SignalCheck, ())                      \
  X(SignalReset, ())
// Four reserved entries fill slots 3 to 6, which puts SetLatency at slot 7 and CloseDevice at slot
// 11. OpenDevice wants a wide display name, while the broker and HWInitEx use narrow ones, so the
// name must be converted first. IsSupported can answer only through its HRESULT.
#define CORVEXA_ILATENCYTIMER_SLOTS(X)    \
  X(LatencyReserved0, ())                 \
  X(LatencyReserved1, ())                 \
  X(LatencyReserved2, ())                 \
  X(LatencyReserved3, ())                 \
  X(SetLatency, (INT value))              \
  X(IsSupported, ())                      \
  X(GetLatency, (INT * value))            \
  X(OpenDevice, (const WCHAR* displayName)) \
  X(CloseDevice, ())

// The params argument brings its own parentheses, which keeps the commas inside it from splitting
// the macro's arguments. X(GetCardCaps, (DWORD * reply)) becomes virtual HRESULT GetCardCaps
// (DWORD * reply) = 0. Keep names unique within a table: Microsoft's compiler groups overloads
// together, so slots would no longer follow the table's order.
#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
// The slots parameter is the name of a table macro, which expands with the slot declarer as its X.
// The protected destructor stops callers from deleting through an interface, leaving Release to
// end the object's life; it is not virtual because a virtual one would take up slots of its own.
#define CORVEXA_DECLARE_INTERFACE(Interface, slots) \
  struct Interface : IUnknown {                     \
    slots(CORVEXA_DECLARE_SLOT)                     \
                                                    \
   protected:                                       \
    ~Interface() = default;                         \
  };

// The macro ends in its own semicolon, so these lines have none. Each interface derives straight
// from IUnknown, later versions included: an IGraphMasterDigitalGraph2 pointer offers no
// InitializeEx, and the caller must query for the first interface to get it.
CORVEXA_DECLARE_INTERFACE(IGraphMaster, CORVEXA_IGRAPHMASTER_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphMasterAnalogGraph, CORVEXA_IGRAPHMASTERANALOGGRAPH_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphMasterAnalogPreview, CORVEXA_IGRAPHMASTERANALOGPREVIEW_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphMasterAnalogGraphEx, CORVEXA_IGRAPHMASTERANALOGGRAPHEX_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphMasterDigitalGraph, CORVEXA_IGRAPHMASTERDIGITALGRAPH_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphMasterDigitalGraph2, CORVEXA_IGRAPHMASTERDIGITALGRAPH2_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphMasterPlaybackGraph, CORVEXA_IGRAPHMASTERPLAYBACKGRAPH_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphMasterPlaybackGraph2, CORVEXA_IGRAPHMASTERPLAYBACKGRAPH2_SLOTS)
CORVEXA_DECLARE_INTERFACE(IGraphMasterDvdGraph, CORVEXA_IGRAPHMASTERDVDGRAPH_SLOTS)
CORVEXA_DECLARE_INTERFACE(IZelkAPI, CORVEXA_IZELKAPI_SLOTS)
CORVEXA_DECLARE_INTERFACE(IZelkAPI2, CORVEXA_IZELKAPI2_SLOTS)
CORVEXA_DECLARE_INTERFACE(IZelkAPIExt, CORVEXA_IZELKAPIEXT_SLOTS)
CORVEXA_DECLARE_INTERFACE(IZelkSignal, CORVEXA_IZELKSIGNAL_SLOTS)
CORVEXA_DECLARE_INTERFACE(ILatencyTimer, CORVEXA_ILATENCYTIMER_SLOTS)

COM_INTERFACE(IGraphMaster, IID_IGraphMaster);
COM_INTERFACE(IGraphMasterAnalogGraph, IID_IGraphMasterAnalogGraph);
COM_INTERFACE(IGraphMasterAnalogPreview, IID_IGraphMasterAnalogPreview);
COM_INTERFACE(IGraphMasterAnalogGraphEx, IID_IGraphMasterAnalogGraphEx);
COM_INTERFACE(IGraphMasterDigitalGraph, IID_IGraphMasterDigitalGraph);
// Type and identifier must match. Slot 3 is DigitalReserved0 in the first digital interface and
// RecordModeEx in this one, so a pointer obtained under one identifier and used as the other type
// calls the wrong method.
COM_INTERFACE(IGraphMasterDigitalGraph2, IID_IGraphMasterDigitalGraph2);
COM_INTERFACE(IGraphMasterPlaybackGraph, IID_IGraphMasterPlaybackGraph);
COM_INTERFACE(IGraphMasterPlaybackGraph2, IID_IGraphMasterPlaybackGraph2);
COM_INTERFACE(IGraphMasterDvdGraph, IID_IGraphMasterDvdGraph);
COM_INTERFACE(IZelkAPI, IID_IZelkAPI);
COM_INTERFACE(IZelkAPI2, IID_IZelkAPI2);
COM_INTERFACE(IZelkAPIExt, IID_IZelkAPIExt);
COM_INTERFACE(IZelkSignal, IID_IZelkSignal);
// Only interfaces are paired with identifiers here. The three class identifiers above name what to
// create, not a table to call through, so they have no entry.
COM_INTERFACE(ILatencyTimer, IID_ILatencyTimer);

#undef CORVEXA_DECLARE_INTERFACE
#undef CORVEXA_DECLARE_SLOT
