// The module layer against a real module (the peer, built beside this program): loading by name
// and by path, handles found by address, exports, reference counts, and resources found through
// the instance handle in the data folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/utf.h"

namespace fs = std::filesystem;

namespace {

// Gives the file name of the running binary, which the resource tests use as the name of the
// program's own folder under the data folder. The address of this function also serves as a known
// piece of the program's code.
std::string ProgramName() { return fs::read_symlink("/proc/self/exe").filename().string(); }

// Loads the peer for one test and drops it after.
class PeerModule {
 public:
  // Takes one reference, which the destructor gives back. A failed load leaves a null handle, so
  // tests check Get() or an export before relying on the module.
  PeerModule() : module_(LoadLibraryW(Utf8ToUtf16(WIN32_PEER_MODULE).c_str())) {}
  ~PeerModule() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE Get() const { return module_; }
  template <class F>
  F* Export(const char* name) const {
    // F is a bare function type such as HMODULE(), so the result is a plain function pointer. A
    // missing export stays null through the cast and has to be checked before the call.
    return reinterpret_cast<F*>(GetProcAddress(module_, name));
  }

 private:
  HMODULE module_;
};

// A fresh data folder named by CORVEXA_DATA_DIR for the test's life.
class DataFolder {
 public:
  DataFolder() {
    char pattern[] = "/tmp/corvexa-module-data-XXXXXX";
    // mkdtemp replaces the X characters in the array itself, which is why the pattern is a
    // writable array and is read only after the call.
    if (mkdtemp(pattern) != nullptr) root_ = pattern;
    setenv("CORVEXA_DATA_DIR", root_.c_str(), 1);
  }
  ~DataFolder() {
    unsetenv("CORVEXA_DATA_DIR");
    // The overload with an error code is used because an exception thrown from a destructor would
    // end the program.
    std::error_code error;
    fs::remove_all(root_, error);
  }
  // Creates the missing parent folders and writes the bytes unchanged. The temporary stream closes
  // at the end of its statement, so the file is complete when the resource functions look for it.
  void Write(const std::string& relative, const std::string& bytes) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

}  // namespace

TEST(Module, ProgramHandleIsWhereItsCodeLives) {
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  // ProgramName is compiled into this program, so its address must lead back to the program's
  // handle.
  EXPECT_EQ(ModuleOfAddress(reinterpret_cast<const void*>(&ProgramName)), program);
  EXPECT_EQ(ThisModule(), program);
  EXPECT_EQ(ModuleOfAddress(nullptr), nullptr);

  WCHAR buffer[4096];
  const DWORD length = GetModuleFileNameW(program, buffer, 4096);
  ASSERT_GT(length, 0u);
  // The view is built from the returned length, so this also checks that the length leaves out the
  // terminator.
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(buffer, length)), fs::read_symlink("/proc/self/exe").string());
}

