// What the system calls of a shared seek cost on this machine, each alone in a loop: the reads of
// an index header, a page and a record, and the index-update read lock taken and let go, with
// the byte unlocked or the whole descriptor. Another descriptor of the file holds a read lock
// and a shared flock, as an open index file's mark does.
//   bench_lock_calls [calls] [scratch directory]
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_check.h"

namespace fs = std::filesystem;

namespace {

using bench::Check;

bool Lock(int fd, short type, off_t start, off_t length) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

constexpr off_t kUpdateByte = 1000000000;

template <class Call>
void Time(const char* label, int calls, const Call& call) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call(i);
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / calls;
  std::printf("%-48s %5.0f ns\n", label, ns);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tulmevara_bench_lock_calls";
  fs::create_directories(dir);
  const std::string path = (dir / "LOCKS.ntx").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  Check(fd >= 0, "create the file");
  static char page[1024];
  for (int p = 0; p < 4096; ++p) Check(::pwrite(fd, page, sizeof page, p * 1024) == 1024, "write the file");
  const int mark = ::open(path.c_str(), O_RDWR);
  Check(mark >= 0 && Lock(mark, F_RDLCK, off_t{1} << 32, 1) && ::flock(mark, LOCK_SH | LOCK_NB) == 0, "mark the file");
  for (int round = 0; round < 2; ++round) {
    std::printf("round %d\n", round + 1);
    Time("a system call that does nothing (getppid)", calls, [](int) { ::syscall(SYS_getppid); });
    Time("pread of the 12 header bytes", calls, [&](int) { Check(::pread(fd, page, 12, 0) == 12, "read"); });
    Time("pread of a 1,024-byte page", calls,
         [&](int i) { Check(::pread(fd, page, 1024, (1 + i * 7 % 4095) * 1024) == 1024, "read"); });
    Time("pread of a 93-byte record", calls,
         [&](int i) { Check(::pread(fd, page, 93, 1024 + i * 93 % 4000000) == 93, "read"); });
    Time("read lock, then unlock of its byte", calls, [&](int) {
      Check(Lock(fd, F_RDLCK, kUpdateByte, 1) && Lock(fd, F_UNLCK, kUpdateByte, 1), "lock");
    });
    Time("read lock, then unlock of the whole descriptor", calls,
         [&](int) { Check(Lock(fd, F_RDLCK, kUpdateByte, 1) && Lock(fd, F_UNLCK, 0, 0), "lock"); });
  }
  ::close(mark);
  ::close(fd);
  fs::remove_all(dir);
  return 0;
}
