/*
 * Runs a command under the preloaded fault library and drives it through many runs. runUnder
 * builds the child's environment from the test's own (older fault settings removed), forks and
 * execs the command, and reads its whole stderr. It pulls the library's "counted, failed" line out
 * of stderr and keeps the other lines as the message. positions chooses which call numbers to fail
 * from a clean run's count. sweep and killSweep each make a clean run per kind of call, then one
 * run per position, judging every run with gtest and passing it to the caller's check before reset
 * restores the folders.
 */
#include "sweep.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#ifndef TARVEL_FAULT_LIBRARY
#error "TARVEL_FAULT_LIBRARY must name the fault-injection library"
#endif

// Read to copy the test's own environment into the child's.
extern char** environ;

namespace tarvel::fault {

// E.g. fault {"write", 3, only}, 5 counted, 1 failed, exit 2, message "x" gives "write call 3 (5
// counted, 1 failed): exit 2, «x»"; without `only` it reads "write calls from 3".
std::string Outcome::describe() const {
  std::ostringstream s;
  s << (fault.op.empty() ? "no fault"
                         : (fault.kill ? "killed before " + fault.op + " call "
                                       : fault.op + (fault.only ? " call " : " calls from ")) +
                               std::to_string(fault.after))
    << " (" << counted << " counted, " << failed << " failed): ";
  if (signal) s << "killed by signal " << signal;
  else s << "exit " << status;
  if (!message.empty()) s << ", «" << message << "»";
  return s.str();
}

Outcome runUnder(const Command& command, const std::filesystem::path& dir, const Fault& fault, bool noExchange) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // Fault settings and preloads from the test's own environment are dropped, so only the ones
    // below reach the child.
    if (v.rfind("TARVEL_FAULT_", 0) == 0 || v.rfind("LD_PRELOAD=", 0) == 0) continue;
    env.push_back(v);
  }
  for (const auto& [k, v] : command.env) env.push_back(k + "=" + v);
  env.push_back(std::string("LD_PRELOAD=") + TARVEL_FAULT_LIBRARY);
  // With an empty op the library is still preloaded but gets no op, position, mode or folder.
  if (!fault.op.empty()) {
    env.push_back("TARVEL_FAULT_OP=" + fault.op);
    env.push_back("TARVEL_FAULT_AFTER=" + std::to_string(fault.after));
    env.push_back(std::string("TARVEL_FAULT_MODE=") + (fault.only ? "only" : "from"));
    env.push_back("TARVEL_FAULT_DIR=" + dir.string());
  }
  if (fault.kill) env.push_back("TARVEL_FAULT_KILL=1");
  if (noExchange) env.push_back("TARVEL_FAULT_NO_EXCHANGE=1");
  std::vector<char*> envp, argv;
  // The pointers aim into `env` and `args`, which are not resized afterwards, so they stay valid
  // until execve.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = command.argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps both ends out of the exec'd program; the dup2 onto fd 2 below gives a copy
  // without that flag, so only stderr survives.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(pipeFds[1], 2);
    const int null = ::open("/dev/null", O_WRONLY);
    // If /dev/null cannot be opened, stdout stays the test's own.
    if (null >= 0) ::dup2(null, 1);
    // Exit 71 means the chdir failed, 72 that execve failed.
    if (!command.cwd.empty() && ::chdir(command.cwd.c_str()) != 0) ::_exit(71);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(72);
  }
  ::close(pipeFds[1]);
  std::string err;
  char buf[4096];
  // All of stderr is read before waiting, so a child that fills the pipe is not left blocked while
  // the parent waits for it.
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    err.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  Outcome r;
  r.fault = fault;
  // Only one of the two is set: status stays -1 after a signal, and signal stays 0 after an exit.
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
  std::istringstream lines(err);
  for (std::string l; std::getline(lines, l);) {
    char name[16];
    // The counts are read straight into the outcome; a matched line is kept out of the message.
    if (std::sscanf(l.c_str(), "fault-inject: %15s %ld counted, %ld failed", name, &r.counted, &r.failed) == 3) {
      r.libraryReported = true;
      continue;
    }
    // Other lines are joined with "\n", with no newline before the first.
    if (!r.message.empty()) r.message += "\n";
    r.message += l;
  }
  return r;
}

