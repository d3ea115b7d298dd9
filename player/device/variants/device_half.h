// One half of a tuner device: the analog side, the DVB-T side or the ATSC side. A device class is
// its halves, a mode rule and a routing table that sends each operation to one half. The
// operations a half can serve are listed once here; a half answers 0 to what it cannot serve.
#pragma once

#include <utility>
#include <vector>

#include "interfaces/ca_module_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "interfaces/guide_records.h"
#include "interfaces/satellite_interfaces.h"
#include "interfaces/sub_program_records.h"
#include "platform/user/user_types.h"
#include "player/base/log_tracker.h"
#include "player/data/program_info.h"
#include "platform/win32/debug.h"
#include "player/device/card_info.h"
#include "player/device/device_arguments.h"
#include "player/device/device_operations.h"

// X-macro tables hold one row per tuner operation: its name, its method, the parameter list, the
// argument list and the values for a log line. The tables are expanded twice below, once into the
// Op enum, which numbers the operations, and once into DeviceHalf, which gets a virtual method per
// row that returns 0. InitColorControlRange is in no table and is written by hand in both places.
// A concrete half derives from DeviceHalf, overrides what it can serve, and reaches the card, the
// log, the state id and the guide callback through a DeviceContext it holds by reference, so that
// context must outlive it.
class CEpgEntry;

