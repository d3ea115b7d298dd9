// Local servers across real processes: the test is the client, the server program is started
// on demand through its LocalServer32 key.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/com/localserver.h"
#include "platform/com/tests/localserver/local_test_interface.h"
#include "platform/testing/other_user.h"
#include "platform/testing/process_home.h"
#include "platform/win32/runtime_folder.h"
#include "platform/win32/utf.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn lets children see the
// variables that the tests change with setenv.
extern char** environ;

namespace {

// Bounded poll on real time: the processes here run on their own.
bool eventually(const std::function<bool()>& done, int ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return done();
}

// args[0] must be a path, as PATH is not searched. The pointers borrow from args, which outlives
// the call, and the null marks the end of the list.
pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Gives the exit status, or 128 plus the signal number as shells do: a child ended by SIGKILL (9)
// gives 137.
int waitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether the server has ended, bounded. It is our child when this test started it (reaped
// here), else another client's, which leaves it a zombie or gone.
bool serverEnds(pid_t pid, int ms = 15000) {
  return eventually([&] {
    // The order matters: waitpid reaps the server if it is our child, and signal 0 then tests
    // whether the process exists at all. A zombie of another parent still passes that test, so its
    // state is read from /proc.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself contain spaces or ')', so the search
    // runs from the end. In "123 (a b) Z 1" the state letter is two characters after the last ')'.
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
  }, ms);
}

// A failure is recorded but does not stop the test, so callers check the pointer with ASSERT_TRUE
// before using it.
ComPtr<ILocalTest> create() {
  ComPtr<ILocalTest> object;
  HRESULT hr = CoCreateInstance(CLSID_LocalTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest,
                                reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
  EXPECT_EQ(hr, S_OK);
  return object;
}

// A sink in this process: records (DISPID, first argument) of each call.
class RecordingSink : public ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // An unknown name gets -1, the value COM uses for DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i) ids[i] = std::u16string(names[i]) == u"OnData" ? 1 : -1;
    return count == 1 && ids[0] == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    // Calls from the server may arrive on another thread than the one running the test, so both
    // lists are read and written under this lock.
    std::lock_guard lock(mutex);
    // DISPPARAMS holds its arguments in reverse, so the first one is the last element: with three
    // arguments it is index 2. A call without arguments records -1.
    LONG first = params && params->cArgs > 0 ? params->rgvarg[params->cArgs - 1].lVal : -1;
    const BYTE* bytes = nullptr;
    ULONG size = 0;
    if (params && params->cArgs == 1 && SUCCEEDED(VariantByteArray(&params->rgvarg[0], &bytes, &size))) {
      // Copied, because the VARIANT belongs to the caller. The size takes the place of the value,
      // so an event of 5304 bytes is recorded as (3, 5304).
      arrays.emplace_back(bytes, bytes + size);
      first = static_cast<LONG>(size);
    }
    calls.emplace_back(id, first);
    // The result is optional; LocalTestObject::CallBack passes none.
    if (result) {
      result->vt = VT_I4;
      result->lVal = first * 2;
    }
    return S_OK;
  }
  // Returns a copy, so the test can compare it while further calls come in.
  std::vector<std::pair<DISPID, LONG>> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::vector<std::vector<BYTE>> Arrays() {
    std::lock_guard lock(mutex);
    return arrays;
  }

 private:
  std::mutex mutex;
  std::vector<std::pair<DISPID, LONG>> calls;
  std::vector<std::vector<BYTE>> arrays;  // byte arrays received, in order
};

// Gives each test its own home and runtime folder with the server registered again. Environment
// variables belong to the whole process, so SetUp puts back those that a test may have changed.
class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A home per test: the last test's server may still be ending in its own. Short, as a
    // socket path has at most 107 characters.
    static int tests = 0;
    home = MakeProcessHome(std::string("ls") + std::to_string(++tests));
    // Made before the variable points at it, so the folder is there when client and server look
    // for it.
    std::filesystem::create_directories(home / "run");
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    // A limit left by an earlier test would cut short the start of the server.
    unsetenv("CORVEXA_COM_CALL_TIMEOUT_MS");
    RegisterLocalTestMarshaller();
    // Waiting for the program to exit makes sure that its registration is written before the first
    // create().
    ASSERT_EQ(waitExit(spawn({LOCAL_TEST_SERVER, "/RegServer"})), 0);
  }

  // Asks the object itself, so it works even when another client started the server.
  pid_t serverPid(ILocalTest* object) {
    LONG pid = 0;
    EXPECT_EQ(object->ProcessId(&pid), S_OK);
    return static_cast<pid_t>(pid);
  }

  std::filesystem::path home;
};

