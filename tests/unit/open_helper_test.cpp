// The window's side of the raw-capture helper: every way a helper can let
// the window down ends in a defined failure, with no descriptor leaked and
// no process left behind. Stand-in helpers are small shell scripts; the real
// helper is run only with requests it refuses before touching any
// interface.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "helper/open_client.h"

namespace lc::test {
namespace {

namespace fs = std::filesystem;
using open_helper::OpenStatus;

// Tests runOpenHelper using shell-script helpers written into a fresh temporary directory for each
// test. Each way a helper can fail maps to a HelperFailure and a reason text, with no answers, no
// change in the number of entries under /proc/self/fd, and no child process left. Illegal
// interface names are refused as BadRequest before any helper starts. The real helper at
// defaultOpenHelperPath answers unknown names in request order, and it exits with status 2 when
// stdin is /dev/null.
size_t openDescriptors() {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// waitpid with WNOHANG returns 0 while children are still running, or a pid when it reaps one.
// Only -1 with ECHILD means there are no children, so only that case returns false.
bool childrenLeft() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) >= 0 || errno != ECHILD;
}

class OpenHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the name of the directory
    // it created.
    char pattern[] = "/tmp/open-helper-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string script(const std::string& name, const std::string& body,
                     fs::perms mode = fs::perms::owner_all) {
    const fs::path path = dir_ / name;
    // The temporary ofstream is flushed and closed at the end of this statement, before the
    // permissions change and before the script can run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, mode);
    return path.string();
  }

  fs::path dir_;
};

TEST_F(OpenHelperTest, AHelperThatLetsTheWindowDownIsAFailureInWords) {
  // The scripts write their replies to descriptor 0, so the window's channel reaches the helper as
  // its stdin. "garbage" keeps reading afterwards so it stays alive, and "silent" sleeps far past
  // the limit, so only the time-out can end it.
  struct Case {
    const char* what;
    std::string path;
    HelperFailure failure;
    const char* why;
  } cases[] = {
      {"missing", (dir_ / "none").string(), HelperFailure::Missing, "not installed"},
      {"not executable", script("plain", "exit 0", fs::perms::owner_read),
       HelperFailure::NotPermitted, "may not run it"},
      {"exits at once", script("quits", "exit 3"), HelperFailure::Ended, "exited with status 3"},
      {"killed", script("killed", "kill -9 $$"), HelperFailure::Ended, "killed by signal 9"},
      {"not a reply", script("garbage", "printf 'hello' >&0; cat >/dev/null"),
       HelperFailure::Garbage, "made no sense"},
      {"opened without a socket", script("nofd", "printf 'LCO1\\000\\000\\000\\000\\000' >&0"),
       HelperFailure::Garbage, "made no sense"},
      {"unknown status", script("status", "printf 'LCO1\\011\\000\\000\\000\\000' >&0"),
       HelperFailure::Garbage, "made no sense"},
      {"silent", script("silent", "exec sleep 30"), HelperFailure::TimedOut, "in time"},
  };
  // The descriptors are counted once before the loop, so a descriptor leaked by any case shows up
  // as a difference at that case.
  const size_t descriptors = openDescriptors();
  for (const Case& c : cases) {
    // The third argument is the time limit that the silent case runs into.
    const HelperRun run = runOpenHelper(c.path, {"a0", "b0"}, 300);
    EXPECT_EQ(run.failure, c.failure) << c.what << ": " << run.why;
    EXPECT_NE(run.why.find(c.why), std::string::npos) << c.what << ": " << run.why;
    EXPECT_TRUE(run.answers.empty()) << c.what;
    EXPECT_EQ(openDescriptors(), descriptors) << c.what;
    EXPECT_FALSE(childrenLeft()) << c.what << " left a process behind";
  }
}

TEST_F(OpenHelperTest, NamesTheHelperWouldRefuseAreNotSent) {
  const std::string marker = (dir_ / "ran").string();
  const std::string helper = script("helper", "touch " + marker);
  // Each list holds a refused request: an empty name, a path component, a slash, a 16-character
  // name, "..", a space, or a list of 17 names.
  for (const std::vector<std::string>& names :
       std::vector<std::vector<std::string>>{{""},
                                             {"a0", "../x"},
                                             {"eth0/1"},
                                             {"0123456789abcdef"},
                                             {".."},
                                             {"a b"},
                                             std::vector<std::string>(17, "a0")}) {
    EXPECT_EQ(runOpenHelper(helper, names).failure, HelperFailure::BadRequest) << names.front();
  }
  // The marker file is absent, which shows the helper never started for any of these lists.
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(OpenHelperTest, TheRealHelperAnswersEveryNameInOrder) {
  const HelperRun run = runOpenHelper(defaultOpenHelperPath(), {"nosuch0", "nosuch1"});
  ASSERT_EQ(run.failure, HelperFailure::None) << run.why;
  ASSERT_EQ(run.answers.size(), 2u);
  for (const char* name : {"nosuch0", "nosuch1"}) {
    // name[6] is the digit after "nosuch", so each answer is checked at the index matching its
    // request order.
    const HelperAnswer& a = run.answers[name[6] == '0' ? 0 : 1];
    EXPECT_EQ(a.reply.status, OpenStatus::NoSuchInterface);
    EXPECT_EQ(a.reply.text, std::string("no network interface is called ") + name);
    // A socket of -1 means the answer holds no open descriptor.
    EXPECT_EQ(a.socket.get(), -1);
  }
}

TEST(OpenHelperProgram, RefusesToRunWithoutTheWindowsSocket) {
  const std::string command = defaultOpenHelperPath() + " </dev/null 2>/dev/null";
  // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

}  // namespace
}  // namespace lc::test