namespace KORVAN::DEVICE {

using KORVAN::PROGRAM::BaseProgramInfo;
using RatingPairs = std::vector<std::pair<INT, INT>>;

// Operations the base already declares: X(op, method, parameters, arguments, log values).
#define CORVEXA_VARIANT_BASE_OPERATIONS(X)                                                                  \
  X(GetDecoderTVFormat, GetDecoderTVFormat, (INT * format), (format), (*format))                             \
  X(SetDecoderTVFormat, SetDecoderTVFormat, (INT format), (format), (format))                                \
  X(GetTunerTVFormat, GetTunerTVFormat, (INT * format), (format), (*format))                                 \
  X(SetTunerTVFormat, SetTunerTVFormat, (INT format), (format), (format))                                    \
  X(GetDetectTVFormat, GetDetectTVFormat, (INT * format), (format), (*format))                               \
  X(SetAnalogChannel, SetAnalogChannel, (INT channel), (channel), (channel))                                 \
  X(GetCurrentChannel, GetCurrentChannel, (INT * channel), (channel), (*channel))                            \
  X(SetFrequency, SetFrequency, (INT frequency), (frequency), (frequency))                                   \
  X(GetFrequency, GetFrequency, (INT * frequency), (frequency), (*frequency))                                \
  X(GetCountry, GetCountry, (INT * country), (country), (*country))                                          \
  X(SetTunerMode, SetTunerMode, (INT mode), (mode), (mode))                                                  \
  X(SetFMScanRange, SetFMScanRange, (INT low, INT high), (low, high), (low, high))                           \
  X(GetAvailableTVAudioModes, GetAvailableTVAudioModes, (INT * modes), (modes), (*modes))                    \
  X(GetHardwareSupportedTVAudioModes, GetHardwareSupportedTVAudioModes, (INT * modes), (modes), (*modes))    \
  X(SetTVAudioMode, SetTVAudioMode, (INT mode), (mode), (mode))

// The record-format queries, the V-chip rating, the codec and profile lists, decoder and renderer
// choices and the on-screen items, answered by the graph object of the half they are routed to.
#define CORVEXA_VARIANT_RECORD_OUTS12 INT *m1, INT *m2, INT *m3, INT *m4, INT *m5, INT *m6, INT *m7, INT *m8, INT *m9, INT *m10, INT *m11, INT *m12
// Eleven values passed in, against the twelve pointers of the list above, so a Get row and its
// matching Is row do not take the same number of arguments. The argument lists in the rows spell
// out x1 to x11 by hand, so renaming or adding a parameter here means editing each row that uses
// this macro. It expands to bare commas and therefore has to stay inside a row's parentheses,
// where the whole list still counts as one macro argument.
#define CORVEXA_VARIANT_RECORD_VALUES11 INT x1, INT x2, INT x3, INT x4, INT x5, INT x6, INT x7, INT x8, INT x9, INT x10, INT x11
// Each row needs its five columns, and the empty last one means the row supplies no values for a
// log line. The Ex rows put a source in front of the standard: IsMPEG2SupportFormat takes the
// standard and eleven values, twelve arguments, and IsMPEG2SupportFormatEx takes thirteen. The
// SVCD pair is uneven too, with five pointers in the Get row and four values in the Is row. The
// last line adds the on-screen item rows by handing X to the adapter defined below; that order
// works because macros are expanded where they are used, not where they are defined.
#define CORVEXA_VARIANT_FEATURE_OPERATIONS(X)                                                                   \
  X(GetCardSupportFormat, GetCardSupportFormat, (INT * formats), (formats), ())                              \
  X(GetMPEG1SupportFormat, GetMPEG1SupportFormat, (INT standard, CORVEXA_VARIANT_RECORD_OUTS12),             \
    (standard, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12), ())                                        \
  X(GetMPEG2SupportFormat, GetMPEG2SupportFormat, (INT standard, CORVEXA_VARIANT_RECORD_OUTS12),             \
    (standard, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12), ())                                        \
  X(GetVCDSupportFormat, GetVCDSupportFormat, (INT standard, INT * m1, INT * m2, INT * m3, INT * m4, INT * m5), \
    (standard, m1, m2, m3, m4, m5), ())                                                                      \
  X(GetSVCDSupportFormat, GetSVCDSupportFormat, (INT standard, INT * m1, INT * m2, INT * m3, INT * m4, INT * m5), \
    (standard, m1, m2, m3, m4, m5), ())                                                                      \
  X(GetDVDSupportFormat, GetDVDSupportFormat, (INT standard, CORVEXA_VARIANT_RECORD_OUTS12),                 \
    (standard, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12), ())                                        \
  X(GetCapturePinSupportFormat, GetCapturePinSupportFormat, (INT standard, INT * resolutions, INT * rates),   \
    (standard, resolutions, rates), ())                                                                      \
  X(IsMPEG1SupportFormat, IsMPEG1SupportFormat, (INT standard, CORVEXA_VARIANT_RECORD_VALUES11),             \
    (standard, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11), ())                                             \
  X(IsMPEG2SupportFormat, IsMPEG2SupportFormat, (INT standard, CORVEXA_VARIANT_RECORD_VALUES11),             \
    (standard, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11), ())                                             \
  X(IsVCDSupportFormat, IsVCDSupportFormat, (INT standard, INT x1, INT x2, INT x3, INT x4, INT x5),          \
    (standard, x1, x2, x3, x4, x5), ())                                                                      \
  X(IsSVCDSupportFormat, IsSVCDSupportFormat, (INT standard, INT x1, INT x2, INT x3, INT x4),                \
    (standard, x1, x2, x3, x4), ())                                                                          \
  X(IsDVDSupportFormat, IsDVDSupportFormat, (INT standard, CORVEXA_VARIANT_RECORD_VALUES11),                 \
    (standard, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11), ())                                             \
  X(IsCapturePinSupportFormat, IsCapturePinSupportFormat, (INT standard, INT x1, INT x2), (standard, x1, x2), ()) \
  X(GetMPEG2SupportFormatEx, GetMPEG2SupportFormatEx, (INT source, INT standard, CORVEXA_VARIANT_RECORD_OUTS12), \
    (source, standard, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12), ())                                \
  X(GetCapturePinSupportFormatEx, GetCapturePinSupportFormatEx,                                              \
    (INT source, INT standard, INT * resolutions, INT * rates), (source, standard, resolutions, rates), ())  \
  X(GetTimeShiftSupportFormatEx, GetTimeShiftSupportFormatEx,                                                \
    (INT source, INT standard, CORVEXA_VARIANT_RECORD_OUTS12),                                               \
    (source, standard, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12), ())                                \
  X(IsMPEG2SupportFormatEx, IsMPEG2SupportFormatEx, (INT source, INT standard, CORVEXA_VARIANT_RECORD_VALUES11), \
    (source, standard, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11), ())                                     \
  X(IsCapturePinSupportFormatEx, IsCapturePinSupportFormatEx, (INT source, INT standard, INT x1, INT x2),     \
    (source, standard, x1, x2), ())                                                                          \
  X(IsTimeShiftSupportFormatEx, IsTimeShiftSupportFormatEx,                                                  \
    (INT source, INT standard, CORVEXA_VARIANT_RECORD_VALUES11),                                             \
    (source, standard, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11), ())                                     \
  X(GetVChipRatingLevel, GetVChipRatingLevel, (INT * system, INT * level, INT * attributes),                 \
    (system, level, attributes), ())                                                                         \
  X(GetAviSupportVideoCodec, GetAviSupportVideoCodec, (CodecNames * names), (names), ())                     \
  X(GetAviSupportAudioCodec, GetAviSupportAudioCodec, (CodecNames * names), (names), ())                     \
  X(GetAviAudioCodecAttribute, GetAviAudioCodecAttribute,                                                    \
    (const WCHAR* codec, std::vector<WaveFormatRecord>* formats), (codec, formats), ())                       \
  X(SetAudioRender, SetAudioRender, (INT choice), (choice), ())                                              \
  X(GetWMFSystemProfile, GetWMFSystemProfile, (std::vector<WmfProfileRecord> * profiles), (profiles), ())    \
  X(SetVideoDecoder, SetVideoDecoder, (const WCHAR* name), (name), ())                                       \
  X(SetAudioDecoder, SetAudioDecoder, (const WCHAR* name), (name), ())                                       \
  CORVEXA_VARIANT_OSD_CALLS(CORVEXA_VARIANT_AS_OSD_OPERATION, X)

// The on-screen item calls of the graph objects' IOSDCtrl: Y(X, name, parameters, arguments, the
// words passed). The insert, update and design-size calls pass the addresses of their values.
#define CORVEXA_VARIANT_AS_OSD_OPERATION(X, name, params, args, words) X(name, name, params, args, ())
// Y gets X as its first argument so that one list can serve different expansions: the operation
// table uses an adapter that drops the words column, while another Y can use the words to make the
// call itself. The words name the row's parameters, so they only compile inside a function
// declared with that row's parameter list. Where a word is an address, as in InsertOsdItem, it
// points at a by-value parameter of that function and is good only until the function returns.
// IsOSDAvailable differs from the other rows in taking a plain INT pointer instead of OsdArg.
#define CORVEXA_VARIANT_OSD_CALLS(Y, X)                                                                         \
  Y(X, GetOsdItemCount, (OsdArg a), (a), (a.value))                                                           \
  Y(X, GetOsdItemPos, (OsdArg a, OsdArg b), (a, b), (a.value, b.value))                                      \
  Y(X, InsertOsdItem, (OsdArg item, OsdArg a, OsdArg b), (item, a, b),                                      \
    (reinterpret_cast<LONG_PTR>(&item.value), a.value, b.value))                                             \
  Y(X, AppendOsdItem, (OsdArg a, OsdArg b), (a, b), (a.value, b.value))                                      \
  Y(X, UpdateOsdItem, (OsdArg item, OsdArg a, OsdArg b), (item, a, b),                                      \
    (reinterpret_cast<LONG_PTR>(&item.value), a.value, b.value))                                             \
  Y(X, ShowOsdItem, (OsdArg a, OsdArg b), (a, b), (a.value, b.value))                                        \
  Y(X, SetOsdDesignSize, (OsdArg width, OsdArg height), (width, height),                                    \
    (reinterpret_cast<LONG_PTR>(&width.value), reinterpret_cast<LONG_PTR>(&height.value)))                   \
  Y(X, GetOsdDesignSize, (OsdArg a, OsdArg b), (a, b), (a.value, b.value))                                   \
  Y(X, ClearOsdItem, (OsdArg a), (a), (a.value))                                                             \
  Y(X, ClearAllOsdItem, (), (), ())                                                                          \
  Y(X, IsOSDAvailable, (INT * available), (available), (available))

// The sub-program operations that pass their arguments to the digital object's sub-program
// interface as they come (the device table's rows).
#define CORVEXA_VARIANT_SUBPROGRAM_PASS CORVEXA_DEVICE_SUBPROGRAM_PASS
// Widens a four-column row to the five columns the operation table needs: a row named N gives X(N,
// N, params, args, ()), with the operation and the method sharing the name and no values to log.
// Because the name becomes an enumerator of Op, two overloads of one method cannot both come in
// through this adapter; the second needs a full row with an operation name of its own, as
// GetAudioPIDLanguage has for GetAudioPID.
#define CORVEXA_VARIANT_AS_OPERATION(X, name, params, args) X(name, name, params, args, ())

// The plain CA interface, the dual-CAM setting and the cable blind scan, which only an outside graph
// object answers.
#define CORVEXA_VARIANT_CA_OPERATIONS(X)                                                                   \
  X(SnakeCaInit, SnakeCaInit, (), (), ())                                                                    \
  X(SnakeCaClose, SnakeCaClose, (), (), ())                                                                  \
  X(SnakeCaIoCtl, SnakeCaIoCtl, (void* status), (status), ())                                                \
  X(SnakeCaMmiCtl, SnakeCaMmiCtl, (void* status), (status), ())                                             \
  X(SnakeCaSystemId, SnakeCaSystemId, (INT * id), (id), ())                                                  \
  X(SnakeCaCloseMmi, SnakeCaCloseMmi, (), (), ())                                                            \
  X(SnakeCaDisplay, SnakeCaDisplay, (void* display), (display), ())                                          \
  X(SnakeCaEnterMenu, SnakeCaEnterMenu, (), (), ())                                                          \
  X(SnakeCaSendCurrentAnswerText, SnakeCaSendCurrentAnswerText, (const char* text, INT length), (text, length), ()) \
  X(SnakeCaSetDisplayAck, SnakeCaSetDisplayAck, (), (), ())                                                  \
  X(SnakeCaGetDisplayAck, SnakeCaGetDisplayAck, (INT * ack), (ack), ())                                      \
  X(SnakeCaSendSelectedChoice, SnakeCaSendSelectedChoice, (INT choice), (choice), ())                        \
  X(SnakeCaSendMisc, SnakeCaSendMisc, (void* record), (record), ())                                          \
  X(IsSupportDualCAM, IsSupportDualCAM, (), (), ())                                                          \
  X(SetCamStandard, SetCamStandard, (INT * a, INT * b, INT * c, INT * d), (a, b, c, d), ())                  \
  X(GetCamSlotsExistence, GetCamSlotsExistence, (INT * slot1, INT * slot2), (slot1, slot2), ())             \
  X(DvbcBlindScanW, DvbcBlindScanW,                                                                          \
    (void* callback, INT* run, INT* p1, INT* p2, INT* p3, INT* p4, INT* p5, INT* p6, INT* p7, void** context), \
    (callback, run, p1, p2, p3, p4, p5, p6, p7, context), ())

// Operations the device classes add.
#define CORVEXA_VARIANT_NEW_OPERATIONS(X)                                                                   \
  X(SetTunerInputType, SetTunerInputType, (INT index, INT type), (index, type), (index - 1, type))           \
  X(GetTunerInputType, GetTunerInputType, (INT index, INT * type), (index, type), (index - 1, *type))        \
  X(AutoScan, AutoScan, (INT a, INT b, INT c), (a, b, c), ())                                                \
  X(SetCountry, SetCountry, (INT code), (code), (code))                                                      \
  X(GetSignalPresent, GetSignalPresent, (INT * present, INT * strength), (present, strength), (*present))    \
  X(SetNextAudio, SetNextAudio, (), (), ())                                                                  \
  X(GetAudioCurrentIndex, GetAudioCurrentIndex, (INT * index), (index), (*index))                            \
  X(GetAudioPID, GetAudioPID, (INT * pid), (pid), (*pid))                                                    \
  X(GetAudioPIDLanguage, GetAudioPID, (INT index, INT * pid, INT * type, WCHAR * language),                  \
    (index, pid, type, language), ())                                                                        \
  X(SetAudioPID, SetAudioPID, (INT pid), (pid), (pid))                                                       \
  X(GetDigitalAudioCount, GetDigitalAudioCount, (INT * count), (count), (*count))                            \
  X(SetProgram, SetProgram, (const BaseProgramInfo& program), (program), ())                                 \
  X(GetCurrentProgram, GetCurrentProgram, (BaseProgramInfo * program), (program), ())                        \
  X(GetProgramAt, GetCurrentProgram, (INT index, BaseProgramInfo * program), (index, program), (index))      \
  X(GetDVBTProgramInfoCount, GetDVBTProgramInfoCount, (INT * count), (count), (*count))                      \
  X(IsParsingProgramOK, IsParsingProgramOK, (INT * done), (done), (*done))                                   \
  X(GetDtvSignalQuality, GetDtvSignalQuality, (INT * quality), (quality), (*quality))                        \
  X(GetEpgCount, GetEpgCount, (INT * count), (count), (*count))                                              \
  X(GetEpgEntry, GetEpgEntry, (INT index, CEpgEntry * entry, INT * serviceId), (index, entry, serviceId), ()) \
  X(StartEpgNotify, StartEpgNotify, (INT serviceId), (serviceId), ())                                        \
  X(StopEpgNotify, StopEpgNotify, (), (), ())                                                                \
  X(GetCurDVBEPGRating, GetCurDVBEPGRating, (INT * rating), (rating), (*rating))                             \
  X(GetCurrentEPGRating, GetCurrentEPGRating, (RatingPairs * pairs, INT * count, INT * region),              \
    (pairs, count, region), ())                                                                              \
  X(GetSupportDtvSystem, GetSupportDtvSystem, (INT * systems), (systems), (*systems))                        \
  X(GetDtvSystem, GetDtvSystem, (INT * system), (system), (*system))                                         \
  X(SetDtvSystem, SetDtvSystem, (INT system), (system), (system))                                            \
  X(SetRRTStoragePath, SetRRTStoragePath, (const WCHAR* folder), (folder), ())                               \
  X(CancelParsingProgram, CancelParsingProgram, (), (), ())                                                  \
  X(GetAudioPIDInfoByIndex, GetAudioPIDInfoByIndex, (INT index, INT * pid), (index, pid), (index, *pid))     \
  X(SetNextAudioPID, SetNextAudioPID, (), (), ())                                                            \
  X(GetAudioCount, GetAudioCount, (INT * count), (count), (*count))                                          \
  X(StartTsDump, StartTsDump, (const WCHAR* path, INT a, INT b), (path, a, b), ())                           \
  X(StopTsDump, StopTsDump, (), (), ())                                                                      \
  X(SetTsDumpParams, SetTsDumpParams, (INT a, INT b), (a, b), ())                                            \
  X(GetRRTCount, GetRRTCount, (INT * count), (count), ())                                                    \
  X(GetRRT, GetRRT, (INT index, RRTTable * table), (index, table), ())                                       \
  X(GetCurrentEPGRatingText, GetCurrentEPGRating, (INT * start, INT * end, CString * text, INT region),      \
    (start, end, text, region), ())                                                                          \
  X(GetCur1TMPEPGRatingText, GetCur1TMPEPGRating, (INT subIndex, CString * text, INT region),               \
    (subIndex, text, region), ())                                                                            \
  X(SetNotifyRRTChange, SetNotifyRRTChange, (HWND window, UINT message), (window, message), ())              \
  X(GetCurDVB1TMPEPGRating, GetCurDVB1TMPEPGRating, (INT subIndex, INT * rating), (subIndex, rating), ())    \
  X(GetCur1TMPEPGRating, GetCur1TMPEPGRating, (INT subIndex, RatingPairs * pairs, INT * count, INT * region), \
    (subIndex, pairs, count, region), ())                                                                    \
  X(ZelkCaInit, ZelkCaInit, (), (), ())                                                                      \
  X(ZelkCaClose, ZelkCaClose, (), (), ())                                                                    \
  X(ZelkCaSetStatusCallback, ZelkCaSetStatusCallback, (ZelkCaCallback callback, INT user), (callback, user), ()) \
  X(ZelkCaEnterMenu, ZelkCaEnterMenu, (INT slot), (slot), ())                                                \
  X(ZelkCaCloseMenu, ZelkCaCloseMenu, (INT slot), (slot), ())                                                \
  X(ZelkCaSendCurrentAnswerText, ZelkCaSendCurrentAnswerText, (INT slot, const char* text, INT length),      \
    (slot, text, length), ())                                                                                \
  X(ZelkCaSendSelectedChoice, ZelkCaSendSelectedChoice, (INT slot, INT choice), (slot, choice), ())          \
  X(ZelkCaSetMmiDataCallback, ZelkCaSetMmiDataCallback, (ZelkCaCallback callback, INT user), (callback, user), ()) \
  CORVEXA_VARIANT_CA_OPERATIONS(X)                                                                           \
  X(SetTimeshiftMode, SetTimeshiftMode, (INT mode), (mode), (mode))                                          \
  X(SetVideoRender, SetVideoRender, (INT choice), (choice), (choice))                                        \
  X(SetOSDMode, SetOSDMode, (INT mode), (mode), (mode))                                                    \
  X(SatelliteAutoScan, SatelliteAutoScan, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackA),                        \
    (callback, run, p1, p2, p3, p4, p5, p6, context), ())                                                    \
  X(SatelliteAutoScanW, SatelliteAutoScanW, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackW),                      \
    (callback, run, p1, p2, p3, p4, p5, p6, context), ())                                                    \
  X(SatelliteAutoScanWEx, SatelliteAutoScanWEx, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackWEx),                \
    (callback, run, p1, p2, p3, p4, p5, p6, context), ())                                                    \
  X(SetDiseqCToneBurst, SetDiseqCToneBurst, (INT * value), (value), ())                                      \
  X(SetDiSEqCRepeats, SetDiSEqCRepeats, (INT * value), (value), ())                                          \
  X(SendDiSEqCCommand, SendDiSEqCCommand, (DiseqcPacket * packet), (packet), ())                             \
  X(ReceiveDiSEqCCommand, ReceiveDiSEqCCommand, (DiseqcPacket * packet), (packet), ())                       \
  X(IsSupportDiSEqC, IsSupportDiSEqC, (), (), ())                                                            \
  X(DTVSetStreamMute, DTVSetStreamMute, (BOOL mute), (mute), (mute))                                         \
  X(DTVGetStreamMute, DTVGetStreamMute, (INT * mute), (mute), (*mute))                                       \
  X(DTVSetSubStreamMute, DTVSetSubStreamMute, (INT index, BOOL mute), (index, mute), (index, mute))          \
  X(DTVGetSubStreamMute, DTVGetSubStreamMute, (INT index, INT * mute), (index, mute), (index, *mute))        \
  X(GetH264SupportProfile, GetH264SupportProfile, (INT analog, INT a, INT * b, INT * c, INT * d),              \
    (analog, a, b, c, d), ())                                                                                \
  X(GetH264SupportFormat, GetH264SupportFormat,                                                              \
    (INT analog, INT standard, INT profile, INT level, INT * m1, INT * m2, INT * m3, INT * m4, INT * m5,     \
     INT * m6, INT * m7, INT * m8, INT * m9),                                                                \
    (analog, standard, profile, level, m1, m2, m3, m4, m5, m6, m7, m8, m9), ())                              \
  X(IsH264SupportFormat, IsH264SupportFormat,                                                                \
    (INT analog, INT standard, INT profile, INT level, INT x1, INT x2, INT x3, INT x4, INT x5, INT x6,       \
     INT x7, INT x8, INT x9),                                                                                \
    (analog, standard, profile, level, x1, x2, x3, x4, x5, x6, x7, x8, x9), ())                              \
  X(GetH264SupportFormatEx, GetH264SupportFormatEx,                                                          \
    (INT analog, INT source, INT standard, INT profile, INT level, INT * m1, INT * m2, INT * m3, INT * m4,   \
     INT * m5, INT * m6, INT * m7, INT * m8, INT * m9),                                                      \
    (analog, source, standard, profile, level, m1, m2, m3, m4, m5, m6, m7, m8, m9), ())                      \
  X(IsH264SupportFormatEx, IsH264SupportFormatEx,                                                            \
    (INT analog, INT source, INT standard, INT profile, INT level, INT x1, INT x2, INT x3, INT x4, INT x5,   \
     INT x6, INT x7, INT x8, INT x9),                                                                        \
    (analog, source, standard, profile, level, x1, x2, x3, x4, x5, x6, x7, x8, x9), ())                      \
  X(GetH264SupportParamEx, GetH264SupportParamEx, (INT analog, INT source, INT * a, INT * b, INT * c, INT * d), \
    (analog, source, a, b, c, d), ())                                                                        \
  CORVEXA_VARIANT_FEATURE_OPERATIONS(X)                                                                      \
  X(IsSupport1TMP, IsSupport1TMP, (), (), ())                                                                \
  X(Get1TMPAudioPID, Get1TMPAudioPID, (INT sub, INT index, INT * pid, INT * type, WCHAR * language),         \
    (sub, index, pid, type, language), ())                                                                   \
  X(Set1TMPVideoDestPos, Set1TMPVideoDestPos, (INT sub, RECT rect), (sub, rect), ())                        \
  CORVEXA_VARIANT_SUBPROGRAM_PASS(X, CORVEXA_VARIANT_AS_OPERATION)