TEST_F(LocalServerTest, StartsServerOnDemandAndCarriesEveryArgumentKind) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  pid_t server = serverPid(object.Get());
  // A different process id proves that the calls below really cross a process boundary.
  EXPECT_NE(server, ::getpid());
  // It outlives this client, so it holds none of our input and output (a reader of our output
  // pipe would wait on it).
  for (int fd : {0, 1}) {
    // With an error_code a failed read gives an empty path, and so a failed expectation instead of
    // an exception.
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(server) + "/fd/" + std::to_string(fd), error),
              "/dev/null")
        << "fd " << fd;
  }

  LONG sum = 0;
  EXPECT_EQ(object->Add(-7, 5, &sum), S_OK);
  EXPECT_EQ(sum, -2);

  // A zero in the middle shows that the length is sent and not searched for. The reply has 5 + 3 =
  // 8 units.
  const OLECHAR withZero[] = {u'a', 0, u'b'};
  BSTR text = SysAllocStringLen(withZero, 3);
  BSTR reply = nullptr;
  EXPECT_EQ(object->Echo(text, &reply), S_OK);
  EXPECT_EQ(std::u16string(reply, SysStringLen(reply)), std::u16string(u"echo:a\0b", 8));
  SysFreeString(reply);
  SysFreeString(text);
  EXPECT_EQ(object->Echo(nullptr, &reply), S_OK);  // a null BSTR is the empty text
  EXPECT_EQ(std::u16string(reply, SysStringLen(reply)), u"echo:");
  SysFreeString(reply);

  struct VariantCase {
    const char* name;
    VARTYPE vt;
    LONG value;
  };
  const VariantCase cases[] = {
      {"empty", VT_EMPTY, 0}, {"null", VT_NULL, 0},      {"i4", VT_I4, -123456},
      {"i2", VT_I2, -3},      {"bool", VT_BOOL, -1},     {"ui1", VT_UI1, 200},
      {"ui4", VT_UI4, 7},     {"error", VT_ERROR, static_cast<LONG>(0x80004005u)},
  };
  for (const VariantCase& c : cases) {
    VARIANT in;
    VariantInit(&in);
    in.vt = c.vt;
    // The value goes into the union member that belongs to the type; writing lVal for a VT_UI1
    // would not test the narrow member.
    if (c.vt == VT_I2 || c.vt == VT_BOOL)
      in.iVal = static_cast<SHORT>(c.value);
    else if (c.vt == VT_UI1)
      in.bVal = static_cast<BYTE>(c.value);
    else
      in.lVal = c.value;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(object->EchoVariant(&in, &out), S_OK) << c.name;
    EXPECT_EQ(out.vt, c.vt) << c.name;
    // None of these types is wider than 32 bits, so only that part of the union is compared.
    EXPECT_EQ(out.llVal & 0xFFFFFFFF, in.llVal & 0xFFFFFFFF) << c.name;
  }
  // Text is tested apart from the table, because the reply holds a string of its own and the
  // pointers would differ.
  VARIANT textVariant;
  VariantInit(&textVariant);
  textVariant.vt = VT_BSTR;
  textVariant.bstrVal = SysAllocString(u"Zelk");
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(object->EchoVariant(&textVariant, &out), S_OK);
  ASSERT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(out.bstrVal), u"Zelk");
  VariantClear(&out);
  VariantClear(&textVariant);

  // An interface in a VARIANT goes out and comes back as this process's own object.
  auto sink = MakeComObject<RecordingSink>();
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  // Borrowed without a reference of its own, so `unknown` must not be cleared. The copy in `out`
  // does own one and is cleared below.
  unknown.punkVal = sink->GetInnerUnknown();
  ASSERT_EQ(object->EchoVariant(&unknown, &out), S_OK);
  ASSERT_EQ(out.vt, VT_UNKNOWN);
  // Equal addresses show that the reference was resolved back to the object itself and not wrapped
  // in a proxy.
  EXPECT_EQ(out.punkVal, sink->GetInnerUnknown());
  VariantClear(&out);

  const BYTE forward[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BYTE backward[8] = {};
  EXPECT_EQ(object->Reverse(forward, backward), S_OK);
  EXPECT_EQ(std::vector<BYTE>(backward, backward + 8), (std::vector<BYTE>{8, 7, 6, 5, 4, 3, 2, 1}));

  // An interface argument is served back from this process: the server calls into us.
  EXPECT_EQ(object->CallBack(sink.Get(), 41), S_OK);
  // CallBack invokes DISPID 2 with the value it was given.
  EXPECT_EQ(sink->Calls(), (std::vector<std::pair<DISPID, LONG>>{{2, 41}}));

  // This is the last reference to the server's object; with it still held, the wait below would
  // run into its limit.
  object.Reset();
  EXPECT_TRUE(serverEnds(server)) << "the server ends with its last object";
}

