// Damaged module files: refused with a reason before the loader maps them, by regsvr and by the
// class registry, instead of ending the process inside the loader.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/tests/module/test_interfaces.h"
#include "platform/win32/module_file.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

// Differs from the real module's class, so the registration made below never touches that of
// CLSID_ComTestObject.
DEFINE_GUID(CLSID_Damaged, 0x5C0B7AF1, 0x3D2E, 0x4F61, 0x9A, 0x7B, 0x11, 0x22, 0x33, 0x44, 0x55, 0x77);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Exit status of `program args…`, or -1 when it was killed by a signal.
int RunQuietly(std::vector<std::string> args) {
  // A separate process, so that a crash in the loader kills only the child and comes back as -1
  // instead of ending the test run.
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until execv. The array
    // needs the closing null.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the buffered output that
    // the child inherited from the test program.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// make takes the bytes by value, so each damage starts from a fresh copy of the whole module.
struct Damage {
  const char* name;
  std::string (*make)(std::string whole);
};

// A view into the bytes, so writing through it edits the file image. Nothing checks the range: the
// caller must ensure that a full Header fits at offset.
template <typename Header>
Header& At(std::string& bytes, size_t offset) {
  return *reinterpret_cast<Header*>(bytes.data() + offset);
}

// The module damaged in the ways a copy or a download breaks it, and in its headers.
const Damage kDamages[] = {
    {"cut to its ELF header", [](std::string b) { return b.substr(0, sizeof(Elf64_Ehdr)); }},
    {"cut in its program headers", [](std::string b) { return b.substr(0, sizeof(Elf64_Ehdr) + 20); }},
    {"cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }},
    {"cut before its section headers",
     [](std::string b) { return b.substr(0, At<Elf64_Ehdr>(b, 0).e_shoff); }},
    {"a loaded segment claims more than the file",
     [](std::string b) {
       const Elf64_Ehdr header = At<Elf64_Ehdr>(b, 0);
       for (int i = 0; i < header.e_phnum; ++i) {
         auto& segment = At<Elf64_Phdr>(b, header.e_phoff + i * sizeof(Elf64_Phdr));
         if (segment.p_type == PT_LOAD) {
           // Both sizes change together because ELF does not allow p_filesz above p_memsz. For a
           // 20000-byte module the segment claims 40000 bytes, and only the file's length
           // contradicts it.
           segment.p_filesz = segment.p_memsz = b.size() * 2;
           break;
         }
       }
       return b;
     }},
    {"a section claims more than the file",
     [](std::string b) {
       const Elf64_Ehdr header = At<Elf64_Ehdr>(b, 0);
       for (int i = 0; i < header.e_shnum; ++i) {
         auto& section = At<Elf64_Shdr>(b, header.e_shoff + i * sizeof(Elf64_Shdr));
         if (section.sh_type == SHT_PROGBITS) {
           // This is 2^64 - 17, so adding an offset can wrap: 4096 plus this size gives 4079,
           // which looks as if it lies inside the file. A plain comparison of the sum would miss
           // it.
           section.sh_size = ~0ull - 16;
           break;
         }
       }
       return b;
     }},
    {"not ELF at all", [](std::string) { return std::string("#!/bin/sh\necho not a module\n"); }},
};

class DamagedModules : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/com-damaged-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why pattern is a writable array and is
    // copied to home_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    if (const char* old = std::getenv("CORVEXA_HOME")) previousHome_ = old;
    setenv("CORVEXA_HOME", home_.c_str(), 1);
    // Done after the variable changes, so that stores opened under the former home are not used
    // for this test's keys.
    RegistryCloseStores();
    whole_ = ReadFile(COM_TEST_MODULE);
    // ReadFile returns an empty string for a file it cannot open, and the damages read headers
    // from these bytes without checking their length.
    ASSERT_GT(whole_.size(), 4096u);
  }
  void TearDown() override {
    RegistryCloseStores();
    std::filesystem::remove_all(home_);
    if (previousHome_.empty()) unsetenv("CORVEXA_HOME");
    else setenv("CORVEXA_HOME", previousHome_.c_str(), 1);
  }
  std::string home_;
  std::string previousHome_;
  std::string whole_;
};

// The control case: if the check refused every file, the refusals below would prove nothing.
TEST_F(DamagedModules, TheWholeModulePassesTheCheck) {
  std::string why;
  EXPECT_TRUE(ModuleFileIsWhole(COM_TEST_MODULE, &why)) << why;
}

TEST_F(DamagedModules, RegsvrRefusesThemWithAReason) {
  for (const Damage& d : kDamages) {
    const std::string path = home_ + "/damaged.so";
    WriteFile(path, d.make(whole_));
    std::string why;
    EXPECT_FALSE(ModuleFileIsWhole(path, &why)) << d.name;
    EXPECT_FALSE(why.empty()) << d.name;
    // Status 3 is distinct from the 127 of a failed execv and the -1 of a child killed by a
    // signal, so neither can pass for a refusal.
    EXPECT_EQ(RunQuietly({COM_TEST_REGSVR, path}), 3) << d.name;
  }
}

// The class is registered once, and its server file is then rewritten for each damage, so every
// creation attempt meets different bytes at the same path.
TEST_F(DamagedModules, TheClassRegistryRefusesThemWithoutLoading) {
  const std::u16string key = u"CLSID\\" + GuidToString(CLSID_Damaged);
  const std::string path = home_ + "/registered.so";
  const std::u16string widePath = Utf8ToUtf16(path);
  HKEY server = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (key + u"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &server, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(widePath.c_str()),
                 static_cast<DWORD>((widePath.size() + 1) * 2));
  RegCloseKey(server);
  for (const Damage& d : kDamages) {
    WriteFile(path, d.make(whole_));
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_Damaged, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)), CO_E_ERRORINDLL)
        << d.name;
    // An error alone could also come after loading; the zero count shows that no module is left
    // loaded.
    EXPECT_EQ(CoLoadedModuleCount(), 0u) << d.name;
  }
  RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
}

}  // namespace
