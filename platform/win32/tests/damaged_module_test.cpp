// A damaged module file: refused by the loader call with a reason, not mapped, so the process
// lives on (the system loader would map the missing bytes and die touching them).
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/module.h"
#include "platform/win32/module_file.h"
#include "platform/win32/utf.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DamagedModule, LoadLibraryRefusesATruncatedFile) {
  // The size check below has to pass before the buffer is read as an ELF header. The header
  // reference points into this string, so the string must stay alive and unchanged while the cuts
  // are worked out.
  const std::string whole = ReadFile(WIN32_PEER_MODULE);
  ASSERT_GT(whole.size(), 4096u);
  const auto& header = *reinterpret_cast<const Elf64_Ehdr*>(whole.data());
  char pattern[] = "/tmp/corvexa-module-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  struct Cut {
    const char* what;
    size_t size;
  };
  // The last cut keeps the 64-byte ELF header and 8 bytes more, 72 in all, so the header can be
  // read in full but the tables it points to cannot.
  const Cut cuts[] = {
      {"cut in half", whole.size() / 2},
      {"cut before its section headers", static_cast<size_t>(header.e_shoff)},
      {"cut in its program headers", sizeof(Elf64_Ehdr) + 8},
  };
  for (const Cut& cut : cuts) {
    const std::string path = folder + "/libdamaged.so";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(cut.size));
    std::string why;
    EXPECT_FALSE(ModuleFileIsWhole(path, &why)) << cut.what;
    // Cleared so that the code read below comes from this load, not from the previous cut.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(Utf8ToUtf16(path).c_str()), nullptr) << cut.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << cut.what;
  }
  // The intact module must pass the same check, or the refusals above would prove nothing.
  std::string why;
  EXPECT_TRUE(ModuleFileIsWhole(WIN32_PEER_MODULE, &why)) << why;
  std::filesystem::remove_all(folder);
}

}  // namespace
