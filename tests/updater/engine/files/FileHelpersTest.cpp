// Folder and file helpers, CWinFile and the zlib helper.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <platform/Kernel.h>

#include "FileHelpers.h"
#include "PathHelpers.h"
#include "ScopedTempDir.h"
#include "WinFile.h"
#include "ZlibCompress.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as given, with no newline translation.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A failed stat leaves the zeroed struct, so a missing file reads as time 0.
time_t MTime(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mtime;
}

// Tests run as root, where permissions stop nothing: a bind mount on a file
// is what makes it undeletable (EBUSY) until it is unmounted.
class BindMount {
 public:
  // Only a mount that succeeded is remembered, so the destructor never unmounts something it did
  // not mount.
  BindMount(const fs::path& source, const fs::path& target) : m_target(target) {
    m_mounted = mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    // MNT_DETACH unmounts lazily, so the unmount succeeds even while the mounted file is still in
    // use.
    if (m_mounted) umount2(m_target.c_str(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }

 private:
  fs::path m_target;
  bool m_mounted = false;
};

class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means the temporary folder could not be made, and every path built by At()
    // would be wrong.
    ASSERT_FALSE(m_folder.path().empty());
    // Short pauses keep the retrying helpers from slowing the suite; TearDown puts both back to
    // zero, the setting that the FileHelpersRealPauses test runs with.
    SetRetryPausesForTests(5, 5);
  }
  void TearDown() override { SetRetryPausesForTests(0, 0); }
  fs::path At(const std::string& name) const { return m_folder.path() / name; }

  ScopedTempDir m_folder{"upd"};
};

TEST_F(FileHelpers, CreateDirTreeMakesEveryLevel) {
  // The trailing separator may be a slash or a backslash, as the next call shows, and every
  // missing level is created.
  EXPECT_TRUE(CreateDirTree((At("a") / "b" / "c").wstring() + L"/"));
  EXPECT_TRUE(fs::is_directory(At("a/b/c")));
  EXPECT_TRUE(CreateDirTree(At("a").wstring() + L"\\d\\e\\"));
  EXPECT_TRUE(fs::is_directory(At("a/d/e")));
  EXPECT_TRUE(CreateDirTree(At("a/b").wstring())) << "an existing folder";
  Write(At("file"), "x");
  // A level that already exists as a regular file cannot become a folder, so the call fails.
  EXPECT_FALSE(CreateDirTree(At("file/sub").wstring()));
}

TEST_F(FileHelpers, DeleteFileExOfMissingAndReadOnlyFiles) {
  // For a missing file the result follows the second argument: true when it is false, false when
  // it is true.
  EXPECT_TRUE(DeleteFileEx(At("missing").wstring(), false));
  EXPECT_FALSE(DeleteFileEx(At("missing").wstring(), true));
  Write(At("ro"), "x");
  // chmod 0444 shows up as FILE_ATTRIBUTE_READONLY, and DeleteFileEx still removes the file.
  chmod(At("ro").c_str(), 0444);
  EXPECT_NE(GetFileAttributesW(At("ro").wstring().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(DeleteFileEx(At("ro").wstring(), true));
  EXPECT_FALSE(fs::exists(At("ro")));
}

TEST_F(FileHelpers, ClearupFolderRemovesLinksNotTheirTargets) {
  ScopedTempDir outside{"upd"};
  Write(outside.path() / "precious", "keep me");
  fs::create_directories(At("stage/sub/deeper"));
  Write(At("stage/a"), "1");
  Write(At("stage/sub/deeper/b"), "2");
  fs::create_directory_symlink(outside.path(), At("stage/link-to-folder"));
  fs::create_symlink(outside.path() / "precious", At("stage/sub/link-to-file"));
  // A dangling link, whose target never exists, must be removed as well.
  fs::create_symlink(At("nowhere"), At("stage/dangling"));

  // Each link, the folder link included, is removed itself; nothing inside the outside folder is
  // touched.
  EXPECT_TRUE(ClearupFolder(At("stage").wstring() + L"/"));
  EXPECT_TRUE(fs::is_empty(At("stage"))) << "the folder itself stays, empty";
  EXPECT_EQ(Read(outside.path() / "precious"), "keep me");
  EXPECT_TRUE(ClearupFolder(At("missing").wstring() + L"/")) << "a missing folder counts as empty";
  // DeleteFolder, unlike ClearupFolder, removes the folder itself too.
  EXPECT_TRUE(DeleteFolder(At("stage").wstring() + L"/"));
  EXPECT_FALSE(fs::exists(At("stage")));
}

TEST_F(FileHelpers, ClearupFolderGoesOnPastAFileThatStays) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  fs::create_directories(At("stage/sub"));
  Write(At("stage/a"), "1");
  Write(At("stage/locked"), "2");
  Write(At("stage/sub/c"), "3");
  Write(At("stage/z"), "4");
  Write(At("source"), "mounted");
  // The bind mount makes stage/locked undeletable; "z" sorts after it and "sub" holds a file, so
  // their removal shows that clearing goes on past the failure.
  BindMount mount(At("source"), At("stage/locked"));
  ASSERT_TRUE(mount.mounted());

  // A single file left behind makes the result false.
  EXPECT_FALSE(ClearupFolder(At("stage").wstring() + L"/"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(At("stage"))) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"locked"});
}

