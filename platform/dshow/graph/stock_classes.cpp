/*
 * Makes the layer's own objects creatable by class id inside this process. A constant table ties a
 * class id to a display name and the static function that builds the object. One function passes
 * the whole table to RegisterInProcessClasses, under a once flag, and keeps the result for later
 * callers.
 */
#include "platform/dshow/graph/stock_classes.h"

#include <iterator>
#include <mutex>

#include "platform/com/combase.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/base/cfiltermapper.h"
#include "platform/dshow/stock/cfilewriter.h"
#include "platform/dshow/stock/cinftee.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/stock/csamplegrabber.h"
#include "platform/dshow/stock/csystemclock.h"
#include "platform/dshow/sbe/stream_buffer_config.h"
#include "platform/dshow/sbe/stream_buffer_sink.h"
#include "platform/dshow/sbe/stream_buffer_source.h"

namespace {

// The rows hold pointers to class ids and functions, and the table has static storage, so those
// pointers stay valid for the life of the process. The row count is taken from the array itself,
// so a new class needs just its row here.
const CFactoryTemplate kStockTemplates[] = {
    {u"Filter Graph", &CLSID_FilterGraph, CFilterGraph::CreateInstance, nullptr, nullptr},
    {u"Filter Mapper2", &CLSID_FilterMapper2, CFilterMapper::CreateInstance, nullptr, nullptr},
    {u"System Clock", &CLSID_SystemClock, CSystemClock::CreateInstance, nullptr, nullptr},
    {u"MPEG-2 Demultiplexer", &CLSID_MPEG2Demultiplexer, CMpeg2Demultiplexer::CreateInstance, nullptr, nullptr},
    {u"Infinite Pin Tee Filter", &CLSID_InfTee, CInfTee::CreateInstance, nullptr, nullptr},
    {u"File writer", &CLSID_FileWriter, CFileWriter::CreateInstance, nullptr, nullptr},
    {u"SampleGrabber", &CLSID_SampleGrabber, CSampleGrabber::CreateInstance, nullptr, nullptr},
    {u"Null Renderer", &CLSID_NullRenderer, CNullRenderer::CreateInstance, nullptr, nullptr},
    {u"File Push Source", &CLSID_FilePushSource, CFilePushSource::CreateInstance, nullptr, nullptr},
    {u"StreamBufferConfig", &CLSID_StreamBufferConfig, StreamBufferConfig::CreateInstance, nullptr, nullptr},
    {u"StreamBufferSink", &CLSID_StreamBufferSink, StreamBufferSink::CreateInstance, nullptr, nullptr},
    {u"StreamBufferSource", &CLSID_StreamBufferSource, StreamBufferSource::CreateInstance, nullptr, nullptr},
};

}  // namespace

HRESULT RegisterStockClassObjects() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // Callers that arrive together wait here until the first one has finished, so the result is
  // written before it is read. A failure code is stored the same way and returned to later
  // callers.
  std::call_once(once, [] {
    result = RegisterInProcessClasses(kStockTemplates, static_cast<int>(std::size(kStockTemplates)));
  });
  return result;
}
