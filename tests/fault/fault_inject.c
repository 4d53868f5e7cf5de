/* A disk that starts failing, for the fault-injection tests: preloaded into
 * a program (LD_PRELOAD), it makes one kind of call on the files under one
 * folder fail from its Nth call on, as a full or failing disk would.
 *
 *   TARVEL_FAULT_OP     write (write, pwrite: ENOSPC), fsync (fsync,
 *                       fdatasync: EIO) or rename (rename, renameat,
 *                       renameat2: EIO)
 *   TARVEL_FAULT_AFTER  N: calls 1 .. N-1 succeed, call N and every later
 *                       one fail
 *   TARVEL_FAULT_DIR    only calls on paths under this folder count
 *
 * At exit it says on stderr how many calls it counted and failed
 * ("fault-inject: fsync 12 counted, 3 failed"), so that a test knows when N
 * has gone past the last call. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int op_ = -1; /* 0 write, 1 fsync, 2 rename */
static long after_ = 0;
static char dir_[PATH_MAX];
static size_t dirLen_ = 0;
static long counted_ = 0, failed_ = 0;

static void report(void) {
  static const char* names[] = {"write", "fsync", "rename"};
  if (op_ >= 0) fprintf(stderr, "fault-inject: %s %ld counted, %ld failed\n", names[op_], counted_, failed_);
}

__attribute__((constructor)) static void setup(void) {
  const char* op = getenv("TARVEL_FAULT_OP");
  const char* after = getenv("TARVEL_FAULT_AFTER");
  const char* dir = getenv("TARVEL_FAULT_DIR");
  if (!op || !after || !dir) return;
  if (strcmp(op, "write") == 0) op_ = 0;
  else if (strcmp(op, "fsync") == 0) op_ = 1;
  else if (strcmp(op, "rename") == 0) op_ = 2;
  else return;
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

/* Whether this call (of kind `op`, on a path under the folder) fails. */
static int fails(int op, int isUnder) {
  if (op != op_ || !isUnder) return 0;
  const long n = __atomic_add_fetch(&counted_, 1, __ATOMIC_SEQ_CST);
  if (n < after_) return 0;
  __atomic_add_fetch(&failed_, 1, __ATOMIC_SEQ_CST);
  return 1;
}

#define NEXT(name) static __typeof__(name)* next_##name; if (!next_##name) next_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n) {
  NEXT(write);
  if (op_ == 0 && fd > 2 && fails(0, fdUnder(fd))) { errno = ENOSPC; return -1; }
  return next_write(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  NEXT(pwrite);
  if (fails(0, op_ == 0 && fdUnder(fd))) { errno = ENOSPC; return -1; }
  return next_pwrite(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  NEXT(pwrite64);
  if (fails(0, op_ == 0 && fdUnder(fd))) { errno = ENOSPC; return -1; }
  return next_pwrite64(fd, buf, n, at);
}
int fsync(int fd) {
  NEXT(fsync);
  if (fails(1, op_ == 1 && fdUnder(fd))) { errno = EIO; return -1; }
  return next_fsync(fd);
}
int fdatasync(int fd) {
  NEXT(fdatasync);
  if (fails(1, op_ == 1 && fdUnder(fd))) { errno = EIO; return -1; }
  return next_fdatasync(fd);
}
int rename(const char* from, const char* to) {
  NEXT(rename);
  if (fails(2, op_ == 2 && (pathUnder(AT_FDCWD, from) || pathUnder(AT_FDCWD, to)))) { errno = EIO; return -1; }
  return next_rename(from, to);
}
int renameat(int fd1, const char* from, int fd2, const char* to) {
  NEXT(renameat);
  if (fails(2, op_ == 2 && (pathUnder(fd1, from) || pathUnder(fd2, to)))) { errno = EIO; return -1; }
  return next_renameat(fd1, from, fd2, to);
}
int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned flags) {
  NEXT(renameat2);
  if (fails(2, op_ == 2 && (pathUnder(fd1, from) || pathUnder(fd2, to)))) { errno = EIO; return -1; }
  return next_renameat2(fd1, from, fd2, to, flags);
}
