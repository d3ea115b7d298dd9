/*
 * Ties the class ids of three recording writers to their CreateInstance functions and hands that
 * table to the in-process class registry once, keeping the outcome for later callers.
 */
#include "platform/dshow/record/record_classes.h"

extern "C" {
#include <libavutil/log.h>
}

#include <iterator>
#include <mutex>

#include "platform/com/combase.h"
#include "platform/dshow/base/registration.h"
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
  // Callers on other threads wait here until the first run has finished, so none reads the result
  // too early. A failed registration is kept as well: later calls return the same error without
  // trying again.
  std::call_once(once, [] {
    // The writers log what they decide themselves; libav's own chatter stays quiet.
    av_log_set_level(AV_LOG_ERROR);
    result = RegisterInProcessClasses(kTemplates, static_cast<int>(std::size(kTemplates)));
  });
  return result;
}