// The server answers an id whose proxy does not name it (an older id served by the same proxy
// class): the proxy sent back must not ask the server again, which sent a new proxy each time
// until the client's stack ran out. The call fails in words and the object still answers.
TEST_F(LocalServerTest, AnIdItsProxyDoesNotNameFailsInsteadOfAskingWithoutEnd) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  void* older = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_ILocalTestOlder, &older), E_NOINTERFACE);
  EXPECT_EQ(older, nullptr);
  // A further call shows that the refused query left the connection in working order.
  LONG sum = 0;
  EXPECT_EQ(object->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
}

TEST_F(LocalServerTest, TwoClientsShareOneServerWhichEndsAfterTheLastRelease) {
  ComPtr<ILocalTest> first = create();
  ComPtr<ILocalTest> second = create();
  ASSERT_TRUE(first && second);
  pid_t server = serverPid(first.Get());
  // The second creation must find the running server and not start another.
  EXPECT_EQ(serverPid(second.Get()), server);

  first.Reset();
  LONG sum = 0;
  EXPECT_EQ(second->Add(1, 2, &sum), S_OK) << "one client leaving does not end the server";
  // Zero from waitpid means that the child exists and has not ended. It can be asked here because
  // this test started the server.
  EXPECT_EQ(::waitpid(server, nullptr, WNOHANG), 0);
  second.Reset();
  EXPECT_TRUE(serverEnds(server));
  // A server that ends normally takes its socket name with it, unlike the killed one in
  // KilledServerGivesDisconnectedNeverAHang.
  EXPECT_FALSE(std::filesystem::exists(LocalServerSocketPath(CLSID_LocalTestObject)));

  // And the next client starts a new one.
  ComPtr<ILocalTest> again = create();
  ASSERT_TRUE(again);
  pid_t next = serverPid(again.Get());
  EXPECT_NE(next, server);
  again.Reset();
  EXPECT_TRUE(serverEnds(next));
}

TEST_F(LocalServerTest, AdvisedSinkHearsEventsAcrossProcessesUntilUnadvised) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  pid_t server = serverPid(object.Get());

  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer,
                                   reinterpret_cast<void**>(container.ReleaseAndGetAddressOf())),
            S_OK);
  ComPtr<IConnectionPoint> point;
  // The connection point answers to the exact event id. IID_IDispatch is refused although the
  // sinks implement it.
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.ReleaseAndGetAddressOf()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(DIID_LocalTestEvents, point.ReleaseAndGetAddressOf()), S_OK);
  IID events = GUID_NULL;
  EXPECT_EQ(point->GetConnectionInterface(&events), S_OK);
  EXPECT_EQ(events, DIID_LocalTestEvents);

  auto first = MakeComObject<RecordingSink>();
  auto second = MakeComObject<RecordingSink>();
  DWORD firstCookie = 0;
  DWORD secondCookie = 0;
  ASSERT_EQ(point->Advise(first.Get(), &firstCookie), S_OK);
  ASSERT_EQ(point->Advise(second.Get(), &secondCookie), S_OK);
  EXPECT_NE(firstCookie, secondCookie);

  EXPECT_EQ(object->Fire(20), S_OK);
  EXPECT_EQ(first->Calls(), (std::vector<std::pair<DISPID, LONG>>{{1, 20}}));
  EXPECT_EQ(second->Calls(), (std::vector<std::pair<DISPID, LONG>>{{1, 20}}));

  EXPECT_EQ(point->Unadvise(firstCookie), S_OK);
  // A cookie is spent once it has been used, so the second attempt finds nothing.
  EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
  // Still S_OK, because the second sink is reached; with no sink left Fire would return S_FALSE.
  EXPECT_EQ(object->Fire(21), S_OK);
  EXPECT_EQ(first->Calls().size(), 1u);
  EXPECT_EQ(second->Calls().back(), (std::pair<DISPID, LONG>{1, 21}));

  EXPECT_EQ(point->Unadvise(secondCookie), S_OK);
  // The point and the container refer to the server as well, so these proxies go too before the
  // test waits for its end.
  point.Reset();
  container.Reset();
  object.Reset();
  EXPECT_TRUE(serverEnds(server));
}

