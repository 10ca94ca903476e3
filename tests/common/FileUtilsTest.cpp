/*
 * Tests the file helpers against real files below a fresh TestRoot: plain and atomic writes, the
 * different ways to read, stat queries, and creating, copying, removing and listing. Many checks
 * pin what happens to an output argument as well as the result, because the helpers differ there:
 * some replace old content, one appends, and some clear it on failure. Paths that do not exist
 * serve as the usual failure case.
 */
#include "common/FileUtils.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

namespace {

// GoogleTest builds a new fixture for each test, so no files carry over from one to the next. read
// ignores the result of readToString, so a failed read shows up only as text that differs from the
// expected one.
class FileUtilsTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return root.dir() + "/" + name; }
    std::string read(const std::string& name) const
    {
        std::string text;
        FileUtils::readToString(at(name).c_str(), text);
        return text;
    }
    TestRoot root;
};

// Directory entries come in no fixed order, so lists are sorted before they are compared. The
// argument is a copy, and the caller's list keeps its order.
Texts sorted(Texts names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(FileUtilsTest, WriteBufferOverwritesTheStartWriteStringReplaces)
{
    std::string file = at("f");
    ASSERT_TRUE(FileUtils::writeString(file.c_str(), "0123456789"));
    // writeBuffer does not truncate: three of the ten characters are overwritten and the other
    // seven stay.
    ASSERT_TRUE(FileUtils::writeBuffer(file.c_str(), "abc", 3));
    EXPECT_EQ(read("f"), "abc3456789");
    const unsigned char bytes[] = { 'x', 0, 'y' };
    ASSERT_TRUE(FileUtils::writeBuffer(file.c_str(), bytes, 3));
    // The length is given because the literal contains a zero byte, at which the string would
    // otherwise end after the x.
    EXPECT_EQ(read("f"), std::string("x\0y3456789", 10));
    ASSERT_TRUE(FileUtils::writeString(file.c_str(), "new"));
    EXPECT_EQ(read("f"), "new");

    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(FileUtils::writeString(at("missing/f").c_str(), "x"));
}

TEST_F(FileUtilsTest, WriteStringAtomicReplacesWholeOrNothing)
{
    std::string file = at("state");
    ASSERT_TRUE(FileUtils::writeString(file.c_str(), "old content"));
    // The mode passed here takes the place of the one the old file had.
    ASSERT_TRUE(FileUtils::writeStringAtomic(file, "new", 0600));
    EXPECT_EQ(read("state"), "new");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A target that cannot be replaced keeps its content and leaves no temporary file behind.
    fs::create_directories(at("dir"));
    // A plain file cannot be renamed over a directory, so this fails at the last step, when the
    // new content has already been written under its temporary name. The listing below shows that
    // this name is gone again.
    EXPECT_FALSE(FileUtils::writeStringAtomic(at("dir"), "x"));
    EXPECT_TRUE(fs::is_directory(at("dir")));
    EXPECT_FALSE(FileUtils::writeStringAtomic(at("missing/f"), "x"));
    std::vector<std::string> names;
    FileUtils::listDirectory(root.dir().c_str(), names);
    EXPECT_EQ(sorted(names), (Texts { "dir", "state" }));
}

TEST_F(FileUtilsTest, WriteStringAtomicRemovesTheLeftoversOfKilledWriters)
{
    // A writer killed between its temporary file and the rename leaves the
    // temporary file behind; its process is gone.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and the flushing of buffers that the child inherited from the
    // test process.
    if (child == 0)
        _exit(0);
    // Until it is waited for, an ended child still holds its process id as a zombie and could pass
    // for a live writer.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(getpid());
    ASSERT_TRUE(
        FileUtils::writeString(at("state.tmp." + dead + ".81723").c_str(), std::string(1 << 20, 'x')));
    // This leftover belongs to another target than the one written below, yet it must go too: the
    // cleanup covers the folder and not just one file name.
    ASSERT_TRUE(FileUtils::writeString(at("workspace.tmp." + dead + ".5").c_str(), "half"));
    // A writer of this process still at work, and files that only look alike.
    for (const std::string& name : { "state.tmp." + live + ".9", std::string("notes.tmp"),
             std::string("a.tmp.x.1"), "b.tmp." + dead, "c.tmp." + dead + ".1.bak" })
        ASSERT_TRUE(FileUtils::writeString(at(name).c_str(), "kept"));
    // The name fits the pattern and the process is dead, but directories are not removed.
    fs::create_directories(at("d.tmp." + dead + ".2"));

    ASSERT_TRUE(FileUtils::writeStringAtomic(at("state"), "new"));
    EXPECT_EQ(read("state"), "new");
    std::vector<std::string> names;
    FileUtils::listDirectory(root.dir().c_str(), names);
    // Only the two files of the dead writer are gone. The others stay because their writer is
    // alive, because x is no process id, because the last number is missing, or because text
    // follows it.
    EXPECT_EQ(sorted(names),
        sorted({ "state", "state.tmp." + live + ".9", "notes.tmp", "a.tmp.x.1", "b.tmp." + dead,
            "c.tmp." + dead + ".1.bak", "d.tmp." + dead + ".2" }));
}

TEST_F(FileUtilsTest, Reads)
{
    std::string big(3000, 'a');
    // The zero byte shows that the readers go by length and do not stop at a terminator.
    big[1500] = '\0';
    std::string file = at("big");
    FileUtils::writeString(file.c_str(), big);

    char block[1024];
    int count = 0;
    EXPECT_TRUE(FileUtils::readBlock(file.c_str(), block, count));
    // A single block is read, 1024 of the 3000 bytes, and the rest is left out without an error.
    EXPECT_EQ(count, 1024);
    EXPECT_FALSE(FileUtils::readBlock(at("none").c_str(), block, count));

    std::string text = "prefix";
    EXPECT_TRUE(FileUtils::readToString(file.c_str(), text));
    // readToString appends to the text it is given, so a caller that reuses a string has to clear
    // it first.
    EXPECT_EQ(text, "prefix" + big);
    EXPECT_FALSE(FileUtils::readToString(at("none").c_str(), text));

    char* all = nullptr;
    size_t size = 0;
    // readAll hands over a malloc buffer that the caller must free. One byte beyond size holds a
    // zero, which size does not count.
    ASSERT_TRUE(FileUtils::readAll(file.c_str(), all, size));
    EXPECT_EQ(size, big.size());
    EXPECT_EQ(std::string(all, size), big);
    EXPECT_EQ(all[size], '\0');
    free(all);
    // The pointer still holds the freed address at this point; a failed call has to reset it to
    // null, or a later free would release the block twice.
    EXPECT_FALSE(FileUtils::readAll(at("none").c_str(), all, size));
    EXPECT_EQ(all, nullptr);

    FileUtils::writeString(at("empty").c_str(), "");
    ASSERT_TRUE(FileUtils::readAll(at("empty").c_str(), all, size));
    EXPECT_EQ(size, 0u);
    free(all);
}

TEST_F(FileUtilsTest, ReadLines)
{
    std::string longLine(1500, 'x');
    FileUtils::writeString(at("lines").c_str(), "one\n\ntwo\n" + longLine + "\nlast");
    Texts lines = { "stale" };
    ASSERT_TRUE(FileUtils::readLines(at("lines").c_str(), lines));
    // Lines keep their newline, and long ones come in pieces of at most 1023 characters: 1500 is
    // split into 1023 and 477 plus the newline. The old entry in the list is dropped.
    EXPECT_EQ(lines,
        Texts({ "one\n", "\n", "two\n", std::string(1023, 'x'), std::string(477, 'x') + "\n", "last" }));
    EXPECT_FALSE(FileUtils::readLines(at("none").c_str(), lines));
    EXPECT_TRUE(lines.empty());
}

TEST_F(FileUtilsTest, StatQueries)
{
    std::string file = at("f");
    FileUtils::writeString(file.c_str(), "12345");
    EXPECT_EQ(FileUtils::getFileSize(file.c_str()), 5);
    // A missing file has size 0, just like an empty one, so the size alone cannot tell them apart.
    EXPECT_EQ(FileUtils::getFileSize(at("none").c_str()), 0);
    EXPECT_NEAR(FileUtils::getModifiedTime(file.c_str()), time(nullptr), 5);
    EXPECT_EQ(FileUtils::getModifiedTime(at("none").c_str()), 0);
    EXPECT_TRUE(FileUtils::exists(file.c_str()));
    EXPECT_FALSE(FileUtils::exists(at("none").c_str()));
    EXPECT_FALSE(FileUtils::exists(nullptr));
    EXPECT_TRUE(FileUtils::isDirectory(root.dir().c_str()));
    EXPECT_FALSE(FileUtils::isDirectory(file.c_str()));
    fs::create_directory(at("d"));
    EXPECT_TRUE(FileUtils::isDirEmpty(at("d").c_str()));
    EXPECT_FALSE(FileUtils::isDirEmpty(root.dir().c_str()));
    // A folder that cannot be opened counts as not empty.
    EXPECT_FALSE(FileUtils::isDirEmpty(at("none").c_str()));
}

TEST_F(FileUtilsTest, CreateDirectories)
{
    std::string deep = at("a/b/c");
    EXPECT_TRUE(FileUtils::createDirectories(deep.c_str()));
    EXPECT_TRUE(fs::is_directory(deep));
    // Parent folders made along the way are open to the owner only, mode 0700.
    EXPECT_EQ(fs::status(at("a/b")).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(FileUtils::createDirectories((deep + "/").c_str()));
    EXPECT_TRUE(FileUtils::createDirectories(deep.c_str()));

    FileUtils::writeString(at("file").c_str(), "x");
    EXPECT_FALSE(FileUtils::createDirectories(at("file/sub").c_str()));

    std::string cwd = fs::current_path();
    // The working directory belongs to the whole process, so it is put back at the end; later
    // tests would otherwise start inside this test's folder.
    fs::current_path(root.dir());
    EXPECT_TRUE(FileUtils::createDirectories("relative/dir"));
    EXPECT_FALSE(fs::exists("relative"));
    fs::current_path(cwd);
}

TEST_F(FileUtilsTest, CreateRemoveRenameCopy)
{
    std::string file = at("f");
    EXPECT_TRUE(FileUtils::createFile(file.c_str()));
    EXPECT_EQ(
        fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(FileUtils::createFile(at("none/f").c_str()));

    // Unlike its neighbours, renameFile returns 0 for success and another value for failure.
    EXPECT_EQ(FileUtils::renameFile(file.c_str(), at("g").c_str()), 0);
    EXPECT_TRUE(fs::exists(at("g")));
    EXPECT_NE(FileUtils::renameFile(file, at("h")), 0);

    std::string data(20000, 'z');
    // A copy that treated the data as text would stop after 100 of the 20000 bytes.
    data[100] = '\0';
    FileUtils::writeString(at("src").c_str(), data);
    EXPECT_TRUE(FileUtils::copyFile(at("src").c_str(), at("dst").c_str()));
    EXPECT_EQ(read("dst"), data);
    EXPECT_FALSE(FileUtils::copyFile(at("none").c_str(), at("dst2").c_str()));
    EXPECT_FALSE(FileUtils::copyFile(at("src").c_str(), at("none/dst").c_str()));

    EXPECT_TRUE(FileUtils::removeFile(at("g").c_str()));
    EXPECT_FALSE(FileUtils::removeFile(at("g").c_str()));
}

TEST_F(FileUtilsTest, RemoveDirectories)
{
    fs::create_directories(at("tree/sub/deeper"));
    FileUtils::writeString(at("tree/a").c_str(), "a");
    FileUtils::writeString(at("tree/sub/deeper/b").c_str(), "b");
    EXPECT_TRUE(FileUtils::removeDirectoryRecursive(at("tree").c_str()));
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_FALSE(FileUtils::removeDirectoryRecursive(at("tree").c_str()));

    // A link inside is left, so the folder stays; the link's target is untouched.
    fs::create_directories(at("keep"));
    FileUtils::writeString(at("target").c_str(), "t");
    fs::create_symlink(at("target"), at("keep/link"));
    // The result is true even though the folder remains, so true does not prove that the path is
    // gone.
    EXPECT_TRUE(FileUtils::removeDirectoryRecursive(at("keep").c_str()));
    EXPECT_TRUE(fs::is_symlink(at("keep/link")));
    EXPECT_EQ(read("target"), "t");

    fs::create_directories(at("empty"));
    EXPECT_TRUE(FileUtils::removeEmptyDirectory(at("empty").c_str()));
    EXPECT_FALSE(fs::exists(at("empty")));
    EXPECT_FALSE(FileUtils::removeEmptyDirectory(at("empty").c_str()));
}

TEST_F(FileUtilsTest, Listing)
{
    fs::create_directories(at("dir/sub"));
    FileUtils::writeString(at("dir/a").c_str(), "a");
    FileUtils::writeString(at("dir/b").c_str(), "b");
    fs::create_symlink(at("dir/a"), at("dir/link"));

    Texts names = { "stale" };
    EXPECT_TRUE(FileUtils::listDirectory(at("dir").c_str(), names));
    EXPECT_EQ(sorted(names), Texts({ "a", "b", "link", "sub" }));
    // listEntries returns the number of names and takes regular files only. The link is left out
    // although it points to one, so the kind of the entry itself decides.
    EXPECT_EQ(FileUtils::listEntries(at("dir").c_str(), names), 2);
    EXPECT_EQ(sorted(names), Texts({ "a", "b" }));

    EXPECT_FALSE(FileUtils::listDirectory(at("none").c_str(), names));
    EXPECT_TRUE(names.empty());
    names = { "stale" };
    // A missing folder gives 0 here instead of an error, and the old names are cleared.
    EXPECT_EQ(FileUtils::listEntries(at("none").c_str(), names), 0);
    EXPECT_TRUE(names.empty());
}