// With the real pauses: ten attempts, then the reason of the last one.
TEST(FileHelpersRealPauses, DeleteFileExGivesUpOnAFileThatStays) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  ScopedTempDir folder{"upd"};
  Write(folder.path() / "source", "s");
  Write(folder.path() / "target", "t");
  BindMount mount(folder.path() / "source", folder.path() / "target");
  ASSERT_TRUE(mount.mounted());
  EXPECT_FALSE(DeleteFileEx((folder.path() / "target").wstring(), true));
  // The EBUSY from the mount comes back as ERROR_BUSY.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
}

// A copy target held open by a handle that denies writing fails with a
// sharing violation; the retries outlast the holder.
TEST_F(FileHelpers, CopyFileRetryOutlastsAHolder) {
  Write(At("new"), "new content");
  Write(At("target"), "old");
  // Sharing reading only, the holder denies any writer, so the plain copy below fails.
  HANDLE holder = CreateFileW(At("target").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CopyFileW(At("new").wstring().c_str(), At("target").wstring().c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // Another thread closes the holder 30 ms later, while CopyFileRetry is already retrying.
  std::thread release([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    CloseHandle(holder);
  });
  // The copy's real pause: its fifteen tries then outlast a holder that a
  // loaded machine lets go late.
  SetRetryPausesForTests(5, 0);
  EXPECT_TRUE(CopyFileRetry(At("new").wstring(), At("target").wstring(), false));
  release.join();
  EXPECT_EQ(Read(At("target")), "new content");
  // With the third argument true, an existing target is refused at once with ERROR_FILE_EXISTS.
  EXPECT_FALSE(CopyFileRetry(At("new").wstring(), At("target").wstring(), true)) << "fail-if-exists";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

TEST_F(FileHelpers, CopyAndMoveKeepTheLastWriteTime) {
  // A Unix time in seconds, set on the source and expected unchanged after every copy and move.
  const uint32_t when = 1500000000;
  Write(At("source"), "payload");
  ASSERT_TRUE(SetFileUnixTime(At("source").wstring(), when));
  ASSERT_EQ(MTime(At("source")), static_cast<time_t>(when));

  ASSERT_TRUE(CopyFileW(At("source").wstring().c_str(), At("copy").wstring().c_str(), FALSE));
  EXPECT_EQ(MTime(At("copy")), static_cast<time_t>(when));
  ASSERT_TRUE(MoveFileExW(At("copy").wstring().c_str(), At("moved").wstring().c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(MTime(At("moved")), static_cast<time_t>(when));

  // Across file systems the move is a copy: the time must survive that too.
  ScopedTempDir other{"upd"};
  // The time is set again before the move across file systems, so that check does not rest on the
  // earlier steps.
  ASSERT_TRUE(SetFileUnixTime(At("moved").wstring(), when));
  // /dev/shm serves as the second file system; the skip comes only after the checks on one file
  // system have run.
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
  // The process id keeps concurrent runs from using the same file name.
  const fs::path shm = fs::path("/dev/shm") / ("corvane-move-" + std::to_string(getpid()));
  ASSERT_TRUE(MoveFileExW(At("moved").wstring().c_str(), shm.wstring().c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
  // After a move done as a copy, the source must be gone, just as after a rename.
  EXPECT_FALSE(fs::exists(At("moved")));
  EXPECT_EQ(MTime(shm), static_cast<time_t>(when));
  EXPECT_EQ(Read(shm), "payload");
  fs::remove(shm);
}

TEST_F(FileHelpers, CopyReplacesTheTargetInOneStep) {
  Write(At("source"), "new");
  Write(At("target"), "old");
  // The stream opened before the copy must still read the old bytes afterwards.
  std::ifstream reader(At("target"));  // one who had the old file keeps it whole
  struct stat before {};
  stat(At("target").c_str(), &before);
  ASSERT_TRUE(CopyFileW(At("source").wstring().c_str(), At("target").wstring().c_str(), FALSE));
  struct stat after {};
  stat(At("target").c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed into place, not the old one rewritten";
  std::string old;
  reader >> old;
  EXPECT_EQ(old, "old");
  EXPECT_EQ(Read(At("target")), "new");
  size_t entries = 0;
  // Only regular files are counted: source and target make 2, and a temporary copy left behind
  // would make 3.
  for (const auto& entry : fs::directory_iterator(m_folder.path())) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 2u) << "no temporary file left behind";
}

TEST_F(FileHelpers, MoveWithoutReplaceKeepsBoth) {
  Write(At("a"), "a");
  Write(At("b"), "b");
  // Without MOVEFILE_REPLACE_EXISTING the move fails with ERROR_ALREADY_EXISTS, and neither file
  // changes.
  EXPECT_FALSE(MoveFileExW(At("a").wstring().c_str(), At("b").wstring().c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read(At("a")), "a");
  EXPECT_EQ(Read(At("b")), "b");
}

TEST_F(FileHelpers, TimesAndSizesThroughFindData) {
  Write(At("f"), std::string(5000, 'x'));
  EXPECT_EQ(GetFileSize32(At("f").wstring()), 5000u);
  // A missing file reports size 0, the same as an empty one.
  EXPECT_EQ(GetFileSize32(At("missing").wstring()), 0u);
  // After January 2038 too: the stored word is unsigned.
  for (uint32_t when : {0u, 1700000000u, 0x90000000u}) {
    ASSERT_TRUE(SetFileUnixTime(At("f").wstring(), when));
    WIN32_FIND_DATAW data;
    ASSERT_TRUE(GetFileFindData(At("f").wstring(), data));
    EXPECT_EQ(FileTimeToUnixTime(data.ftLastWriteTime), when);
  }
  EXPECT_FALSE(SetFileUnixTime(At("missing").wstring(), 1));
  EXPECT_FALSE(fs::exists(At("missing"))) << "never created";
  // These two words are the halves of the value checked below, so Unix time 0 converts correctly
  // in both directions.
  EXPECT_EQ(FileTimeToUnixTime(FILETIME{0xD53E8000u, 0x019DB1DEu}), 0u);
  const FILETIME epoch = UnixTimeToFileTime(0);
  // 116444736000000000 is the count of 100-nanosecond ticks that a FILETIME holds at Unix time 0.
  EXPECT_EQ((static_cast<uint64_t>(epoch.dwHighDateTime) << 32) | epoch.dwLowDateTime, 116444736000000000ULL);
}

TEST_F(FileHelpers, WinFileShareModes) {
  Write(At("f"), "0123456789");
  CWinFile reader;
  ASSERT_TRUE(reader.Open(At("f").wstring(), CWinFile::modeRead, false, false));
  CWinFile secondReader;
  EXPECT_TRUE(secondReader.Open(At("f").wstring(), CWinFile::modeRead, false, false)) << "readers share";
  CWinFile writer;
  // Opening for writing fails with a sharing violation while the two readers are still open.
  EXPECT_FALSE(writer.Open(At("f").wstring(), CWinFile::modeWrite, false, true));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Read(At("f")), "0123456789") << "a refused truncation truncates nothing";

  // GetSize reports the 10 bytes written at the start.
  EXPECT_EQ(reader.GetSize(), 10);
  char buffer[4];
  EXPECT_TRUE(reader.Read(buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_TRUE(reader.Seek(8, FILE_BEGIN));
  EXPECT_FALSE(reader.Read(buffer, 4)) << "only 2 bytes left";
  reader.Close();
  secondReader.Close();

  // Opening for reading and writing together succeeds once both readers are closed, and that
  // handle then denies any other opener.
  ASSERT_TRUE(writer.Open(At("f").wstring(), CWinFile::modeRead | CWinFile::modeWrite, false, false));
  EXPECT_FALSE(reader.Open(At("f").wstring(), CWinFile::modeRead, false, false)) << "a writer shares nothing";
  // Truncate(4) keeps "0123"; a zero-length write succeeds and changes nothing; seeking to the end
  // then appends "ab".
  EXPECT_TRUE(writer.Truncate(4));
  EXPECT_TRUE(writer.Write("", 0));
  EXPECT_TRUE(writer.Seek(0, FILE_END));
  EXPECT_TRUE(writer.Write("ab", 2));
  writer.Close();
  EXPECT_EQ(Read(At("f")), "0123ab");
  EXPECT_FALSE(writer.Open(At("missing").wstring(), CWinFile::modeRead, false, false));
  // A missing file fails with ERROR_FILE_NOT_FOUND when both flags are false, while the next call,
  // with both true, creates it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(writer.Open(At("created").wstring(), CWinFile::modeWrite, true, true));
}

TEST(ZlibCompressTest, ShrinkingAndNot) {
  std::string out = "stale";
  // When the output would not be smaller than the input, the result is Z_BUF_ERROR and out is left
  // empty, even though it held "stale" before.
  EXPECT_EQ(ZlibCompress("short", out, 6), Z_BUF_ERROR);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ZlibCompress("", out, 6), Z_BUF_ERROR);
  const std::string text(10000, 'a');
  // Ten thousand equal bytes compress well, so level 6 returns Z_OK with a shorter output.
  ASSERT_EQ(ZlibCompress(text, out, 6), Z_OK);
  EXPECT_LT(out.size(), text.size());
  std::string back(text.size(), '\0');
  uLongf length = back.size();
  // zlib's uncompress reads the output as a plain zlib stream and returns in length the number of
  // bytes it restored.
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&back[0]), &length, reinterpret_cast<const Bytef*>(out.data()),
                       out.size()),
            Z_OK);
  EXPECT_EQ(back.substr(0, length), text);
}

TEST(PathHelpersTest, SplitAndModule) {
  std::wstring folder, name;
  SplitFilePath(L"/opt/corvane/CorvaneUpdate", &folder, &name);
  // The folder part keeps its trailing slash; a name with no separator gives an empty folder.
  EXPECT_EQ(folder, L"/opt/corvane/");
  EXPECT_EQ(name, L"CorvaneUpdate");
  SplitFilePath(L"plain", &folder, &name);
  EXPECT_EQ(folder, L"");
  EXPECT_EQ(name, L"plain");
  std::wstring drive = L"stale";
  // A path with no drive letter clears the output string.
  GetPathDrive(L"/opt/x", drive);
  EXPECT_EQ(drive, L"");
  GetModuleDirAndName(&folder, &name);
  // The module is the test binary itself, and folder plus name must exist on disk.
  EXPECT_EQ(name, L"updater_engine_files_tests");
  EXPECT_TRUE(IsPathExist(folder + name));
}

}  // namespace