TEST_F(LocalServerTest, ByteArrayVariantsCrossAndComeBackByteEqual) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  // Covers the empty array and a single byte. 70000 is above 65535, so a length squeezed into 16
  // bits would show.
  for (LONG size : {0, 1, 5304, 70000}) {
    std::vector<BYTE> bytes = LocalTestBytes(size);
    VARIANT in;
    ASSERT_EQ(VariantFromBytes(bytes.data(), static_cast<ULONG>(bytes.size()), &in), S_OK);
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(object->EchoVariant(&in, &out), S_OK) << size;
    ASSERT_EQ(out.vt, VT_ARRAY | VT_UI1) << size;
    const BYTE* back = nullptr;
    ULONG backSize = 0;
    ASSERT_EQ(VariantByteArray(&out, &back, &backSize), S_OK) << size;
    EXPECT_EQ(std::vector<BYTE>(back, back + backSize), bytes) << size;
    EXPECT_NE(out.parray, in.parray) << "a copy of its own";
    VariantClear(&out);
    VariantClear(&in);
  }
}

TEST_F(LocalServerTest, AFailingCallStillHandsBackItsIntegerOutputs) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  // Starts at a value that the server does not send, so the 7 below must have come across.
  LONG reason = -1;
  BSTR text = nullptr;
  EXPECT_EQ(object->Refuse(7, &reason, &text), E_FAIL);
  EXPECT_EQ(reason, 7) << "the reason beside a failure crosses";
  // The server did set this text before returning E_FAIL.
  EXPECT_EQ(text, nullptr) << "other outputs of a failed call stay behind";
}

TEST_F(LocalServerTest, AByteArrayEventReachesASinkInThisProcess) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer,
                                   reinterpret_cast<void**>(container.ReleaseAndGetAddressOf())),
            S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID_LocalTestEvents, point.ReleaseAndGetAddressOf()), S_OK);
  auto sink = MakeComObject<RecordingSink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  EXPECT_EQ(object->FireBytes(5304), S_OK);
  EXPECT_EQ(object->FireBytes(0), S_OK);
  // The empty array must arrive as an event of size 0 and not be dropped.
  EXPECT_EQ(sink->Calls(), (std::vector<std::pair<DISPID, LONG>>{{3, 5304}, {3, 0}}));
  EXPECT_EQ(sink->Arrays(), (std::vector<std::vector<BYTE>>{LocalTestBytes(5304), {}}));
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(LocalServerTest, SinkKeptByTheServerGoesWithItsObject) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  pid_t server = serverPid(object.Get());
  auto sink = MakeComObject<RecordingSink>();
  EXPECT_EQ(object->Keep(sink->GetInnerUnknown()), S_OK);
  // The same sink now goes over as IDispatch while the server still holds it as IUnknown.
  EXPECT_EQ(object->CallBack(sink.Get(), 5), S_OK);
  EXPECT_EQ(sink->Calls(), (std::vector<std::pair<DISPID, LONG>>{{2, 5}}));
  object.Reset();  // the server's reference on the sink goes with the object
  EXPECT_TRUE(serverEnds(server));
}

TEST_F(LocalServerTest, KilledServerGivesDisconnectedNeverAHang) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  pid_t server = serverPid(object.Get());
  // The server leaves through _exit in the middle of this call, so the broken connection is the
  // only answer.
  EXPECT_EQ(object->Die(), RPC_E_DISCONNECTED);
  // Starts at 1 so that the zero below shows the output being cleared.
  LONG sum = 1;
  EXPECT_EQ(object->Add(1, 2, &sum), RPC_E_DISCONNECTED);
  EXPECT_EQ(sum, 0) << "outputs are cleared on failure";
  EXPECT_TRUE(serverEnds(server));
  object.Reset();

  // A server killed from outside leaves its socket name behind; the next client starts anew.
  ComPtr<ILocalTest> second = create();
  ASSERT_TRUE(second);
  pid_t next = serverPid(second.Get());
  ::kill(next, SIGKILL);
  EXPECT_TRUE(serverEnds(next));
  // second is a proxy for the killed server and must report that, not connect to a new one.
  EXPECT_EQ(second->ProcessId(&sum), RPC_E_DISCONNECTED);
  second.Reset();
  ComPtr<ILocalTest> third = create();
  ASSERT_TRUE(third);
  pid_t last = serverPid(third.Get());
  third.Reset();
  EXPECT_TRUE(serverEnds(last));
}

