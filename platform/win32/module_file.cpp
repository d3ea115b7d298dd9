/*
 * Decides whether a shared library can be loaded, reading it with pread and mapping nothing.
 * ModuleFileIsWhole goes from the file's size to the ELF header, then the program headers, then
 * the section headers. Each table's bounds are checked with Within before ReadAt fetches it, so
 * the order of the steps matters. The first failed check ends the work through Fail, and Fd closes
 * the file on every return.
 */
#include "platform/win32/module_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Owns the descriptor, even a negative one from a failed open, which is not closed. Copying is
// disabled because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// offset + count * size within `fileSize`, without overflow.
bool Within(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize) {
  if (offset > fileSize) return false;
  // Dividing avoids a product that could wrap. With fileSize 1000, offset 900 and size 56, 100 /
  // 56 gives 1, so a count of 2 is refused.
  if (size != 0 && count > (fileSize - offset) / size) return false;
  return true;
}

bool ReadAt(int fd, void* out, size_t size, uint64_t offset) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = pread(fd, bytes, size, static_cast<off_t>(offset));
    // Zero means the file ended early, so a partial read counts as failure.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool Fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

bool ModuleFileIsWhole(const std::string& path, std::string* why) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(why, std::strerror(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Fail(why, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(why, "not a regular file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  Elf64_Ehdr header {};
  if (size < sizeof header || !ReadAt(fd.get(), &header, sizeof header, 0))
    return Fail(why, "shorter than an ELF header");
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return Fail(why, "not an ELF file");
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_machine != EM_X86_64)
    return Fail(why, "an ELF file for another machine");
  if (header.e_type != ET_DYN) return Fail(why, "not a shared library");

  // The entry size must match exactly, since the table is read straight into an array of
  // Elf64_Phdr.
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(Elf64_Phdr) ||
      !Within(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), size))
    return Fail(why, "its program headers lie outside the file (truncated?)");
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!ReadAt(fd.get(), segments.data(), segments.size() * sizeof(Elf64_Phdr), header.e_phoff))
    return Fail(why, "cannot read its program headers");
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC && segment.p_type != PT_INTERP) continue;
    // Uses p_filesz, not p_memsz: zero-filled memory beyond the file's bytes is legitimate.
    if (!Within(segment.p_offset, 1, segment.p_filesz, size))
      return Fail(why, "a segment runs past the end of the file (truncated?)");
  }

  // A library without section headers is accepted.
  if (header.e_shnum != 0) {
    if (header.e_shentsize != sizeof(Elf64_Shdr) || !Within(header.e_shoff, header.e_shnum, sizeof(Elf64_Shdr), size))
      return Fail(why, "its section headers lie outside the file (truncated?)");
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(fd.get(), sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff))
      return Fail(why, "cannot read its section headers");
    for (const Elf64_Shdr& section : sections) {
      // SHT_NOBITS sections such as .bss have a size but occupy no file bytes.
      if (section.sh_type == SHT_NOBITS || section.sh_type == SHT_NULL) continue;
      if (!Within(section.sh_offset, 1, section.sh_size, size))
        return Fail(why, "a section runs past the end of the file (truncated?)");
    }
  }
  return true;
}
