/*
 * Takes COM classes that live in a shared library through registration, lookup, loading and
 * unloading. Registration runs the regsvr tool as a child process, which writes to a registry
 * store under a temporary directory; an environment variable leads the tests and their children to
 * the same store. The tests then read the keys back or create objects in their own process. A test
 * that registers the module unregisters it before it ends, and references are dropped before the
 * loaded-module count is expected to be zero, because later tests see the same store and count.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/tests/module/test_interfaces.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

// The test module does not serve this class id. It is used for bad registry entries and for a
// factory the program registers itself.
DEFINE_GUID(CLSID_Broken, 0x5C0B7AF0, 0x3D2E, 0x4F61, 0x9A, 0x7B, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);

// The status stays -1 when the pipe cannot be made and is set to -1 when the child does not exit
// normally, so a comparison with an exit code such as 0 fails in both cases.
struct RunResult {
  int status = -1;
  std::string output;
};

// Runs a program to completion, collecting stdout and stderr together.
RunResult run(std::vector<std::string> args) {
  RunResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    // execv wants mutable pointers ended by a null. They borrow the buffers of args, which live
    // until the new program replaces this one.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that the
    // child inherited from the test program.
    _exit(127);
  }
  // The parent must drop its own write end, or read would not see end of file after the child is
  // gone.
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int wstatus = 0;
  // Waiting comes after reading to the end, since a child that writes more than the pipe holds
  // would block while the parent waited for it.
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

// Asks first for type and size, then for the data. A missing key, a missing value or a type other
// than REG_SZ gives nullopt; a null name means the key's default value.
std::optional<std::u16string> readString(const std::u16string& path, const char16_t* name, DWORD* bytes = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::u16string> out;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // Sizes are in bytes and a character takes two, so 14 bytes make room for 7 characters, the
    // last being the stored terminator that is trimmed below.
    std::u16string text(size / 2, u'\0');
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    if (bytes) *bytes = size;
    if (!text.empty() && text.back() == 0) text.pop_back();
    out = text;
  }
  RegCloseKey(key);
  return out;
}

// Sets a key's default value, creating the key if needed. A failing ASSERT_EQ returns from this
// function, not from the calling test.
void writeString(const std::u16string& path, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size includes the terminator: u"broken" is stored as (6 + 1) * 2 = 14 bytes.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * 2));
  RegCloseKey(key);
}

class ModuleRegistry : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share one store and must not leave keys behind
  // that a later test would trip over.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/com-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why the pattern is a local
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("CORVEXA_HOME", home_.c_str(), 1);  // children inherit it
    RegistryCloseStores();
  }
  static void TearDownTestSuite() {
    RegistryCloseStores();
    std::filesystem::remove_all(home_);
  }

  static std::string home_;
  const std::u16string classKey_ = u"CLSID\\" + GuidToString(CLSID_ComTestObject);
};
std::string ModuleRegistry::home_;

TEST_F(ModuleRegistry, RegisteredModuleIsCreatedByClsidElsewhereAndGoneAfterUnregistering) {
  RunResult reg = run({COM_TEST_REGSVR, COM_TEST_MODULE});
  ASSERT_EQ(reg.status, 0) << reg.output;
  EXPECT_NE(reg.output.find("DllRegisterServer"), std::string::npos) << reg.output;
  EXPECT_NE(reg.output.find("succeeded"), std::string::npos) << reg.output;

  // The keys the module wrote, read back from the store; strings keep their terminator.
  DWORD bytes = 0;
  // The module is expected to register its absolute path with symbolic links resolved, whatever
  // form the macro has.
  std::u16string modulePath = Utf8ToUtf16(std::filesystem::canonical(COM_TEST_MODULE).string());
  EXPECT_EQ(readString(classKey_ + u"\\InprocServer32", nullptr, &bytes), modulePath);
  EXPECT_EQ(bytes, (modulePath.size() + 1) * 2);
  EXPECT_EQ(readString(classKey_ + u"\\InprocServer32", u"ThreadingModel"), u"Both");
  EXPECT_EQ(readString(std::u16string(kComTestProgId) + u"\\CLSID", nullptr), GuidToString(CLSID_ComTestObject));

  RunResult created = run({COM_TEST_CLIENT, "create"});
  EXPECT_EQ(created.status, 0) << created.output;

  RunResult unreg = run({COM_TEST_REGSVR, "/u", COM_TEST_MODULE});
  ASSERT_EQ(unreg.status, 0) << unreg.output;
  EXPECT_NE(unreg.output.find("DllUnregisterServer"), std::string::npos) << unreg.output;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, classKey_.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  RunResult absent = run({COM_TEST_CLIENT, "absent"});
  EXPECT_EQ(absent.status, 0) << absent.output;
  // This process did not remove the keys itself, so the two lookups show that it notices what a
  // child changed in the store.
  ComPtr<ITestCounter> counter;
  EXPECT_EQ(CoCreateInstance(CLSID_ComTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&counter)),
            REGDB_E_CLASSNOTREG);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(kComTestProgId, &clsid), CO_E_CLASSSTRING);
}

// A server lock has to hold the module when no factory or object is left. The first count of 1 is
// taken with the lock alone remaining, the final 0 after the matching unlock.
TEST_F(ModuleRegistry, ServerLockKeepsTheModuleLoaded) {
  ASSERT_EQ(run({COM_TEST_REGSVR, COM_TEST_MODULE}).status, 0);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_ComTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&factory)), S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(CoLoadedModuleCount(), 1u);

  // The same module serves a second request without loading again.
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&counter)), S_OK);
  EXPECT_EQ(counter->Increment(), 1);
  ComPtr<ITestName> name = counter.As<ITestName>();
  ASSERT_TRUE(name);
  EXPECT_TRUE(name.IsEqualObject(counter));
  counter.Reset();
  name.Reset();
  EXPECT_EQ(CoLoadedModuleCount(), 1u);

  // The lock belongs to the module and not to one factory pointer, so a newly fetched factory can
  // undo it.
  ASSERT_EQ(CoGetClassObject(CLSID_ComTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&factory)), S_OK);
  factory->LockServer(FALSE);
  factory.Reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(CoLoadedModuleCount(), 0u);
  ASSERT_EQ(run({COM_TEST_REGSVR, "/u", COM_TEST_MODULE}).status, 0);
}

TEST_F(ModuleRegistry, BrokenRegistrationsFailWithTheirOwnCodes) {
  std::u16string key = u"CLSID\\" + GuidToString(CLSID_Broken);
  struct Case {
    const char* what;
    const char16_t* modulePath;  // nullptr: class key without InprocServer32
    HRESULT hr;
  } cases[] = {
      {"no InprocServer32", nullptr, REGDB_E_CLASSNOTREG},
      {"empty module path", u"", REGDB_E_CLASSNOTREG},
      {"module file missing", u"/nonexistent/corvexa-missing.so", CO_E_DLLNOTFOUND},
      {"module without DllGetClassObject", u"libm.so.6", CO_E_ERRORINDLL},
      {"module serving another class", nullptr, CLASS_E_CLASSNOTAVAILABLE},
  };
  std::u16string testModule = Utf8ToUtf16(COM_TEST_MODULE);
  // The macro is a narrow string, so this path is converted first and filled in by index;
  // reordering the table would break that. testModule outlives the loop that borrows its buffer.
  cases[4].modulePath = testModule.c_str();
  for (const Case& c : cases) {
    // Starting from a deleted tree keeps a case from seeing the InprocServer32 key of an earlier
    // one.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    writeString(key, u"broken");
    if (c.modulePath) writeString(key + u"\\InprocServer32", c.modulePath);
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_Broken, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)), c.hr) << c.what;
    EXPECT_FALSE(object) << c.what;
  }
  RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  // The module that refused the class had to be loaded to be asked, so unused libraries are freed
  // before the count is checked.
  CoFreeUnusedLibraries();
  EXPECT_EQ(CoLoadedModuleCount(), 0u);
}

class HostThing : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Program and module must work on one class registry and one running object table. Both directions
// are tried: the module creates a class the program registered, and the program finds an object
// the module published.
TEST_F(ModuleRegistry, ModuleSharesTheProgramsClassesAndRunningObjects) {
  ASSERT_EQ(run({COM_TEST_REGSVR, COM_TEST_MODULE}).status, 0);
  ComPtr<ITestCounter> keepLoaded;
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&keepLoaded)), S_OK);
  // RTLD_NOLOAD gives a handle only if the library is already mapped, which shows that activation
  // loaded it. The handle adds a reference that dlclose must balance.
  void* module = dlopen(COM_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  using CreateFn = HRESULT (*)(REFCLSID, IUnknown**);
  using PublishFn = HRESULT (*)(IUnknown*, const char16_t*, DWORD*);
  auto createFromModule = reinterpret_cast<CreateFn>(dlsym(module, "ComTestCreateFromModule"));
  auto publishFromModule = reinterpret_cast<PublishFn>(dlsym(module, "ComTestPublishFromModule"));
  ASSERT_TRUE(createFromModule && publishFromModule);

  // A class the program registered is created by code inside the module.
  DWORD classCookie = 0;
  ComPtr<ComClassFactory<HostThing>> factory = MakeComObject<ComClassFactory<HostThing>>();
  ASSERT_EQ(CoRegisterClassObject(CLSID_Broken, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &classCookie),
            S_OK);
  ComPtr<IUnknown> made;
  EXPECT_EQ(createFromModule(CLSID_Broken, &made), S_OK);
  EXPECT_TRUE(made);
  made.Reset();
  EXPECT_EQ(CoRevokeClassObject(classCookie), S_OK);

  // What the module publishes, the program finds.
  DWORD rotCookie = 0;
  ASSERT_EQ(publishFromModule(keepLoaded.Get(), u"ComTestModule", &rotCookie), S_OK);
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
  ComPtr<IMoniker> name;
  ASSERT_EQ(CreateItemMoniker(u"!", u"ComTestModule", &name), S_OK);
  ComPtr<IUnknown> found;
  EXPECT_EQ(table->GetObject(name, &found), S_OK);
  EXPECT_TRUE(found.IsEqualObject(keepLoaded));
  // Another reference to the module's object; left alive, it would keep the module in use past the
  // count check below.
  found.Reset();
  EXPECT_EQ(table->Revoke(rotCookie), S_OK);

  dlclose(module);  // our own extra handle only
  keepLoaded.Reset();
  table.Reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(CoLoadedModuleCount(), 0u);
  // The library stays mapped, so a table the module made first is still callable.
  void* stillMapped = dlopen(COM_TEST_MODULE, RTLD_NOW | RTLD_NOLOAD);
  // A module count of 0 therefore means that COM no longer tracks the module, not that its code
  // has left the address space.
  EXPECT_NE(stillMapped, nullptr);
  if (stillMapped) dlclose(stillMapped);
  ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
  EXPECT_EQ(table->IsRunning(name), S_FALSE);
  ASSERT_EQ(run({COM_TEST_REGSVR, "/u", COM_TEST_MODULE}).status, 0);
}

// Eight threads do 25 rounds each, 200 in all, so that freeing in one thread meets creation in
// another. Increment must give 1 on a new object; a higher value would mean state shared between
// objects.
TEST_F(ModuleRegistry, CreationRacesWithFreeingUnusedLibrariesSafely) {
  ASSERT_EQ(run({COM_TEST_REGSVR, COM_TEST_MODULE}).status, 0);
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < kRounds; ++i) {
        ComPtr<ITestCounter> counter;
        if (CoCreateInstance(CLSID_ComTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&counter)) != S_OK ||
            counter->Increment() != 1) {
          ++failures;
        }
        // Released before the freeing call, or this thread's own object would keep the module in
        // use.
        counter.Reset();
        CoFreeUnusedLibraries();
      }
      CoUninitialize();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  CoFreeUnusedLibraries();
  EXPECT_EQ(CoLoadedModuleCount(), 0u);
  ASSERT_EQ(run({COM_TEST_REGSVR, "/u", COM_TEST_MODULE}).status, 0);
}

// The exit codes tell the failures apart: 2 without a module argument, 3 when the library cannot
// be loaded, 4 when it loads but lacks the entry point, as libm does.
TEST_F(ModuleRegistry, RegsvrReportsWhatItCouldNotDo) {
  EXPECT_EQ(run({COM_TEST_REGSVR}).status, 2);
  RunResult missing = run({COM_TEST_REGSVR, "/nonexistent/corvexa-missing.so"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;
  RunResult noEntry = run({COM_TEST_REGSVR, "/u", "libm.so.6"});
  EXPECT_EQ(noEntry.status, 4);
  EXPECT_NE(noEntry.output.find("DllUnregisterServer"), std::string::npos) << noEntry.output;
}

}  // namespace