TEST_F(LocalServerTest, HungServerTimesOut) {
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  // The guard below uses the address of this variable merely as a non-null pointer, since a
  // unique_ptr skips its deleter for null. The deleter then kills the server however the test
  // ends, an early return from an assertion included.
  pid_t server = serverPid(object.Get());
  // A hung server left behind would hold the test's output open for ever.
  std::unique_ptr<void, std::function<void(void*)>> killed(&server, [server](void*) { ::kill(server, SIGKILL); });
  // The short limit only for the call that hangs: a loaded machine may take longer than it to
  // start the server or answer the next call.
  setenv("CORVEXA_COM_CALL_TIMEOUT_MS", "300", 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(object->Hang(), RPC_E_TIMEOUT);
  // The server sleeps for 30 seconds, so returning within 10 shows that the client gave up by
  // itself.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  unsetenv("CORVEXA_COM_CALL_TIMEOUT_MS");
  LONG sum = 0;
  EXPECT_EQ(object->Add(2, 2, &sum), S_OK) << "a late answer does not confuse the next call";
  EXPECT_EQ(sum, 4);
  ::kill(server, SIGKILL);
  EXPECT_TRUE(serverEnds(server));
  object.Reset();
}

TEST_F(LocalServerTest, ClientKilledMidCallLeavesTheServerServing) {
  std::string marker = (home / "calling").string();
  pid_t client = spawn({LOCAL_TEST_CLIENT, marker});
  ASSERT_GT(client, 0);
  // The client writes this file after it has its object and just before Slow, so the kill below
  // falls around that call.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  // The client may have started this server, in which case it is not our child; serverEnds covers
  // both.
  pid_t server = serverPid(object.Get());
  ::kill(client, SIGKILL);
  // Reaps the client and confirms that the signal ended it, not a normal return: 128 + 9 = 137.
  EXPECT_EQ(waitExit(client), 128 + SIGKILL);

  LONG sum = 0;
  EXPECT_EQ(object->Add(3, 4, &sum), S_OK);
  EXPECT_EQ(sum, 7);
  object.Reset();
  // The dead client's object is dropped with its connection, so the server still ends.
  EXPECT_TRUE(serverEnds(server, 20000));
}

// Speaks to the server's socket directly: one frame out, the reply's HRESULT back (or nothing).
class RawPeer {
 public:
  explicit RawPeer(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Cuts a path that is too long and still terminates it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Bounds the reads in reply(): without it a server that neither answers nor closes would block
    // the test.
    timeval wait{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~RawPeer() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::vector<BYTE>& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // The HRESULT of the next reply, or nullopt when the server closed the connection.
  std::optional<HRESULT> reply() {
    // Length (4), type (1), call id (4) and HRESULT (4) make 13 bytes, so the HRESULT starts at 9.
    BYTE head[13];
    size_t got = 0;
    // A stream socket may deliver the head in pieces, so reading goes on until all 13 bytes are
    // there.
    while (got < sizeof head) {
      ssize_t k = ::read(fd_, head + got, sizeof head - got);
      if (k <= 0) return std::nullopt;
      got += size_t(k);
    }
    HRESULT hr;
    std::memcpy(&hr, head + 9, 4);
    return hr;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The length counts what follows it: type, call id and payload. frame(9, {1, 2, 3}) therefore says
// 3 + 5 = 8 and is 12 bytes long in all. A nonzero `length` is written in place of the true one to
// make a frame that lies about its size.
std::vector<BYTE> frame(BYTE type, const std::vector<BYTE>& payload, uint32_t length = 0) {
  std::vector<BYTE> out(9);
  uint32_t n = length ? length : uint32_t(payload.size() + 5);
  std::memcpy(out.data(), &n, 4);
  out[4] = type;
  out[5] = 7;  // call id
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Object id (8), interface id (16) and slot (4) make 28 bytes, and the arguments follow.
std::vector<BYTE> request(uint64_t object, const IID& iid, uint32_t slot, const std::vector<BYTE>& args) {
  std::vector<BYTE> p(8 + sizeof(IID) + 4);
  std::memcpy(p.data(), &object, 8);
  std::memcpy(p.data() + 8, &iid, sizeof(IID));
  std::memcpy(p.data() + 8 + sizeof(IID), &slot, 4);
  p.insert(p.end(), args.begin(), args.end());
  return p;
}

TEST_F(LocalServerTest, MalformedFramesEndOnlyTheirConnection) {
  // Held through all the cases, so the server has a reason to stay and can be asked afterwards
  // whether it still works.
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  std::string path = LocalServerSocketPath(CLSID_LocalTestObject);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    std::optional<HRESULT> reply;  // nullopt: the server drops the connection
  };
  // The two length cases claim 3 bytes, less than the 5 of type and call id, and about 2 GB. A
  // frame that can be delimited but has a bad body gets an error reply, and one of an unknown type
  // loses its connection.
  const Case cases[] = {
      {"length below the header", frame(1, {}, 3), std::nullopt},
      {"length over the limit", frame(1, {}, 0x7FFFFFFF), std::nullopt},
      {"unknown frame type", frame(9, {1, 2, 3}), std::nullopt},
      {"request cut short", frame(1, {1, 2, 3}), RPC_E_INVALID_DATAPACKET},
      {"unknown object", frame(1, request(999, IID_ILocalTest, 3, {0, 0, 0, 0, 0, 0, 0, 0})), RPC_E_DISCONNECTED},
      {"create with too few bytes", frame(4, {1, 2}), RPC_E_INVALID_DATAPACKET},
      {"create of an unknown class", frame(4, std::vector<BYTE>(32, 0x11)), REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // A new connection for each case, as the server may have dropped the one before.
    RawPeer peer(path);
    ASSERT_TRUE(peer.connected()) << c.name;
    peer.send(c.bytes);
    EXPECT_EQ(peer.reply(), c.reply) << c.name;
  }
  LONG sum = 0;
  EXPECT_EQ(object->Add(20, 22, &sum), S_OK) << "the server serves on";
  EXPECT_EQ(sum, 42);
  pid_t server = serverPid(object.Get());
  object.Reset();
  EXPECT_TRUE(serverEnds(server));
}

TEST_F(LocalServerTest, CreationFailsClearlyWithoutAWorkingServer) {
  const CLSID unregistered = {0x4b3c1a59, 0x7d0e, 0x4a8b, {0x9e, 0x61, 0x2f, 0x5c, 0x3d, 0x7a, 0x9b, 0x10}};
  // Starts as a non-null dummy, so finding null afterwards shows that a failed creation clears the
  // output.
  IUnknown* p = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(unregistered, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&p)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);

  // A program that ends without registering its class fails at once, not after the time-out.
  ASSERT_EQ(RegisterLocalServer(unregistered, u"/bin/true", u"never serves"), S_OK);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CoCreateInstance(unregistered, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&p)),
            CO_E_SERVER_EXEC_FAILURE);
  // A wide margin for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(RegisterLocalServer(unregistered, u"/nonexistent/server", u"missing"), S_OK);
  EXPECT_EQ(CoCreateInstance(unregistered, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&p)),
            CO_E_SERVER_EXEC_FAILURE);
  // With the registration gone, the error goes back from "could not start" to "not registered".
  EXPECT_EQ(UnregisterLocalServer(unregistered), S_OK);
  EXPECT_EQ(CoCreateInstance(unregistered, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&p)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(LocalServerTest, ARegistrationNamingAMissingProgramIsWrittenAgain) {
  // A copy of the server that was registered, then deleted (an uninstalled or moved program).
  const std::filesystem::path gone = home / "moved-server";
  // Copied once, before the loop; the first kDeleted case removes it for good.
  std::filesystem::copy_file(LOCAL_TEST_SERVER, gone);
  const std::u16string server = Utf8ToUtf16(LOCAL_TEST_SERVER);
  enum class Before { kNone, kDeleted, kWorking };
  struct Case {
    Before before;
    const char* offered;  // null: the real server
    HRESULT result;
    bool serves;
  };
  // S_OK means that the registration was written and S_FALSE that the existing one was kept. When
  // the offered program is missing as well, the call fails and no server can be started.
  constexpr Case kCases[] = {
      {Before::kNone, nullptr, S_OK, true},
      {Before::kDeleted, nullptr, S_OK, true},
      {Before::kWorking, "/bin/true", S_FALSE, true},  // a working registration stays
      {Before::kDeleted, "/nonexistent/server", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(&c - kCases));
    // Clears what SetUp or the previous case left, so each case starts from the state it names.
    ASSERT_EQ(UnregisterLocalServer(CLSID_LocalTestObject), S_OK);
    if (c.before == Before::kDeleted) {
      ASSERT_EQ(RegisterLocalServer(CLSID_LocalTestObject, Utf8ToUtf16(gone.string()), u"LocalTest"), S_OK);
      // In the second kDeleted case the file is already gone, and remove then does nothing.
      std::filesystem::remove(gone);
    } else if (c.before == Before::kWorking) {
      ASSERT_EQ(RegisterLocalServer(CLSID_LocalTestObject, server, u"LocalTest"), S_OK);
    }
    const std::u16string offered = c.offered != nullptr ? Utf8ToUtf16(c.offered) : server;
    EXPECT_EQ(EnsureLocalServerRegistered(CLSID_LocalTestObject, offered, u"LocalTest"), c.result);
    ComPtr<ILocalTest> object;
    const HRESULT created = CoCreateInstance(CLSID_LocalTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest,
                                             reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
    // Creating the object is the real proof. In the kWorking case the offered /bin/true could not
    // serve, so success shows that the old registration is still in use.
    EXPECT_EQ(SUCCEEDED(created), c.serves) << std::hex << created;
    if (object) {
      const pid_t pid = serverPid(object.Get());
      object.Reset();
      // Waits for the end, so the next case cannot be answered by this server in place of a newly
      // started one.
      EXPECT_TRUE(serverEnds(pid));
    }
  }
}

TEST_F(LocalServerTest, SocketsLieInThePrivateRuntimeFolderNeverInTheSharedTemporaryOne) {
  const std::string shared = (std::filesystem::temp_directory_path() / ("corvexa-com-" + std::to_string(getuid())));
  // Something else on the machine may have made this folder earlier, so its absence is checked
  // only if it was absent at the start.
  const bool sharedWasThere = std::filesystem::exists(shared);
  struct Case {
    const char* name;
    const char* runtime;  // XDG_RUNTIME_DIR under the home, or null when unset
    std::filesystem::perms mode;
  };
  const Case cases[] = {
      {"unset", nullptr, std::filesystem::perms::none},
      {"open to all", "open", std::filesystem::perms::all},
      {"private", "private", std::filesystem::perms::owner_all},
  };
  for (const Case& c : cases) {
    // The folder expected when the variable is unset or names a folder that others can enter.
    std::string expected = (home / "run").string();
    if (c.runtime) {
      const std::filesystem::path runtime = home / c.runtime;
      std::filesystem::create_directories(runtime);
      // Set after creation, because the umask would take bits away from the mode given at
      // creation.
      std::filesystem::permissions(runtime, c.mode);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      if (c.mode == std::filesystem::perms::owner_all) expected = runtime.string();
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    const std::string path = LocalServerSocketPath(CLSID_LocalTestObject);
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), expected) << c.name;
    struct stat st {};
    // lstat does not follow links, so a link in place of the folder would show up as itself.
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0) << c.name;
    // The mask drops the file type and keeps the permission, set-id and sticky bits; just owner
    // access may remain.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
    EXPECT_EQ(st.st_uid, ::geteuid()) << c.name;
  }
  if (!sharedWasThere) {
    EXPECT_FALSE(std::filesystem::exists(shared));
  }
}

TEST_F(LocalServerTest, AFolderOfAnotherUserIsNeverUsedForSockets) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  const std::filesystem::path foreign = home / "foreign-run";
  std::filesystem::create_directories(foreign);
  // The mode is as private as it should be, so the owner is the one thing that can make the folder
  // unfit.
  std::filesystem::permissions(foreign, std::filesystem::perms::owner_all);
  ASSERT_EQ(::chown(foreign.c_str(), kOtherUserId, kOtherGroupId), 0);
  setenv("XDG_RUNTIME_DIR", foreign.c_str(), 1);
  // The foreign folder is passed over in favour of the one under the home.
  EXPECT_EQ(std::filesystem::path(LocalServerSocketPath(CLSID_LocalTestObject)).parent_path(), home / "run");
}

// Another user listening under our server's socket name (as one who made a shared socket folder
// first could): the client refuses that peer, starts the real server and sends the other
// nothing.
TEST_F(LocalServerTest, AServerOfAnotherUserAtOurSocketNameHearsNothing) {
  const std::string why = WhyNoOtherUser();
  if (!why.empty()) GTEST_SKIP() << why;
  const std::filesystem::path theirs = home / "theirs";
  std::filesystem::create_directories(theirs);
  // Lets the other user pass through the home to reach its own folder.
  ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUserId, kOtherGroupId), 0);
  const std::string staged = (theirs / "s").string();
  // Listens on the given path, reports "ready", and then says either that nobody connected or how
  // many bytes came in. Its time-outs of 60 seconds keep it from waiting for ever.
  const std::string script =
      "import os,socket,sys\n"
      "s=socket.socket(socket.AF_UNIX);s.bind(sys.argv[1]);os.chmod(sys.argv[1],0o777);s.listen(4)\n"
      "print('ready',flush=True);s.settimeout(60)\n"
      "try:\n c,_=s.accept()\nexcept OSError:\n print('no connection');sys.exit()\n"
      "c.settimeout(60);got=b''\n"
      "try:\n while True:\n  d=c.recv(65536)\n  if not d: break\n  got+=d\nexcept OSError: pass\n"
      "print('received',len(got),flush=True)\n";
  const std::string command = "/usr/bin/setpriv --reuid=" + std::to_string(kOtherUserId) + " --regid=" +
                              std::to_string(kOtherGroupId) + " --clear-groups -- /usr/bin/python3 -c \"" + script +
                              "\" " + staged;
  FILE* other = ::popen(command.c_str(), "r");
  ASSERT_NE(other, nullptr);
  char line[128] = {};
  // Waiting for this line makes sure that the socket is bound and listening before it is moved.
  ASSERT_NE(std::fgets(line, sizeof line, other), nullptr);
  ASSERT_STREQ(line, "ready\n");
  const std::string ours = LocalServerSocketPath(CLSID_LocalTestObject);
  // Renaming changes the name but not the socket behind it, so connections to our path now reach
  // the other user's process.
  ASSERT_EQ(::rename(staged.c_str(), ours.c_str()), 0);

  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  const pid_t server = serverPid(object.Get());
  LONG sum = 0;
  EXPECT_EQ(object->Add(1, 2, &sum), S_OK);
  std::string said;
  while (std::fgets(line, sizeof line, other)) said += line;
  ::pclose(other);
  // The text matters: "received 0" means that the client did connect and sent nothing, whereas "no
  // connection" would mean that the peer was not put to the test.
  EXPECT_EQ(said, "received 0\n");
  object.Reset();
  EXPECT_TRUE(serverEnds(server));
}

