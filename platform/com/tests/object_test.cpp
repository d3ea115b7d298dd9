/*
 * Exercises the COM object base class, the smart pointer and the class registry with small
 * interfaces defined here. Cube implements two unrelated interface branches and adds to a shared
 * counter when destroyed, which the fixture resets before each of its tests; Crate wraps a Cube by
 * aggregation, so the inner's interfaces answer as the outer. The tests observe counts through
 * countOf and identity through query, whose result carries a reference to be released. The last
 * tests cover apartment state, which belongs to a thread, and the task allocator.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"

// Test interfaces: IShape and a derived ISolid, plus an unrelated IColour.
DEFINE_GUID(IID_IShape, 0x7A3E0001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01);
DEFINE_GUID(IID_ISolid, 0x7A3E0002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02);
DEFINE_GUID(IID_IColour, 0x7A3E0003, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03);
DEFINE_GUID(IID_IBox, 0x7A3E0004, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x04);
// No class here implements this interface, so a query for it has to fail.
DEFINE_GUID(IID_INeverExposed, 0x7A3E00FF, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0xFF);
DEFINE_GUID(CLSID_LocalShape, 0x7A3E1001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01);

// The destructor of these interfaces is protected and not virtual, so outside code cannot delete
// an object through an interface pointer and has to go through Release.
struct IShape : IUnknown {
  virtual int Sides() = 0;

 protected:
  ~IShape() = default;
};
COM_INTERFACE(IShape, IID_IShape);

struct ISolid : IShape {
  virtual int Faces() = 0;

 protected:
  ~ISolid() = default;
};
// Naming IShape as the base lets an object that lists ISolid alone answer queries for IShape too,
// which Cube relies on.
COM_INTERFACE_BASE(ISolid, IID_ISolid, IShape);

struct IColour : IUnknown {
  virtual int Colour() = 0;

 protected:
  ~IColour() = default;
};
COM_INTERFACE(IColour, IID_IColour);

struct IBox : IUnknown {
  virtual int Contents() = 0;

 protected:
  ~IBox() = default;
};
COM_INTERFACE(IBox, IID_IBox);

namespace {

// Atomic because in the thread test the Cube is destroyed on whichever worker drops the last
// reference.
std::atomic<int> destroyed{0};

// ISolid and IColour are separate bases, so their pointers differ within one object, which gives
// the identity tests something to prove. A non-null outer makes the Cube part of an aggregate;
// null leaves it standing alone.
class Cube : public ComObject<ISolid, IColour> {
 public:
  explicit Cube(IUnknown* outer = nullptr) : ComObject(outer) {}
  ~Cube() override { ++destroyed; }
  int Sides() override { return 4; }
  int Faces() override { return 6; }
  int Colour() override { return 0xFF0000; }
};

// Current count: AddRef then Release answer it without changing it.
ULONG countOf(IUnknown* p) {
  // The result is dependable only while no other thread changes the count, so the thread test
  // joins its workers before asking.
  p->AddRef();
  return p->Release();
}

template <class T>
T* query(IUnknown* p, REFIID iid) {
  // Success adds a reference that the caller must release. The cast goes through void*, so T has
  // to match the interface iid names, or be IUnknown, which sits at the same address in these
  // interfaces.
  void* out = nullptr;
  return SUCCEEDED(p->QueryInterface(iid, &out)) ? static_cast<T*>(out) : nullptr;
}

class ComObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { destroyed = 0; }
};

// Interface pointers of one object may differ, but COM requires the same IUnknown pointer from
// each of them, and that pointer is the object's identity.
TEST_F(ComObjectTest, EveryInterfaceAnswersTheSameIdentity) {
  ComPtr<Cube> cube = MakeComObject<Cube>();
  ComPtr<ISolid> solid = cube.As<ISolid>();
  ComPtr<IShape> shape = cube.As<IShape>();
  ComPtr<IColour> colour = cube.As<IColour>();
  ASSERT_TRUE(solid && shape && colour);

  IUnknown* identities[] = {query<IUnknown>(solid.Get(), IID_IUnknown), query<IUnknown>(shape.Get(), IID_IUnknown),
                            query<IUnknown>(colour.Get(), IID_IUnknown)};
  for (IUnknown* id : identities) {
    EXPECT_EQ(id, identities[0]);
    id->Release();
  }
  EXPECT_TRUE(solid.IsEqualObject(colour.Get()));
}

// Goes through the 4 x 4 pairs of interfaces. Stepping from one to the other and back must return
// the very pointer it began with, and an interface must also answer for itself.
TEST_F(ComObjectTest, QueryInterfaceIsReflexiveSymmetricAndTransitive) {
  ComPtr<Cube> cube = MakeComObject<Cube>();
  const IID* iids[] = {&IID_IShape, &IID_ISolid, &IID_IColour, &IID_IUnknown};
  for (const IID* from : iids) {
    IUnknown* a = query<IUnknown>(cube.Get()->GetInnerUnknown(), *from);
    ASSERT_NE(a, nullptr) << GuidToStringA(*from);
    for (const IID* to : iids) {
      IUnknown* b = query<IUnknown>(a, *to);
      ASSERT_NE(b, nullptr) << GuidToStringA(*from) << " -> " << GuidToStringA(*to);
      IUnknown* back = query<IUnknown>(b, *from);
      EXPECT_EQ(back, a) << "symmetry " << GuidToStringA(*from) << " <-> " << GuidToStringA(*to);
      back->Release();
      b->Release();
    }
    IUnknown* self = query<IUnknown>(a, *from);
    EXPECT_EQ(self, a);
    self->Release();
    a->Release();
  }
}

TEST_F(ComObjectTest, UnknownInterfaceGivesNoInterfaceAndNullOut) {
  ComPtr<Cube> cube = MakeComObject<Cube>();
  // A junk value shows that the failing call itself writes null to the out parameter.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(cube->QueryInterface(IID_INeverExposed, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(cube->QueryInterface(IID_IShape, nullptr), E_POINTER);
  // Neither failed query may leave a reference behind.
  EXPECT_EQ(countOf(cube.Get()->GetInnerUnknown()), 1u);
}

// The count starts at 1 with new, rises to 2 and then 3, and falls through 2 and 1 to 0. The last
// Release comes through IColour, so the interfaces must share one count.
TEST_F(ComObjectTest, ReleaseToZeroDestroysOnce) {
  Cube* cube = new Cube;
  EXPECT_EQ(cube->AddRef(), 2u);
  IColour* colour = query<IColour>(cube->GetInnerUnknown(), IID_IColour);
  EXPECT_EQ(cube->Release(), 2u);
  EXPECT_EQ(cube->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(colour->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ComObjectTest, ComPtrCountsCopiesMovesAndOutParameters) {
  Cube* raw = new Cube;
  ComPtr<Cube> a;
  // Attach takes over the reference that new created without adding another.
  a.Attach(raw);
  {
    ComPtr<Cube> b = a;
    EXPECT_EQ(countOf(raw->GetInnerUnknown()), 2u);
    // The copy raised the count to 2; the move hands that reference from b to c, so it stays 2 and
    // b is empty.
    ComPtr<Cube> c = std::move(b);
    EXPECT_EQ(countOf(raw->GetInnerUnknown()), 2u);
    EXPECT_FALSE(b);
    ComPtr<IColour> colour;
    ASSERT_EQ(a->QueryInterface(IID_PPV_ARGS(&colour)), S_OK);
    EXPECT_EQ(colour->Colour(), 0xFF0000);
    EXPECT_EQ(countOf(raw->GetInnerUnknown()), 3u);
    // Reusing the out-parameter slot releases what it held.
    ASSERT_EQ(a->QueryInterface(IID_IColour, reinterpret_cast<void**>(&colour)), S_OK);
    // One reference given back and one gained leave 3: a, c and colour.
    EXPECT_EQ(countOf(raw->GetInnerUnknown()), 3u);
    ComPtr<IShape> shape = a.As<ISolid>();  // derived-to-base conversion
    EXPECT_EQ(shape->Sides(), 4);
    EXPECT_EQ(countOf(raw->GetInnerUnknown()), 4u);
  }
  EXPECT_EQ(countOf(raw->GetInnerUnknown()), 1u);
  // Detach empties the pointer without releasing, so the reference must be released by hand.
  Cube* detached = a.Detach();
  EXPECT_FALSE(a);
  EXPECT_EQ(destroyed, 0);
  detached->Release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(ComPtr<IUnknown>().As<IShape>());
}

// ---- aggregation ----

// An outer object exposing IBox itself and the inner Cube's interfaces as its own.
class Crate : public ComObject<IBox> {
 public:
  Crate() {
    inner_ = new Cube(GetOwner());  // the inner delegates to us from its first breath
    // This is the Cube's own unknown, which counts on the Cube. Its other interfaces pass their
    // calls on to the Crate, so holding one of those would make the Crate keep itself alive.
    innerUnknown_ = inner_->GetInnerUnknown();
  }
  // Gives back the reference from new, taking the Cube's own count from 1 to 0.
  ~Crate() override { innerUnknown_->Release(); }

  // The query must go to innerUnknown_. Asked through inner_, the Cube would delegate back to the
  // Crate and end up here again without end.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IShape || riid == IID_ISolid || riid == IID_IColour) {
      return innerUnknown_->QueryInterface(riid, ppv);
    }
    return ComObject::NonDelegatingQueryInterface(riid, ppv);
  }
  int Contents() override { return 12; }

  Cube* inner_ = nullptr;
  IUnknown* innerUnknown_ = nullptr;
};

TEST_F(ComObjectTest, AggregatedInterfacesShareTheOuterIdentityAndCount) {
  ComPtr<Crate> crate = MakeComObject<Crate>();
  IUnknown* outerIdentity = crate->GetInnerUnknown();
  EXPECT_TRUE(crate->inner_->IsAggregated());
  EXPECT_EQ(crate->inner_->GetOwner(), outerIdentity);

  ComPtr<IColour> colour = crate.As<IColour>();
  ASSERT_TRUE(colour);
  // The client gets the Cube's own pointer, with no wrapper in between; the delegation inside the
  // Cube makes it behave as part of the Crate.
  EXPECT_EQ(colour.Get(), static_cast<IColour*>(crate->inner_));
  // The inner's interfaces answer for the outer: identity, the outer's own interface, counts.
  IUnknown* identity = query<IUnknown>(colour.Get(), IID_IUnknown);
  EXPECT_EQ(identity, outerIdentity);
  identity->Release();
  ComPtr<IBox> box;
  ASSERT_EQ(colour->QueryInterface(IID_PPV_ARGS(&box)), S_OK);
  EXPECT_EQ(box->Contents(), 12);
  EXPECT_EQ(countOf(outerIdentity), 3u);                         // crate, colour, box
  EXPECT_EQ(countOf(crate->inner_->GetInnerUnknown()), 1u);  // only the outer's own hold

  box.Reset();
  colour.Reset();
  EXPECT_EQ(destroyed, 0);
  crate.Reset();
  EXPECT_EQ(destroyed, 1);  // the inner died with its outer
}

// Whoever aggregates must ask for IUnknown, because that one pointer controls the inner object's
// own lifetime. The other interfaces count on the outer.
TEST_F(ComObjectTest, FactoryRefusesAggregationUnlessUnknownIsAsked) {
  ComPtr<ComClassFactory<Cube>> factory = MakeComObject<ComClassFactory<Cube>>();
  ComPtr<Crate> outer = MakeComObject<Crate>();
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->CreateInstance(outer->GetInnerUnknown(), IID_IColour, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);

  IUnknown* inner = nullptr;
  ASSERT_EQ(factory->CreateInstance(outer->GetInnerUnknown(), IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  IColour* colour = query<IColour>(inner, IID_IColour);
  ASSERT_NE(colour, nullptr);
  IUnknown* identity = query<IUnknown>(colour, IID_IUnknown);
  EXPECT_EQ(identity, outer->GetInnerUnknown());
  identity->Release();
  colour->Release();
  // outer owns another Cube, so the test measures the change in the counter from this point.
  int before = destroyed;
  // inner is the non-delegating unknown, so its count is the new Cube's own and this Release
  // destroys it while outer lives on.
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(destroyed, before + 1);
}

// The factory moves a counter it was given by address: two locks less one unlock leave 1, and the
// second unlock leaves 0. Without a counter the call still succeeds.
TEST_F(ComObjectTest, FactoryLockServerMovesTheModuleLockCount) {
  std::atomic<LONG> locks{0};
  ComPtr<ComClassFactory<Cube>> factory = MakeComObject<ComClassFactory<Cube>>(&locks);
  factory->LockServer(TRUE);
  factory->LockServer(TRUE);
  factory->LockServer(FALSE);
  EXPECT_EQ(locks, 1);  // still locked
  factory->LockServer(FALSE);
  EXPECT_EQ(locks, 0);
  EXPECT_EQ(MakeComObject<ComClassFactory<Cube>>()->LockServer(TRUE), S_OK);  // no count to move
}

// ---- counts under threads ----

TEST_F(ComObjectTest, CountsStayExactUnderEightThreads) {
  Cube* cube = new Cube;
  IUnknown* identity = cube->GetInnerUnknown();
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  // Holds the workers at the start until they have all been created, so that they overlap instead
  // of running one after another.
  std::atomic<bool> go{false};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        // At the same round, even and odd threads take different branches, so plain counting runs
        // against query, copy and release. A round gives back what it takes, hence the final count
        // of 1.
        if ((i + t) % 2 == 0) {
          cube->AddRef();
          cube->Release();
        } else {
          ComPtr<IColour> colour;
          identity->QueryInterface(IID_PPV_ARGS(&colour));
          ComPtr<IColour> copy = colour;
        }
      }
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(countOf(identity), 1u);
  EXPECT_EQ(destroyed, 0);

  // Eight threads each drop one of eight references: exactly one of them destroys it.
  for (int i = 1; i < kThreads; ++i) cube->AddRef();
  // Seven added references and the one from new make eight. Two zeros would mean a double
  // destruction, none a leak.
  std::atomic<int> zeros{0};
  threads.clear();
  go = false;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      if (cube->Release() == 0) ++zeros;
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(zeros, 1);
  EXPECT_EQ(destroyed, 1);
}

// ---- in-process class registry ----

TEST_F(ComObjectTest, ProgramRegisteredFactoryIsFoundByClsidUntilRevoked) {
  DWORD cookie = 0;
  {
    // The pointer leaves scope right after registering, so creation below works only because the
    // registry holds a reference of its own.
    ComPtr<ComClassFactory<Cube>> factory = MakeComObject<ComClassFactory<Cube>>();
    ASSERT_EQ(CoRegisterClassObject(CLSID_LocalShape, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
  }
  EXPECT_NE(cookie, 0u);

  ComPtr<IShape> shape;
  ASSERT_EQ(CoCreateInstance(CLSID_LocalShape, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&shape)), S_OK);
  EXPECT_EQ(shape->Sides(), 4);
  ComPtr<IBox> box;
  // The class is found but lacks the interface, which gives a different error from an unknown
  // class.
  EXPECT_EQ(CoCreateInstance(CLSID_LocalShape, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&box)), E_NOINTERFACE);
  EXPECT_FALSE(box);
  shape.Reset();

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  // Registry lookups are not set up here; the class is simply unknown now.
  ComPtr<IClassFactory> gone;
  EXPECT_EQ(CoGetClassObject(CLSID_LocalShape, CLSCTX_LOCAL_SERVER, nullptr, IID_PPV_ARGS(&gone)),
            REGDB_E_CLASSNOTREG);
}

// Apartment state belongs to the thread, so a new thread gives the test a known, uninitialised
// start.
TEST(CoInitialize, NestsPerThreadAndRefusesAModelChange) {
  std::thread([] {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // CoInitialize asks for a single-threaded apartment, which clashes with the current one. A
    // refused call adds no nesting level, so two CoUninitialize calls balance the two successes,
    // S_FALSE included.
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MTA);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);  // fully uninitialised: a new model is fine
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_STA);
    CoUninitialize();
  }).join();
}

TEST(CoTaskMem, AllocatesGrowsAndFrees) {
  auto* p = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 4);
  // The block may move, so p is replaced; the first 4 bytes, terminator included, must survive.
  p = static_cast<char*>(CoTaskMemRealloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
  // A request for zero bytes still gives a block to be freed, so null keeps meaning failure.
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
}

}  // namespace