TEST(Module, BareNameFindsThePeerBesideTheProgramUnderEveryFormOfItsName) {
  // Keeps one reference for the whole test, so the FreeLibrary calls in the loop drop only the
  // reference just taken and the peer stays loaded.
  PeerModule byPath;
  ASSERT_NE(byPath.Get(), nullptr);
  EXPECT_NE(byPath.Get(), GetModuleHandleW(nullptr));
  for (const char16_t* name : {u"win32_peer", u"win32_peer.dll", u"libwin32_peer.so", u"WIN32_PEER"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    HMODULE module = LoadLibraryW(name);
    EXPECT_EQ(module, byPath.Get());
    // Looking up a handle takes no reference on Windows, so nothing is freed for this call.
    EXPECT_EQ(GetModuleHandleW(name), byPath.Get());
    if (module != nullptr) {
      EXPECT_TRUE(FreeLibrary(module));
    }
  }
  EXPECT_EQ(GetModuleHandleW(Utf8ToUtf16(WIN32_PEER_MODULE).c_str()), byPath.Get());

  WCHAR buffer[4096];
  const DWORD length = GetModuleFileNameW(byPath.Get(), buffer, 4096);
  // Both sides are made canonical because the same file can be reached through different spellings
  // or links.
  EXPECT_EQ(fs::canonical(Utf16ToUtf8(std::u16string_view(buffer, length))), fs::canonical(WIN32_PEER_MODULE));
}

TEST(Module, BareNameFindsAModuleInTheProgramsLibraryFolders) {
  // A precondition of the test: were this module beside the program, the search there would find
  // it and the library folders would not be tested.
  ASSERT_NE(fs::path(WIN32_PEER_IN_LIBRARY_FOLDER).parent_path(), fs::read_symlink("/proc/self/exe").parent_path());
  HMODULE module = LoadLibraryW(u"win32_peer_in_library_folder");
  ASSERT_NE(module, nullptr);
  WCHAR buffer[4096];
  const DWORD length = GetModuleFileNameW(module, buffer, 4096);
  EXPECT_EQ(fs::canonical(Utf16ToUtf8(std::u16string_view(buffer, length))),
            fs::canonical(WIN32_PEER_IN_LIBRARY_FOLDER));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Module, ModuleKnowsItsOwnInstanceHandle) {
  PeerModule peer;
  // PeerInstance runs inside the peer, so it reports the handle the peer sees for itself, which
  // must equal the one its loader received.
  auto* instance = peer.Export<HMODULE()>("PeerInstance");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), peer.Get());
  EXPECT_EQ(ModuleOfAddress(reinterpret_cast<const void*>(instance)), peer.Get());
}

