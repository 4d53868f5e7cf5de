/* A disk that fails, for the fault-injection tests: preloaded into a program
 * (LD_PRELOAD), it makes one kind of call on the files under one folder
 * fail, as a full, failing or network disk would.
 *
 *   TARVEL_FAULT_OP     write (write, writev, pwrite: ENOSPC), fsync (fsync,
 *                       fdatasync: EIO), rename (rename, renameat,
 *                       renameat2: EIO), close (close of a descriptor open
 *                       for writing: the descriptor is closed, EIO, as a
 *                       network file system reports a failed write-back)
 *                       or unlink (unlink, unlinkat, rmdir, remove: EIO)
 *   TARVEL_FAULT_AFTER  N: the Nth such call fails
 *   TARVEL_FAULT_MODE   from (the default): call N and every later one
 *                       fail, as a disk that has filled up; only: call N
 *                       alone fails, so that an error ignored is not
 *                       hidden by the next failing call
 *   TARVEL_FAULT_DIR    only calls on paths under this folder count
 *   TARVEL_FAULT_KILL   1: instead of failing its call, the process kills
 *                       itself (SIGKILL) just before it, for the tests of
 *                       a kill at each step of a write
 *   TARVEL_FAULT_NO_EXCHANGE
 *                       1: renameat2 with RENAME_EXCHANGE answers EINVAL, as
 *                       on a file system that cannot swap two entries (with
 *                       or without TARVEL_FAULT_OP)
 *
 * At exit it says on stderr how many calls it counted and failed
 * ("fault-inject: fsync 12 counted, 3 failed"), so that a test knows that
 * the library reached the process and when N has gone past the last call. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

enum { kWrite, kFsync, kRename, kClose, kUnlink, kOps };
static const char* const kNames[kOps] = {"write", "fsync", "rename", "close", "unlink"};

static int op_ = -1;
static long after_ = 0;
static int only_ = 0;
static int noExchange_ = 0;
static int kill_ = 0;
static char dir_[PATH_MAX];
static size_t dirLen_ = 0;
static long counted_ = 0, failed_ = 0;

static void report(void) {
  if (op_ >= 0) fprintf(stderr, "fault-inject: %s %ld counted, %ld failed\n", kNames[op_], counted_, failed_);
}

__attribute__((constructor)) static void setup(void) {
  const char* ex = getenv("TARVEL_FAULT_NO_EXCHANGE");
  noExchange_ = ex && strcmp(ex, "1") == 0;
  const char* op = getenv("TARVEL_FAULT_OP");
  const char* after = getenv("TARVEL_FAULT_AFTER");
  const char* dir = getenv("TARVEL_FAULT_DIR");
  const char* mode = getenv("TARVEL_FAULT_MODE");
  if (!op || !after || !dir) return;
  for (int k = 0; k < kOps; ++k)
    if (strcmp(op, kNames[k]) == 0) op_ = k;
  if (op_ < 0) {
    fprintf(stderr, "fault-inject: unknown TARVEL_FAULT_OP %s\n", op);
    _exit(70);
  }
  only_ = mode && strcmp(mode, "only") == 0;
  const char* k = getenv("TARVEL_FAULT_KILL");
  kill_ = k && strcmp(k, "1") == 0;
  after_ = atol(after);
  if (!realpath(dir, dir_)) snprintf(dir_, sizeof dir_, "%s", dir);
  dirLen_ = strlen(dir_);
  atexit(report);
}

static int under(const char* path) {
  return dirLen_ > 0 && strncmp(path, dir_, dirLen_) == 0 && (path[dirLen_] == '/' || path[dirLen_] == '\0');
}

static int fdUnder(int fd) {
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return under(path);
}

static int pathUnder(int dirfd, const char* path) {
  char full[PATH_MAX];
  if (path[0] == '/') {
    snprintf(full, sizeof full, "%s", path);
  } else {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
      if (!getcwd(base, sizeof base)) return 0;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      const ssize_t n = readlink(link, base, sizeof base - 1);
      if (n <= 0) return 0;
      base[n] = '\0';
    }
    snprintf(full, sizeof full, "%s/%s", base, path);
  }
  /* The folder itself may not exist yet under its final name: compare the
   * text, with the folder resolved once at start. */
  return under(full);
}

