// The class factory: which object each identifier gives, aggregation, unloading, registration.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "graph/analog/analog_graph_object.h"
#include "graph/core/graph_objects.h"
#include "graph/core/graph_server.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"

namespace {

// The digital object lives above the core; the factory is tested with a stand-in for it.
class StandInDigital final : public CGraphObject {
 protected:
  // These two identifiers are what KindOf relies on to tell this object from the analog one.
  bool IsFamilyIdentifier(REFIID riid) const override {
    return riid == IID_ISubDigitalGraph || riid == IID_ISubDigitalGraph2;
  }
};

// The initialiser runs before main, so the creator is in place before the first test asks for a
// digital object. The value itself carries nothing.
const bool g_digitalInstalled = [] {
  SetDigitalGraphCreator([]() -> CGraphObject* { return new StandInDigital; });
  return true;
}();

enum class Made { Analog, Digital, None };

struct FactoryCase {
  const char* name;
  const IID& requested;
  bool outer;
  HRESULT result;
  // None goes with the failing rows, where the test also expects a null pointer and no live
  // object.
  Made made;
};

// Asks for one interface of each family in turn. The reference a successful probe takes is dropped
// on return, so the caller's count is unchanged and its later Release can still reach zero.
Made KindOf(IUnknown* object) {
  ComPtr<IUnknown> probe;
  if (SUCCEEDED(object->QueryInterface(IID_ISubAnalogGraph, reinterpret_cast<void**>(&probe)))) return Made::Analog;
  if (SUCCEEDED(object->QueryInterface(IID_ISubDigitalGraph, reinterpret_cast<void**>(&probe)))) return Made::Digital;
  return Made::None;
}

ComPtr<IClassFactory> Factory() {
  RegisterAnalogGraphObject();  // what the module does at load
  ComPtr<IClassFactory> factory;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(GraphServerGetClassObject(CLSID_Q410Graph, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  return factory;
}

TEST(GraphServer, IdentifierAndOuterObjectChooseTheObject) {
  ComPtr<IClassFactory> factory = Factory();
  IUnknown* outer = factory.Get();  // any object stands for an outer one: it is never called
  const FactoryCase cases[] = {
      {"IUnknown", IID_IUnknown, false, S_OK, Made::Analog},
      {"analog 21", IID_ISubAnalogGraph, false, S_OK, Made::Analog},
      {"analog 22", IID_ISubAnalogGraph2, false, S_OK, Made::Analog},
      {"digital 40", IID_ISubDigitalGraph, false, S_OK, Made::Digital},
      {"digital 41", IID_ISubDigitalGraph2, false, S_OK, Made::Digital},
      {"base graph", IID_IBaseGraph, false, E_FAIL, Made::None},
      {"IUnknown with outer", IID_IUnknown, true, S_OK, Made::Analog},
      {"analog with outer", IID_ISubAnalogGraph, true, CLASS_E_NOAGGREGATION, Made::None},
      {"digital with outer", IID_ISubDigitalGraph, true, CLASS_E_NOAGGREGATION, Made::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IUnknown* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(c.outer ? outer : nullptr, c.requested, reinterpret_cast<void**>(&object)),
              c.result);
    if (c.made == Made::None) {
      EXPECT_EQ(object, nullptr);
      // The factory is still held here, so zero also shows that factories are not counted as graph
      // objects.
      EXPECT_EQ(GraphObjectsAlive(), 0);
      continue;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(KindOf(object), c.made);
    EXPECT_EQ(GraphObjectsAlive(), 1);
    EXPECT_EQ(object->Release(), 0u);  // handed out with exactly one reference
    EXPECT_EQ(GraphObjectsAlive(), 0);
  }
}

TEST(GraphServer, ObjectsAnswerTheThreeBaseInterfacesWithOneIdentity) {
  ComPtr<IClassFactory> factory = Factory();
  for (const IID* requested : {&IID_IUnknown, &IID_ISubDigitalGraph}) {
    ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, *requested, reinterpret_cast<void**>(&object)), S_OK);
    ComPtr<IBaseGraph> graph;
    ComPtr<IBaseVideoCtrl> video;
    ComPtr<IBaseEVRControl> evr;
    ComPtr<IUnknown> identity1, identity2;
    EXPECT_EQ(object.QueryInterface(&graph), S_OK);
    EXPECT_EQ(object.QueryInterface(&video), S_OK);
    EXPECT_EQ(object.QueryInterface(&evr), S_OK);
    // COM identity rests on the IUnknown pointer: two interfaces belong to one object only if both
    // return the same one for it.
    video->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity1));
    evr->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity2));
    EXPECT_EQ(identity1.Get(), identity2.Get());
  }
  EXPECT_EQ(GraphObjectsAlive(), 0);
}

