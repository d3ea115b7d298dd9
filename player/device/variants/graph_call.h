// One call on one interface of a graph object: the interface is obtained for the call and
// released after it; nothing is kept.
#pragma once

#include <cstring>
#include <vector>

#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "platform/com/combase.h"
#include "player/device/device_arguments.h"
#include "interfaces/record_interfaces.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

namespace KORVAN::DEVICE {

struct Asked {
  bool obtained = false;  // the graph object handed out the interface
  HRESULT hr = E_FAIL;
  bool ok() const { return obtained && hr >= 0; }
  bool sok() const { return obtained && hr == S_OK; }
};

template <class I, class Graph, class F>
Asked Ask(Graph* graph, REFIID iid, F&& call) {
  if (!graph) return {};
  I* p = nullptr;
  if (graph->GetInterface(iid, reinterpret_cast<void**>(&p)) < 0 || !p) return {};
  Asked asked{true, call(p)};
  p->Release();
  return asked;
}

// The graph settings both kinds of graph object take for their next build.
template <class Graph>
BOOL SetTimeshiftModeOn(Graph* graph, INT mode) {
  return Ask<IGraphFilterSetting>(graph, IID_IGraphFilterSetting, [&](IGraphFilterSetting* s) {
           return s->SetTimeshiftMode(mode);
         }).ok();
}
template <class Graph>
BOOL SetVideoRenderOn(Graph* graph, INT choice) {
  return Ask<IGraphFilterSetting>(graph, IID_IGraphFilterSetting, [&](IGraphFilterSetting* s) {
           return s->SetVideoRender(choice);
         }).ok();
}
template <class Graph>
BOOL SetOSDModeOn(Graph* graph, INT mode) {
  return Ask<IGraphFilterSetting2>(graph, IID_IGraphFilterSetting2, [&](IGraphFilterSetting2* s) {
           return s->SetOSDMode(mode);
         }).ok();
}

// The H.264 record capabilities either graph object reports; 1 only on S_OK. The first argument
// (the analog flag) chose the graph object and is not passed on.
template <class Graph>
BOOL H264SupportProfileOn(Graph* graph, INT a, INT* b, INT* c, INT* d) {
  return Ask<IH264RecordSupportFormat>(graph, IID_IH264RecordSupportFormat, [&](IH264RecordSupportFormat* f) {
           return f->GetH264RecordProfileCaps(a, b, c, d);
         }).sok();
}
template <class Graph, class... Values>
BOOL H264SupportFormatOn(Graph* graph, Values... values) {
  return Ask<IH264RecordSupportFormat>(graph, IID_IH264RecordSupportFormat, [&](IH264RecordSupportFormat* f) {
           return f->GetH264RecordCaps(values...);
         }).sok();
}
template <class Graph, class... Values>
BOOL IsH264SupportFormatOn(Graph* graph, Values... values) {
  return Ask<IH264RecordSupportFormat>(graph, IID_IH264RecordSupportFormat, [&](IH264RecordSupportFormat* f) {
           return f->IsH264RecordParamSupported(values...);
         }).sok();
}

// The source-aware H.264 forms, asked of IH264RecordSupportFormatEx; 1 only on S_OK.
template <class Graph, class Call>
BOOL H264ExOn(Graph* graph, Call&& call) {
  return Ask<IH264RecordSupportFormatEx>(graph, IID_IH264RecordSupportFormatEx, call).sok();
}

// The six H.264 operations of a half on its graph object `member`.
#define CORVEXA_VARIANT_H264_DEFINE(Class, member)                                                         \
  BOOL Class::GetH264SupportProfile(INT, INT a, INT* b, INT* c, INT* d) {                                   \
    return H264SupportProfileOn(member, a, b, c, d);                                                        \
  }                                                                                                         \
  BOOL Class::GetH264SupportFormat(INT, INT standard, INT profile, INT level, INT* m1, INT* m2, INT* m3,    \
                                   INT* m4, INT* m5, INT* m6, INT* m7, INT* m8, INT* m9) {                  \
    return H264SupportFormatOn(member, standard, profile, level, m1, m2, m3, m4, m5, m6, m7, m8, m9);       \
  }                                                                                                         \
  BOOL Class::IsH264SupportFormat(INT, INT standard, INT profile, INT level, INT x1, INT x2, INT x3, INT x4, \
                                  INT x5, INT x6, INT x7, INT x8, INT x9) {                                 \
    return IsH264SupportFormatOn(member, standard, profile, level, x1, x2, x3, x4, x5, x6, x7, x8, x9);     \
  }                                                                                                         \
  BOOL Class::GetH264SupportFormatEx(INT, INT source, INT standard, INT profile, INT level, INT* m1, INT* m2, \
                                     INT* m3, INT* m4, INT* m5, INT* m6, INT* m7, INT* m8, INT* m9) {        \
    return H264ExOn(member, [&](IH264RecordSupportFormatEx* f) {                                            \
      return f->GetH264SupportFormatEx(source, standard, profile, level, m1, m2, m3, m4, m5, m6, m7, m8, m9); \
    });                                                                                                     \
  }                                                                                                         \
  BOOL Class::IsH264SupportFormatEx(INT, INT source, INT standard, INT profile, INT level, INT x1, INT x2,   \
                                    INT x3, INT x4, INT x5, INT x6, INT x7, INT x8, INT x9) {               \
    return H264ExOn(member, [&](IH264RecordSupportFormatEx* f) {                                            \
      return f->IsH264SupportFormatEx(source, standard, profile, level, x1, x2, x3, x4, x5, x6, x7, x8, x9); \
    });                                                                                                     \
  }                                                                                                         \
  BOOL Class::GetH264SupportParamEx(INT, INT source, INT* a, INT* b, INT* c, INT* d) {                      \
    return H264ExOn(member,                                                                                 \
                    [&](IH264RecordSupportFormatEx* f) { return f->GetH264SupportParamEx(source, a, b, c, d); }); \
  }

// A task-memory array of `count` records of `size` bytes appended to `out` and freed.
template <class Record>
void TakeRecords(LONG count, const BYTE* array, std::vector<Record>* out) {
  for (LONG i = 0; i < count && array; ++i) {
    Record record;
    std::memcpy(record.data(), array + static_cast<size_t>(i) * record.size(), record.size());
    if (out) out->push_back(record);
  }
  CoTaskMemFree(const_cast<BYTE*>(array));  // also an empty array the graph handed out
}

// The Windows Media system profiles either graph object lists; 1 only on S_OK.
template <class Graph>
BOOL WmfProfilesOn(Graph* graph, std::vector<WmfProfileRecord>* profiles) {
  return Ask<IWMFormat>(graph, IID_IWMFormat, [&](IWMFormat* f) {
           LONG count = 0;
           WMProfileInfo* array = nullptr;
           const HRESULT hr = f->GetSystemProfile(&count, &array);
           if (hr == S_OK) TakeRecords(count, reinterpret_cast<const BYTE*>(array), profiles);
           return hr;
         }).sok();
}

// The decoders either graph object takes for its next build, by name.
template <class Graph>
BOOL SetDecoderOn(Graph* graph, bool video, const WCHAR* name) {
  return Ask<IGraphFilterSetting>(graph, IID_IGraphFilterSetting, [&](IGraphFilterSetting* s) {
           return video ? s->SetVideoDecoder(0, name) : s->SetAudioDecoder(0, name);
         }).ok();
}

// The on-screen items, the record lists and the decoder choices both kinds of graph object answer,
// as a half declares and defines them on its graph object `member`.
#define CORVEXA_VARIANT_OSD_DECLARE(X, name, params, args, words) BOOL name params override;
#define CORVEXA_VARIANT_GRAPH_FEATURES_DECLARE                                     \
  BOOL GetWMFSystemProfile(std::vector<WmfProfileRecord>* profiles) override;      \
  BOOL SetVideoDecoder(const WCHAR* name) override;                                \
  BOOL SetAudioDecoder(const WCHAR* name) override;                                \
  CORVEXA_VARIANT_OSD_CALLS(CORVEXA_VARIANT_OSD_DECLARE, _)
#define CORVEXA_VARIANT_OSD_DEFINE(Class, member, name, params, words)                                   \
  BOOL Class::name params {                                                                             \
    return Ask<IOSDCtrl>(member, IID_IOSDCtrl, [&](IOSDCtrl* osd) { return osd->name words; }).ok();    \
  }
#define CORVEXA_VARIANT_GRAPH_FEATURES_DEFINE(Class, member)                                             \
  BOOL Class::GetWMFSystemProfile(std::vector<WmfProfileRecord>* profiles) {                           \
    return WmfProfilesOn(member, profiles);                                                             \
  }                                                                                                     \
  BOOL Class::SetVideoDecoder(const WCHAR* name) { return SetDecoderOn(member, true, name); }           \
  BOOL Class::SetAudioDecoder(const WCHAR* name) { return SetDecoderOn(member, false, name); }

}  // namespace KORVAN::DEVICE
