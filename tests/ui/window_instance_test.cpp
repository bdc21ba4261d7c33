// One copy at a time: a second copy ends at once with code 0 while the
// first runs, and a new copy starts once the first has ended, also when it
// was killed.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace {

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_RUNTIME_DIR", runtime_.path());
    env_.insert("QT_QPA_PLATFORM", "offscreen");
  }
  // Starts `program`; returns once it has either printed its first line or
  // ended.
  void start(QProcess& process, const char* program) {
    process.setProcessEnvironment(env_);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted());
    process.waitForReadyRead(10000);
  }
  // waitForFinished alone says false for a process that already ended.
  static bool ended(QProcess& process) {
    return process.state() == QProcess::NotRunning || process.waitForFinished(10000);
  }
  bool holdsLock(QProcess& probe) {
    return probe.state() == QProcess::Running && probe.readLine().trimmed() == "running";
  }

  QTemporaryDir runtime_;
  QProcessEnvironment env_;
};

TEST_F(InstanceTest, SecondCopyEndsWithCodeZeroWhileTheFirstRuns) {
  QProcess first;
  start(first, WINDOW_PROBE);
  ASSERT_TRUE(holdsLock(first));
  for (int copy = 0; copy < 2; ++copy) {
    QProcess second;
    start(second, WINDOW_PROBE);
    ASSERT_TRUE(ended(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
  }
  // The program itself: no window, no message, code 0.
  QProcess program;
  start(program, LINKCONF_SIM);
  ASSERT_TRUE(ended(program));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
  first.closeWriteChannel();
  ASSERT_TRUE(ended(first));
}

TEST_F(InstanceTest, NewCopyStartsAfterTheFirstEndedOrWasKilled) {
  {
    QProcess first;
    start(first, WINDOW_PROBE);
    ASSERT_TRUE(holdsLock(first));
    first.closeWriteChannel();
    ASSERT_TRUE(ended(first));
  }
  QProcess killed;
  start(killed, WINDOW_PROBE);
  ASSERT_TRUE(holdsLock(killed));
  ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  ASSERT_TRUE(ended(killed));

  QProcess next;
  start(next, WINDOW_PROBE);
  EXPECT_TRUE(holdsLock(next));
  next.closeWriteChannel();
  ASSERT_TRUE(ended(next));
}

TEST_F(InstanceTest, UnsafeFallbackDirectoryIsRefused) {
  // Without a runtime directory the lock lives in /tmp/linkconf-<uid>; a
  // directory there that others may enter is not used.
  env_.remove("XDG_RUNTIME_DIR");
  const QString dir = QString("/tmp/linkconf-%1").arg(::getuid());
  QDir().mkpath(dir);
  // Back to private whatever the outcome, so later copies can use it.
  struct Restore {
    QString dir;
    ~Restore() {
      QFile::setPermissions(
          dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
  } restore{dir};
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner | QFileDevice::ExeOther |
                                 QFileDevice::ReadOther);
  QProcess probe;
  start(probe, WINDOW_PROBE);
  ASSERT_TRUE(ended(probe));
  EXPECT_EQ(probe.exitCode(), 1);
  EXPECT_TRUE(probe.readAllStandardError().contains("not a private directory"));
}

}  // namespace