std::filesystem::path scratchFolder(const std::string& name) {
  std::error_code ec;
  // /dev/shm is used only if it is a writable folder, else the system's temporary folder.
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
    base = std::filesystem::temp_directory_path();
  // The pid in the name keeps concurrent test processes apart; any leftover of an earlier run is
  // removed, and create_directories throws if it cannot make the folder.
  const std::filesystem::path p = base / (name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(p, ec);
  std::filesystem::create_directories(p);
  return p;
}

std::vector<long> positions(long counted) {
  std::vector<long> out;
  const char* all = std::getenv("TARVEL_FAULT_SWEEP");
  if (all && std::strcmp(all, "all") == 0) {
    for (long n = 1; n <= counted + 1; ++n) out.push_back(n);
    return out;
  }
  long most = 8;
  // A value that atol reads as below 2 (including non-numbers, read as 0) becomes 2.
  if (const char* p = std::getenv("TARVEL_FAULT_POSITIONS")) most = std::max(2L, std::atol(p));
  // Small counts try every position; a clean count of 0 gives just {1}, a position that never
  // fires.
  if (counted + 1 <= most) {
    for (long n = 1; n <= counted + 1; ++n) out.push_back(n);
    return out;
  }
  // The first and the last calls, and an even spread between them: the
  // beginning and the end of a write are where most mistakes hide.
  for (long k = 0; k < most; ++k) {
    // E.g. counted 20, most 8: k = 0…7 gives 1, 3, 6, 9, 12, 15, 18, 21; the last k always yields
    // counted + 1.
    const long n = 1 + (counted * k) / (most - 1);
    if (out.empty() || out.back() != n) out.push_back(n);
  }
  if (out.back() != counted) out.push_back(counted);
  out.push_back(counted + 1);
  return out;
}

Totals sweep(const Command& command, const std::filesystem::path& dir, const std::function<void(const Outcome&)>& check,
             const std::function<void()>& reset, const SweepOptions& options) {
  Totals t;
  for (const std::string& op : options.ops) {
    for (const bool only : {false, true}) {
      // The clean run names the op so the library counts its calls, but at position 2^40, past any
      // real count, so none fails.
      const Outcome clean = runUnder(command, dir, {op, 1L << 40, only}, options.noExchange);
      ++t.runs;
      EXPECT_TRUE(clean.libraryReported) << "the fault library did not reach " << command.argv[0] << ": "
                                         << clean.describe();
      EXPECT_EQ(clean.status, 0) << clean.describe();
      const bool mayBeAbsent = std::find(options.mayBeAbsent.begin(), options.mayBeAbsent.end(), op) !=
                               options.mayBeAbsent.end();
      if (!mayBeAbsent) {
        EXPECT_GT(clean.counted, 0) << "no " << op << " call was counted: the sweep could not fail any";
      }
      check(clean);
      reset();
      // A fatal failure raised in check or reset ends the sweep at once with the totals so far.
      if (::testing::Test::HasFatalFailure()) return t;
      for (const long n : positions(clean.counted)) {
        const Outcome r = runUnder(command, dir, {op, n, only}, options.noExchange);
        ++t.runs;
        SCOPED_TRACE(r.describe());
        EXPECT_EQ(r.signal, 0) << "the program died";
        // A run whose position was never reached must finish as if clean.
        if (r.failed == 0) {
          EXPECT_EQ(r.status, 0);
        } else {
          ++t.fired;
          EXPECT_TRUE(r.status == 0 || r.status == 2) << "a failed " << op << " gave exit status " << r.status;
          if (r.status == 2) {
            EXPECT_FALSE(r.message.empty()) << "a failure reported without a message";
          }
        }
        // These totals are tallied whether or not a fault fired.
        if (r.status == 2) ++t.reported;
        if (r.status == 0) ++t.completed;
        check(r);
        reset();
        if (::testing::Test::HasFatalFailure()) return t;
      }
    }
  }
  std::cout << "sweep of " << command.argv[0] << ": " << t.runs << " runs, " << t.fired << " with a fault fired, "
            << t.reported << " reported as failed (exit 2), " << t.completed << " complete (exit 0)\n";
  return t;
}

long killSweep(const Command& command, const std::filesystem::path& dir, const std::vector<std::string>& ops,
               const std::function<void(const Outcome&)>& check, const std::function<void()>& reset,
               bool noExchange) {
  long kills = 0;
  for (const std::string& op : ops) {
    // Fault{op} keeps the default far position: a counting run with nothing failed or killed.
    const Outcome clean = runUnder(command, dir, {op}, noExchange);
    EXPECT_TRUE(clean.libraryReported) << clean.describe();
    EXPECT_EQ(clean.status, 0) << clean.describe();
    reset();
    for (const long n : positions(clean.counted)) {
      // The position past the last call is skipped: no call exists there to be killed before.
      if (n > clean.counted) continue;
      // Mode `only` with kill set: the process is killed just before call n.
      Fault f{op, n, true, true};
      const Outcome r = runUnder(command, dir, f, noExchange);
      SCOPED_TRACE(r.describe());
      EXPECT_EQ(r.signal, SIGKILL) << "the kill did not come";
      ++kills;
      check(r);
      reset();
      if (::testing::Test::HasFatalFailure()) return kills;
    }
  }
  std::cout << "kill sweep of " << command.argv[0] << ": " << kills << " kills\n";
  return kills;
}

}  // namespace tarvel::fault