// A client of another user that reaches our server's socket (linked where it can get at it) is
// dropped before a single request is read.
TEST_F(LocalServerTest, AClientOfAnotherUserIsDroppedUnanswered) {
  const std::string why = WhyNoOtherUser();
  if (!why.empty()) GTEST_SKIP() << why;
  ComPtr<ILocalTest> object = create();
  ASSERT_TRUE(object);
  const std::filesystem::path reach = home / "reach";
  std::filesystem::create_directories(reach);
  ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
  // The socket's own folder stays closed, so the other user gets this separate one to pass
  // through.
  ASSERT_EQ(::chmod(reach.c_str(), 0755), 0);
  const std::string linked = (reach / "s").string();
  // A hard link is a second name for the same socket, so connecting to it reaches our running
  // server.
  ASSERT_EQ(::link(LocalServerSocketPath(CLSID_LocalTestObject).c_str(), linked.c_str()), 0);
  // Connecting needs write permission on the socket. The mode belongs to the socket and not to the
  // name, so it holds for both links.
  ASSERT_EQ(::chmod(linked.c_str(), 0777), 0);
  // A request to create an unknown class: our own user gets REGDB_E_CLASSNOTREG back.
  std::string bytes;
  // Writes each byte as a Python escape from its two halves: 0x1F gives 1 and 15, so \x1f.
  for (BYTE b : frame(4, std::vector<BYTE>(32, 0x11))) bytes += "\\x" + std::string(1, "0123456789abcdef"[b >> 4]) + std::string(1, "0123456789abcdef"[b & 15]);
  const std::string script =
      "import socket,sys\n"
      "c=socket.socket(socket.AF_UNIX);c.connect(sys.argv[1]);c.settimeout(60)\n"
      "try:\n c.sendall(b'" + bytes + "');d=c.recv(65536)\nexcept OSError:\n d=b''\n"
      "print('reply',len(d))\n";
  int status = -1;
  const std::string said = RunAsOtherUser("/usr/bin/python3 -c \"" + script + "\" " + linked, &status);
  // An empty read means that the server closed without answering. A refused connection would have
  // raised an error outside the script's try block and printed no such line.
  EXPECT_EQ(said, "reply 0\n");
  ::unlink(linked.c_str());
  LONG sum = 0;
  EXPECT_EQ(object->Add(20, 22, &sum), S_OK) << "the server serves on";
  const pid_t server = serverPid(object.Get());
  object.Reset();
  EXPECT_TRUE(serverEnds(server));
}

}  // namespace
