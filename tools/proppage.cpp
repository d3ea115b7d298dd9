// proppage [--screen] CLSID [OUT.png]: creates the registered filter CLSID, asks it for its
// property pages and shows them in the property frame. Headless (CORVEXA_HEADLESS=1) or with
// OUT.png, each page is pictured into a PNG (OUT.png for one page, OUT-1.png, OUT-2.png ... for
// several) and the frame closes; with --screen the PNG is the whole composed screen, as a
// screenshot of the presenter shows it. Otherwise the frame is shown on screen until closed.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/proppage/property_page.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/dshow/base/registry_keys.h"
#include "platform/win32/utf.h"
#ifdef CORVEXA_HAVE_PRESENTER
#include "platform/present/present.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"
#endif

namespace {

struct Job {
  std::string out;
  int pages = 0;
  bool screen = false;
  bool ok = true;
};

std::string PageFile(const Job& job, int index) {
  if (job.pages == 1) return job.out;
  std::string stem = job.out, ext;
  if (auto dot = stem.rfind(".png"); dot != std::string::npos && dot + 4 == stem.size()) {
    ext = ".png";
    stem.resize(dot);
  }
  return stem + "-" + std::to_string(index + 1) + ext;
}

void Picture(HWND frame, void* context) {
  auto* job = static_cast<Job*>(context);
  for (int i = 0; i < job->pages; ++i) {
    SelectPropertyFramePage(frame, i);
    PaintPending();
    std::string file = PageFile(*job, i);
    if (!(job->screen ? SaveScreenPng(file) : SaveWindowPng(frame, file))) {
      std::fprintf(stderr, "proppage: cannot write %s\n", file.c_str());
      job->ok = false;
    } else {
      std::printf("%s\n", file.c_str());
    }
  }
  PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv,
             "proppage: creates the registered filter CLSID, asks it for its property pages and shows them\n"
             "in the property frame until it is closed. Headless (CORVEXA_HEADLESS=1) or with OUT.png each\n"
             "page is pictured into a PNG (OUT.png for one page; OUT-1.png, OUT-2.png ... for several) and\n"
             "the frame closes.\n"
             "\n"
             "usage: proppage [--screen] CLSID [OUT.png]\n"
             "  --screen   the PNG is the whole composed screen, as a screenshot shows it\n"
             "  --verbose  also show the graph library's trace and the libraries' messages\n"
             "CLSID in braces, e.g. {12345678-1234-1234-1234-123456789ABC}.\n");
  QuietConsole(TakeVerbose(&argc, argv));
  Job job;
  if (argc > 1 && std::string(argv[1]) == "--screen") {
    job.screen = true;
    --argc;
    ++argv;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: proppage [--screen] CLSID [OUT.png] (proppage --help says more)\n");
    return 2;
  }
  CLSID clsid;
  if (FAILED(CLSIDFromString(Utf8ToUtf16(argv[1]).c_str(), &clsid))) {
    std::fprintf(stderr, "proppage: %s is no class id\n", argv[1]);
    return 2;
  }
  CoInitialize(nullptr);
  ComPtr<IUnknown> filter;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&filter));
  if (FAILED(hr)) {
    std::fprintf(stderr, "proppage: %s cannot be created (0x%08X); is its module registered?\n", argv[1],
                 static_cast<unsigned>(hr));
    return 3;
  }
  ComPtr<ISpecifyPropertyPages> specify;
  CAUUID pages{};
  if (FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))) ||
      FAILED(specify->GetPages(&pages)) || pages.cElems == 0) {
    std::fprintf(stderr, "proppage: %s has no property pages\n", argv[1]);
    return 4;
  }
  // The frame's caption is the filter's registered name.
  std::u16string name = RegistryReadString(HKEY_CLASSES_ROOT, u"CLSID\\" + Utf8ToUtf16(argv[1]), u"");
  if (name.empty()) name = Utf8ToUtf16(argv[1]);
  job.pages = static_cast<int>(pages.cElems);
  bool picture = argc == 3 || IsHeadless();
  if (picture) {
    job.out = argc == 3 ? argv[2] : "proppage.png";
    SetPropertyFrameObserver(&Picture, &job);
  } else {
#ifdef CORVEXA_HAVE_PRESENTER
    if (!StartPresenter()) {
      std::fprintf(stderr, "proppage: no screen to show on; give OUT.png or set CORVEXA_HEADLESS=1\n");
      return 5;
    }
#else
    std::fprintf(stderr, "proppage: built without a presenter; give OUT.png\n");
    return 5;
#endif
  }
  IUnknown* objects[] = {filter.Get()};
  hr = OleCreatePropertyFrame(nullptr, 0, 0, name.c_str(), 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
  CoTaskMemFree(pages.pElems);
  if (FAILED(hr)) {
    std::fprintf(stderr, "proppage: the frame could not show the pages (0x%08X)\n", static_cast<unsigned>(hr));
    return 6;
  }
#ifdef CORVEXA_HAVE_PRESENTER
  StopPresenter();
#endif
  return job.ok ? 0 : 1;
}

// Fontconfig keeps its caches for the life of the process; that is not our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