// The whole table, base rows first. The order here fixes the numbers in Op, so inserting, moving
// or removing a row renumbers the operations after it; anything laid out by position has to follow
// the same order. A new operation belongs in one of the tables this macro joins, not in the enum
// or the class, so that both expansions pick it up together.
#define CORVEXA_VARIANT_OPERATIONS(X) CORVEXA_VARIANT_BASE_OPERATIONS(X) CORVEXA_VARIANT_NEW_OPERATIONS(X)

// Scoped, so an enumerator such as Op::GetFrequency does not collide with the method of the same
// name. The unsigned char base limits the values to 0 through 255, and since kCount takes a value
// as well, there is room for at most 255 operations; one more and the enum no longer compiles.
enum class Op : unsigned char {
// Keeps the first column and drops the rest. That is why the first column must be unique while the
// second may repeat: GetCurrentProgram and GetProgramAt are two operations, yet both rows name the
// method GetCurrentProgram, and the parameter list tells the overloads apart.
#define CORVEXA_VARIANT_OP(op, method, params, args, values) op,
  // No enumerator has an explicit value, so counting starts at 0. The fifteen base rows take 0
  // (GetDecoderTVFormat) through 14 (SetTVAudioMode), and the first added row, SetTunerInputType,
  // gets 15. InitColorControlRange follows the last table row.
  CORVEXA_VARIANT_OPERATIONS(CORVEXA_VARIANT_OP)
#undef CORVEXA_VARIANT_OP
      InitColorControlRange,
  // Must stay last: as the values run from 0 without gaps, it equals the number of operations, and
  // InitColorControlRange just before it is kCount - 1. An array indexed by Op needs this many
  // elements. It is not an operation itself and has no method in DeviceHalf.
  kCount
};

