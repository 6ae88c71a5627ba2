/*
 * Checks that a thread class gives the kernel thread its Qt object name. With no name set it gives
 * the class name, and a name too long for the kernel is cut. RecordingThread reads the kernel's
 * name for the thread inside the begin hook and records the thread ids seen by the begin and end
 * hooks. Each row starts the thread, polls until it has begun, quits its loop, waits for it, and
 * then compares the recorded values.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QMetaObject>

#include <atomic>
#include <fstream>
#include <string>

#include "NamedThread.h"
#include "PollUntil.h"
#include "RowName.h"

namespace {

// Reads the comm file of the calling kernel thread, found by its gettid id, which holds the
// thread's name.
std::string CurrentThreadName() {
  std::ifstream comm("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

class RecordingThread : public QNamedThread {
  Q_OBJECT

 public:
  std::string nameAtBegin;
  long beginThread = 0;
  long endThread = -1;
  // Atomic because the new thread sets it while the test thread polls it.
  std::atomic<bool> began{false};

 protected:
  void onThreadBegin() override {
    // The base hook runs first, and the name is read after it.
    QNamedThread::onThreadBegin();
    nameAtBegin = CurrentThreadName();
    beginThread = syscall(SYS_gettid);
    began = true;
  }
  void onThreadEnd() override { endThread = syscall(SYS_gettid); }
};

struct NameCase {
  const char* name;
  bool setName;
  const char* objectName;
  const char* expected;
};

class NamedThreadTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamedThreadTest, ThreadCarriesTheObjectName) {
  const NameCase& c = GetParam();
  RecordingThread thread;
  if (c.setName) thread.setObjectName(QString::fromUtf8(c.objectName));
  thread.start();
  PollUntil([&thread] { return thread.began.load(); }, std::chrono::seconds(5));
  ASSERT_TRUE(thread.began);
  thread.quit();
  ASSERT_TRUE(thread.wait(5000));
  EXPECT_EQ(thread.nameAtBegin, c.expected);
  EXPECT_EQ(thread.endThread, thread.beginThread) << "the end hook runs on the thread after its loop";
}

// Linux keeps 15 bytes of a thread name: AVeryLongThreadName becomes its first 15 bytes. The last
// row's name is 16 bytes, 8 plain ones followed by four two-byte sequences, so a cut at 15 would
// split one; it keeps 14 bytes instead. A name set to empty falls back to the subclass's class
// name, not QNamedThread.
const NameCase kNameCases[] = {
    {"Default", false, "", "QNamedThread"},
    {"Chosen", true, "CatchThread", "CatchThread"},
    {"ClearedGivesClassName", true, "", "RecordingThread"},
    {"LongNameIsCut", true, "AVeryLongThreadName", "AVeryLongThread"},
    {"CutKeepsWholeCharacters", true, "Captures\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "Captures\xC3\xA9\xC3\xA9\xC3\xA9"},
};

INSTANTIATE_TEST_SUITE_P(Names, NamedThreadTest, ::testing::ValuesIn(kNameCases), RowName());

}  // namespace

#include "NamedThreadTest.moc"
