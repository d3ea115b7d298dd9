/*
 * Registers objects in the running object table under item monikers, looks them up by an equal
 * moniker and revokes them by cookie. Registrations are shared between separately fetched table
 * pointers, so a test has to revoke its own before it ends.
 */
#include <gtest/gtest.h>

#include "platform/com/object.h"
#include "platform/com/rot.h"

namespace {

class Graph : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Release returns the remaining count, so the pair reads it without changing it. The caller must
// already hold a reference, or Release would destroy the object.
ULONG rotCountOf(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

ComPtr<IMoniker> item(const char16_t* name) {
  ComPtr<IMoniker> moniker;
  // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(CreateItemMoniker(u"!", name, &moniker), S_OK);
  return moniker;
}

TEST(RunningObjectTable, RegisteredGraphIsFoundByDisplayNameUntilRevoked) {
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
  ComPtr<Graph> graph = MakeComObject<Graph>();
  IUnknown* identity = graph->GetInnerUnknown();

  ComPtr<IMoniker> name = item(u"FilterGraph 0badf00d pid 00001234");
  LPOLESTR display = nullptr;
  ASSERT_EQ(name->GetDisplayName(nullptr, nullptr, &display), S_OK);
  EXPECT_EQ(std::u16string(display), u"!FilterGraph 0badf00d pid 00001234");
  // GetDisplayName allocates the string with the COM task allocator; the caller frees it.
  CoTaskMemFree(display);

  DWORD cookie = 0;
  ASSERT_EQ(table->Register(0, identity, name, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(rotCountOf(identity), 2u);  // the table holds the graph

  // Another process-local caller finds it through an equal moniker of its own.
  ComPtr<IRunningObjectTable> again;
  ASSERT_EQ(GetRunningObjectTable(0, &again), S_OK);
  // Differs from the registered name only in letter case, so matching must ignore case.
  ComPtr<IMoniker> lookup = item(u"FilterGraph 0BADF00D pid 00001234");
  EXPECT_EQ(lookup->IsEqual(name), S_OK);
  EXPECT_EQ(again->IsRunning(lookup), S_OK);
  ComPtr<IUnknown> found;
  ASSERT_EQ(again->GetObject(lookup, &found), S_OK);
  EXPECT_EQ(found.Get(), identity);
  // Drops the reference GetObject added; otherwise the count after Revoke would be 2, not 1.
  found.Reset();

  EXPECT_EQ(table->Revoke(cookie), S_OK);
  EXPECT_EQ(rotCountOf(identity), 1u);
  EXPECT_EQ(table->Revoke(cookie), E_INVALIDARG);
  EXPECT_EQ(again->IsRunning(lookup), S_FALSE);
  EXPECT_EQ(again->GetObject(lookup, &found), MK_E_UNAVAILABLE);
  EXPECT_FALSE(found);
}

TEST(RunningObjectTable, SameNameTwiceKeepsBothRegistrations) {
  ComPtr<IRunningObjectTable> table;
  ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
  ComPtr<Graph> graph = MakeComObject<Graph>();
  ComPtr<IMoniker> name = item(u"FilterGraph twice");
  DWORD first = 0, second = 0;
  ASSERT_EQ(table->Register(0, graph->GetInnerUnknown(), name, &first), S_OK);
  // A success code: the duplicate still gets its own cookie and must be revoked separately.
  EXPECT_EQ(table->Register(0, graph->GetInnerUnknown(), name, &second), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(first, second);
  EXPECT_EQ(table->Revoke(first), S_OK);
  EXPECT_EQ(table->IsRunning(name), S_OK);
  EXPECT_EQ(table->Revoke(second), S_OK);
  EXPECT_EQ(table->IsRunning(name), S_FALSE);
}

TEST(RunningObjectTable, RejectsMissingArguments) {
  ComPtr<IRunningObjectTable> table;
  EXPECT_EQ(GetRunningObjectTable(1, &table), E_INVALIDARG);
  ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
  // Starts nonzero to show that a failed Register clears it.
  DWORD cookie = 7;
  EXPECT_EQ(table->Register(0, nullptr, item(u"x"), &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(table->Revoke(0), E_INVALIDARG);
}

}  // namespace