// One line to the debugger output, formatted as the log lines are.
template <class... Values>
void DebugTrace(const char16_t* format, Values... values) {
  // Owns the formatted characters until the function returns, which covers the output call that
  // reads them through a bare pointer.
  CString text;
  // The values arrive by value and are handed on in order, and nothing in this function compares
  // them with the format. Each specifier has to match the type of its value; for text, pass a
  // character pointer rather than a string object, as Log below does with the card name.
  text.Format(format, values...);
  // Sends the text as it is, without a line break of its own. A format that does not end in one
  // runs together with whatever is written to the debugger next. Unlike Log, this needs neither a
  // context nor a logger.
  OutputDebugStringW(text.GetString());
}

// What a half needs of its device: the card descriptor, the current state id and the log.
struct DeviceContext {
  // Borrowed, as nothing in this struct frees it. Log reads the name and the index through it
  // without a null test, so whoever sets a logger must set the card too; a context with neither is
  // fine for Log, which returns before it touches the card.
  CardInfo* card = nullptr;
  // Also borrowed. Leaving it null is the way to switch logging off for the halves that share this
  // context.
  KORVAN::LOG::NamedLogger* logger = nullptr;
  // A plain function pointer that takes the device as an untyped pointer, so a half can ask for
  // the state without knowing the device class or including its header. A lambda without captures
  // fits here; one with captures does not, so anything the function needs has to be reached
  // through the device pointer.
  INT (*stateId)(const void* device) = nullptr;
  // Hands a guide event to the device's guide-entry callback, when one is set.
  void (*deliver)(const void* device, CEpgEntry* entry) = nullptr;
  // Passed unchanged to both function pointers, which must cast it back to the very type it was
  // converted from. Storing a derived pointer and casting back to a base can give a wrong address
  // when the class has several bases, so the code that fills this field and the functions set
  // beside it have to agree on one type.
  const void* device = nullptr;
  // Asks the device on each call and keeps no copy, so a half sees a state change at once, and two
  // calls within one operation may differ. Without a function the answer is 0, which a caller
  // cannot tell from a device whose state id really is 0.
  INT StateId() const { return stateId ? stateId(device) : 0; }
  // Passes the pointer straight through: the entry is neither copied nor freed here, and a null
  // entry is not filtered out. The call runs on the thread of the caller, and Deliver returns only
  // when the device's function does.
  void Deliver(CEpgEntry* entry) const {
    // With no function set the event is dropped, and as Deliver returns nothing, the half gets no
    // sign of it. A half that allocates an entry therefore cannot count on someone else having
    // received it.
    if (deliver) deliver(device, entry);
  }
  // "Device <name>(<index>) ..." with the result last; nothing without a format or a logger.
  template <class... Values>
  void Log(const char16_t* format, Values... values) const {
    // This test has to come before the card is used. A null format lets an operation go without a
    // log line while its caller still makes the same call. The test does not protect the values:
    // they are evaluated before Log is entered, so an expression such as (*channel) from the
    // operation table reads its pointer even when nothing gets logged.
    if (!logger || !format) return;
    // The card's name and index always go first, so a format must begin with a text and an integer
    // specifier before those for its own values. With the row SetFMScanRange, whose values are
    // (low, high), the format has to consume four arguments: name, index, low and high. If GetName
    // returns a temporary string, the pointer taken from it lasts until the end of this statement,
    // long enough for the call but not for keeping.
    KORVAN::LOG::LogDebug(logger, format, card->GetName().GetString(), card->GetIndex(), values...);
  }
};