TEST(Module, GetProcAddressFindsOnlyTheModulesOwnExports) {
  PeerModule peer;
  EXPECT_NE(GetProcAddress(peer.Get(), "PeerSetEvent"), nullptr);
  struct Case {
    const char* name;
  };
  // malloc is reachable through the module's dependencies but is not the module's.
  for (const Case& c : {Case{"NoSuchExport"}, Case{"malloc"}}) {
    // Clears the last error so that a code left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(peer.Get(), c.name), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << c.name;
  }
  // On Windows a small integer in place of the name pointer asks for an export by ordinal. The
  // call must fail without reading address 1 as text.
  EXPECT_EQ(GetProcAddress(peer.Get(), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);
}

TEST(Module, UnknownModulesAndHandlesFailCleanly) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"corvexa_no_such_module"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(u"/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"corvexa_no_such_module"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The address of a stack variable is non-null but belongs to no loaded module, so it stands for
  // an invalid handle.
  int local = 0;
  EXPECT_FALSE(FreeLibrary(&local));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  WCHAR buffer[16];
  EXPECT_EQ(GetModuleFileNameW(&local, buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The program was not loaded by LoadLibraryW: freeing it changes nothing.
  EXPECT_TRUE(FreeLibrary(GetModuleHandleW(nullptr)));
}

TEST(ModuleResources, StringsComeFromTheFolderOfTheCallingModule) {
  DataFolder data;
  data.Write("win32_peer/strings.txt",
             "# the peer's strings\n"
             "1 Peer one\n"
             "2 Two\\nlines\\tand a tab and a backslash \\\\\n"
             "3 Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\n"
             "x4 not a string line\n"
             "5\n"
             "65535 Last id\n"
             "65536 Beyond the id range\n");
  // Id 1 exists in both folders with different texts, so the text returned shows which module's
  // folder was read.
  data.Write(ProgramName() + "/strings.txt", "1 Program one\n");
  PeerModule peer;
  // The export makes the call from within the peer, so the string has to come from the peer's
  // folder and not the program's.
  auto* peerLoadString = peer.Export<int(UINT, LPWSTR, int)>("PeerLoadString");
  ASSERT_NE(peerLoadString, nullptr);

  struct Case {
    UINT id;
    std::u16string expected;  // empty: no such string
  };
  const Case cases[] = {
      {1, u"Peer one"},
      {2, u"Two\nlines\tand a tab and a backslash \\"},
      {3, u"Grüße €"},
      {4, u""},
      {5, u""},
      {65535, u"Last id"},
      {0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    WCHAR buffer[64];
    const int length = peerLoadString(c.id, buffer, 64);
    // For a missing id the length is 0, which gives an empty string here, and the next check then
    // demands a terminator in the first unit.
    EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(length)), c.expected);
    EXPECT_EQ(buffer[length], 0);
    // The same id through the module's handle, from here.
    EXPECT_EQ(LoadStringW(peer.Get(), c.id, buffer, 64), length);
  }

  WCHAR buffer[64];
  ASSERT_EQ(LoadStringW(nullptr, 1, buffer, 64), 11);
  EXPECT_EQ(std::u16string(buffer), u"Program one");
  ASSERT_EQ(LoadStringW(ThisModule(), 1, buffer, 64), 11);
  EXPECT_EQ(std::u16string(buffer), u"Program one");
}

TEST(ModuleResources, LoadStringTruncatesOrLendsTheStoredText) {
  DataFolder data;
  data.Write(ProgramName() + "/strings.txt", "7 Seven letters\n");
  WCHAR small[6];
  // Six units hold five letters and the terminator, and the return value is the number copied, not
  // the full length of 13.
  EXPECT_EQ(LoadStringW(nullptr, 7, small, 6), 5);
  EXPECT_EQ(std::u16string(small), u"Seven");

  LPCWSTR lent = nullptr;
  // With a size of 0 the buffer argument is taken as the address of a pointer, which receives the
  // location of the stored text. Nothing is copied, and the result is the full length.
  EXPECT_EQ(LoadStringW(nullptr, 7, reinterpret_cast<LPWSTR>(&lent), 0), 13);
  ASSERT_NE(lent, nullptr);
  // The length is passed because Windows does not promise a terminator after text lent this way.
  EXPECT_EQ(std::u16string(lent, 13), u"Seven letters");
}

TEST(ModuleResources, FindsBytesByTypeAndNameAsIntegersOrTexts) {
  DataFolder data;
  // The explicit length of 21 keeps the bytes after the NUL: 18 characters of markup and three
  // more. Without it the string would end at the NUL.
  const std::string dialog("<dialog id=\"101\"/>\0\x01\xFF", 21);
  // The path is module, type, name: RT_DIALOG is type 5, and the file name without its extension
  // gives the id 101.
  data.Write(ProgramName() + "/5/101.xml", dialog);
  data.Write(ProgramName() + "/pages/Main", "main page");
  data.Write(ProgramName() + "/10/7", "");

  struct Case {
    const char* what;
    LPCWSTR name;
    LPCWSTR type;
    std::string expected;
  };
  const Case cases[] = {
      {"integer type and id", MAKEINTRESOURCEW(101), RT_DIALOG, dialog},
      {"id written as #text", u"#101", RT_DIALOG, dialog},
      {"named type and name, any case", u"MAIN", u"Pages", "main page"},
      {"empty resource", MAKEINTRESOURCEW(7), RT_RCDATA, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRSRC found = FindResourceW(nullptr, c.name, c.type);
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(nullptr, found);
    ASSERT_NE(loaded, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    // Even the empty resource must give a non-null pointer, so that a size of 0 can be told from a
    // failure.
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, SizeofResource(nullptr, found)), c.expected);
    // The same resource found again is the same record.
    EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), c.name, c.type), found);
  }

  struct Missing {
    const char* what;
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  };
  // The error tells how far the search got: no folder for the type, or a type folder without that
  // name. The third row shows that a name must match in full.
  const Missing missing[] = {
      {"no such type", MAKEINTRESOURCEW(101), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"no such name", MAKEINTRESOURCEW(102), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"name prefix only", u"Mai", u"pages", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.what);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(nullptr, m.name, m.type), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }
  // A module with no folder at all.
  PeerModule peer;
  SetLastError(0);
  // This test writes nothing under the peer's folder name, so the search fails before type or name
  // matter and reports a third error.
  EXPECT_EQ(FindResourceW(peer.Get(), MAKEINTRESOURCEW(101), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}
