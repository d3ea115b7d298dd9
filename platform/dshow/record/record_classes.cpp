#include "platform/dshow/record/record_classes.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>
#include <new>

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/record/cavimux.h"
#include "platform/dshow/record/cwavdestfilter.h"
#include "platform/dshow/record/cwmasfwriter.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"

namespace {

const CFactoryTemplate kTemplates[] = {
    {kAviMuxName, &CLSID_AviDest, CAviMux::CreateInstance, nullptr, nullptr},
    {kWavDestName, &CLSID_WavDest, CWavDestFilter::CreateInstance, nullptr, nullptr},
    {kAsfWriterName, &CLSID_WMAsfWriter, CWMAsfWriter::CreateInstance, nullptr, nullptr},
};

}  // namespace

HRESULT RegisterRecordClassObjects() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    // The writers log what they decide themselves; libav's own chatter stays quiet.
    av_log_set_level(AV_LOG_ERROR);
    for (const CFactoryTemplate& t : kTemplates) {
      auto* factory = new (std::nothrow) CClassFactory(&t);
      if (!factory) {
        result = E_OUTOFMEMORY;
        return;
      }
      factory->AddRef();
      DWORD cookie = 0;
      HRESULT hr = CoRegisterClassObject(*t.m_ClsID, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      factory->Release();  // the runtime keeps its own reference
      if (FAILED(hr)) {
        result = hr;
        return;
      }
    }
  });
  return result;
}