// Every operation has a default body, so a half overrides only what it serves. The price is that
// routing an operation to the wrong half still compiles: the call returns 0 and leaves the output
// pointers unwritten, so callers must look at the result before they read an output. Mark
// overrides with the override keyword, because a signature that differs slightly would add a new
// method and leave the default in place. The unchanged flag stays true until someone else resets
// it, as this class never does.
class DeviceHalf {
 public:
  // Keeps a reference, not a copy. Passing a temporary context would leave the half with a
  // dangling reference as soon as the constructor call ends. On the other hand, the constructor
  // reads nothing from the context, so its fields may still be filled in afterwards, as long as
  // that happens before a half first uses them.
  explicit DeviceHalf(const DeviceContext& context) : m_ctx(context) {}
  // Virtual so that deleting a half through a DeviceHalf pointer also runs the destructor of the
  // concrete half and releases what that one holds.
  virtual ~DeviceHalf() = default;
  // A copy made through this base would lose the concrete half's overrides and answer 0 to
  // everything. Declaring the copy operations also keeps the compiler from adding move operations,
  // so a half stays at the address where it was built; hold it by pointer in containers.
  DeviceHalf(const DeviceHalf&) = delete;
  // The reference member already rules out a generated assignment; spelling it out makes the error
  // message name the rule.
  DeviceHalf& operator=(const DeviceHalf&) = delete;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// The params column brings its own parentheses, so it can be pasted right behind the method name.
// The row GetProgramAt becomes a virtual BOOL GetCurrentProgram(INT index, BaseProgramInfo *
// program) that returns 0. The operation name, the arguments and the log values are unused here.
// As the bodies ignore their parameters, the unused-parameter warning is switched off around this
// block.
#define CORVEXA_VARIANT_HALF_OP(op, method, params, args, values) \
  virtual BOOL method params { return 0; }
  // Two rows may share a method name only if their parameter types differ; otherwise the class
  // declares the same function twice and does not compile. A half that overrides one overload, say
  // one GetAudioPID, hides the others when called through its own type, while calls through
  // DeviceHalf still find them all. Each row adds a virtual method, so a change to the table
  // alters the class layout for all code that includes this header, which must then be rebuilt
  // together.
  CORVEXA_VARIANT_OPERATIONS(CORVEXA_VARIANT_HALF_OP)
#undef CORVEXA_VARIANT_HALF_OP
  virtual BOOL InitColorControlRange(INT rendererChoice) { return 0; }
#pragma GCC diagnostic pop

  // Set by a setter that found its value already set: it made no call, and no line is logged.
  bool unchanged = false;

 protected:
  // Being a reference, it shows a half any later change to the context, for example a logger set
  // after construction, and it cannot be pointed at another one. The const covers only the fields:
  // a half cannot replace the card or logger pointer, but it can still call non-const methods on
  // the objects behind them.
  const DeviceContext& m_ctx;
};

}  // namespace KORVAN::DEVICE