/* Whether this call (of kind `op`; `isUnder`: on a path under the folder)
 * fails. `isUnder` is only asked for calls of the kind under test, since
 * reading /proc for every write would slow the program down. */
#define FAILS(op, isUnder) (op_ == (op) && fails(isUnder))
static int fails(int isUnder) {
  if (!isUnder) return 0;
  const long n = __atomic_add_fetch(&counted_, 1, __ATOMIC_SEQ_CST);
  if (n < after_ || (only_ && n != after_)) return 0;
  if (kill_) raise(SIGKILL);
  __atomic_add_fetch(&failed_, 1, __ATOMIC_SEQ_CST);
  return 1;
}

static int writable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

#define NEXT(name)                           \
  static __typeof__(name)* next_##name;      \
  if (!next_##name) next_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n) {
  NEXT(write);
  if (fd > 2 && FAILS(kWrite, fdUnder(fd))) { errno = ENOSPC; return -1; }
  return next_write(fd, buf, n);
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
  NEXT(writev);
  if (fd > 2 && FAILS(kWrite, fdUnder(fd))) { errno = ENOSPC; return -1; }
  return next_writev(fd, iov, count);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  NEXT(pwrite);
  if (FAILS(kWrite, fdUnder(fd))) { errno = ENOSPC; return -1; }
  return next_pwrite(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  NEXT(pwrite64);
  if (FAILS(kWrite, fdUnder(fd))) { errno = ENOSPC; return -1; }
  return next_pwrite64(fd, buf, n, at);
}
int fsync(int fd) {
  NEXT(fsync);
  if (FAILS(kFsync, fdUnder(fd))) { errno = EIO; return -1; }
  return next_fsync(fd);
}
int fdatasync(int fd) {
  NEXT(fdatasync);
  if (FAILS(kFsync, fdUnder(fd))) { errno = EIO; return -1; }
  return next_fdatasync(fd);
}
int close(int fd) {
  NEXT(close);
  if (op_ == kClose && fd > 2 && writable(fd) && fails(fdUnder(fd))) {
    next_close(fd);  // closed all the same, as the system does
    errno = EIO;
    return -1;
  }
  return next_close(fd);
}
int rename(const char* from, const char* to) {
  NEXT(rename);
  if (FAILS(kRename, pathUnder(AT_FDCWD, from) || pathUnder(AT_FDCWD, to))) { errno = EIO; return -1; }
  return next_rename(from, to);
}
int renameat(int fd1, const char* from, int fd2, const char* to) {
  NEXT(renameat);
  if (FAILS(kRename, pathUnder(fd1, from) || pathUnder(fd2, to))) { errno = EIO; return -1; }
  return next_renameat(fd1, from, fd2, to);
}
int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned flags) {
  NEXT(renameat2);
  if (noExchange_ && (flags & RENAME_EXCHANGE)) { errno = EINVAL; return -1; }
  if (FAILS(kRename, pathUnder(fd1, from) || pathUnder(fd2, to))) { errno = EIO; return -1; }
  return next_renameat2(fd1, from, fd2, to, flags);
}
int unlink(const char* path) {
  NEXT(unlink);
  if (FAILS(kUnlink, pathUnder(AT_FDCWD, path))) { errno = EIO; return -1; }
  return next_unlink(path);
}
int unlinkat(int fd, const char* path, int flags) {
  NEXT(unlinkat);
  if (FAILS(kUnlink, pathUnder(fd, path))) { errno = EIO; return -1; }
  return next_unlinkat(fd, path, flags);
}
int rmdir(const char* path) {
  NEXT(rmdir);
  if (FAILS(kUnlink, pathUnder(AT_FDCWD, path))) { errno = EIO; return -1; }
  return next_rmdir(path);
}
/* The C library's remove() reaches unlink and rmdir inside itself, where
 * the calls above never see it. */
int remove(const char* path) {
  NEXT(remove);
  if (FAILS(kUnlink, pathUnder(AT_FDCWD, path))) { errno = EIO; return -1; }
  return next_remove(path);
}
