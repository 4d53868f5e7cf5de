/* Makes three calls of each kind the fault library can fail, on files of
 * the folder IN, after the same calls on files of the folder OUT, and says
 * on stderr how each ended ("write 1 ok", "fsync 2 failed"; the calls in
 * OUT as "out-write 1 ok"), then whether two entries of OUT could be swapped
 * in one step ("exchange ok"). No other call of those kinds is made in IN. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

static void say(const char* where, const char* what, int k, int rc) {
  fprintf(stderr, "%s%s %d %s\n", where, what, k, rc < 0 ? "failed" : "ok");
}

static void calls(const char* folder, const char* where) {
  char a[4096], b[4096], d[4096];
  snprintf(a, sizeof a, "%s/a", folder);
  snprintf(b, sizeof b, "%s/b", folder);
  snprintf(d, sizeof d, "%s/d", folder);
  /* A descriptor open only for reading is never counted. */
  close(open(b, O_RDONLY | O_CREAT, 0666));
  for (int k = 1; k <= 3; ++k) say(where, "close", k, close(open(b, O_WRONLY)));
  /* Left open: its close would count. */
  const int fd = open(a, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  for (int k = 1; k <= 3; ++k) say(where, "write", k, (int)write(fd, "x", 1));
  for (int k = 1; k <= 3; ++k) say(where, "fsync", k, fsync(fd));
  for (int k = 1; k <= 3; ++k) say(where, "rename", k, rename(k % 2 ? a : b, k % 2 ? b : a));
  mkdir(d, 0777);
  close(open(a, O_RDONLY | O_CREAT, 0666));
  close(open(b, O_RDONLY | O_CREAT, 0666));
  say(where, "unlink", 1, unlink(b));
  say(where, "unlink", 2, rmdir(d));
  say(where, "unlink", 3, remove(a));
}

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  calls(argv[2], "out-");
  calls(argv[1], "");
  char a[4096], b[4096];
  snprintf(a, sizeof a, "%s/x", argv[2]);
  snprintf(b, sizeof b, "%s/y", argv[2]);
  mkdir(a, 0777);
  mkdir(b, 0777);
  fprintf(stderr, "exchange %s\n", renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0 ? "ok" : "failed");
  return 0;
}