TEST(GraphServer, UnloadWaitsForLiveObjectsAndLocksButNotFactories) {
  ComPtr<IClassFactory> factory = Factory();
  EXPECT_EQ(GraphServerCanUnloadNow(), S_OK);  // a held factory does not keep the library
  IUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(GraphServerCanUnloadNow(), S_FALSE);
  object->Release();
  EXPECT_EQ(GraphServerCanUnloadNow(), S_OK);
  // Two locks and one unlock leave one outstanding, so the answer must still be S_FALSE. A plain
  // on/off flag would already allow unloading at that point.
  factory->LockServer(TRUE);
  factory->LockServer(TRUE);
  factory->LockServer(FALSE);
  EXPECT_EQ(GraphServerCanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(GraphServerCanUnloadNow(), S_OK);
}

TEST(GraphServer, OtherClassesAndFactoryInterfacesAreRefused) {
  // Starts non-null so that the null check after the first refusal proves the call cleared it.
  void* out = reinterpret_cast<void*>(1);
  // An interface identifier serves here as a class identifier that the server does not offer.
  EXPECT_EQ(GraphServerGetClassObject(IID_IBaseGraph, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(GraphServerGetClassObject(CLSID_Q410Graph, IID_IBaseGraph, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

std::u16string DefaultValue(const char16_t* key) {
  WCHAR data[600] = {};
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return u"<none>";
  return data;
}

// A key that cannot be opened for any reason counts as absent.
bool KeyExists(const char16_t* key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The module itself, as regsvr loads it: its exports write and remove the rows.
TEST(GraphServer, ModuleRegistersAndUnregisters) {
  MakeProcessHome("graph-server-test");
  // RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded later, so its
  // exports are reached through dlsym on this handle.
  void* module = dlopen(Q410GRAPH_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  auto unregisterServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllUnregisterServer"));
  // dlsym gives null for a missing export, so both are checked before either is called.
  ASSERT_TRUE(registerServer && unregisterServer);
  ASSERT_EQ(registerServer(), S_OK);
  ASSERT_EQ(registerServer(), S_OK);  // twice overwrites
  const char16_t* classKey = u"CLSID\\{81EF8573-23C3-447B-8201-D812060F7C8D}";
  EXPECT_EQ(DefaultValue(classKey), u"Corvexa Q410 Graph COM");
  std::u16string path = DefaultValue(u"CLSID\\{81EF8573-23C3-447B-8201-D812060F7C8D}\\InprocServer32");
  EXPECT_EQ(path.front(), u'/');
  EXPECT_NE(path.find(u"Q410Graph"), std::u16string::npos);
  // The name without a version leads to the versioned one, and that one leads to the class
  // identifier.
  EXPECT_EQ(DefaultValue(u"Q410Graph.COM\\CurVer"), u"Q410Graph.COM.1");
  EXPECT_EQ(DefaultValue(u"Q410Graph.COM.1\\CLSID"), u"{81EF8573-23C3-447B-8201-D812060F7C8D}");

  // Another class object by CLSID through the COM layer, found by the registered path.
  ComPtr<IUnknown> digital;
  EXPECT_EQ(CoCreateInstance(CLSID_Q410Graph, nullptr, CLSCTX_INPROC_SERVER, IID_ISubDigitalGraph,
                             reinterpret_cast<void**>(&digital)),
            S_OK);
  // Dropped before the module is unregistered and closed, so not even the final Release runs after
  // dlclose.
  digital = nullptr;

  // A second server row under the same class, which the module did not write, keeps the class key
  // in use.
  HKEY local = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{81EF8573-23C3-447B-8201-D812060F7C8D}\\LocalServer32", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &local, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(local);
  EXPECT_EQ(unregisterServer(), S_OK);
  // Only the module's own server row goes. The class key and the versioned name stay while the
  // other server row exists.
  EXPECT_FALSE(KeyExists(u"CLSID\\{81EF8573-23C3-447B-8201-D812060F7C8D}\\InprocServer32"));
  EXPECT_TRUE(KeyExists(classKey));
  EXPECT_TRUE(KeyExists(u"Q410Graph.COM.1"));

  // With the foreign row gone, the next call removes the class key and both names, and it succeeds
  // although InprocServer32 was already deleted.
  RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{81EF8573-23C3-447B-8201-D812060F7C8D}\\LocalServer32");
  EXPECT_EQ(unregisterServer(), S_OK);
  EXPECT_FALSE(KeyExists(classKey));
  EXPECT_FALSE(KeyExists(u"Q410Graph.COM"));
  EXPECT_FALSE(KeyExists(u"Q410Graph.COM.1"));
  dlclose(module);
}

TEST(GraphServer, RegistrationThatMissesARowFailsVisiblyAfterWritingTheRest) {
  MakeProcessHome("graph-server-selfreg");
  EXPECT_EQ(GraphServerRegister(u""), SELFREG_E_CLASS);  // no module path to write
  // This row is present although the call failed, so one missing row neither stops the others nor
  // rolls them back.
  EXPECT_EQ(DefaultValue(u"Q410Graph.COM.1\\CLSID"), u"{81EF8573-23C3-447B-8201-D812060F7C8D}");
  // Removing an incomplete registration still counts as success.
  EXPECT_EQ(GraphServerUnregister(), S_OK);
}

}  // namespace
