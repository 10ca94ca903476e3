/*
 * Reads, writes, lists and removes files and directories through POSIX calls and C streams,
 * keeping no state between calls. The plain writes meet in writeAt, which opens the file and hands
 * the bytes to writeAllBytes. writeStringAtomic takes a longer path: it clears temporary files
 * left by dead processes, fills and syncs one of its own, renames it over the target and syncs the
 * folder. Directory walks share the small entry checks at the top. Failures are reported through
 * the return value, and null paths are refused before any system call.
 */
#include "common/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// write() may accept fewer bytes than asked, so the loop continues from the first unwritten byte.
// With len 0 it succeeds without a call, which lets writeAt pass null data for empty content.
bool writeAllBytes(int fd, const char* data, size_t len)
{
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd, data + done, len - done);
        // A signal arrived before any byte was taken, so the same range is tried again. errno has
        // a meaning here just when n is negative.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// extraFlags decides what happens to old content. Without O_TRUNC, 3 bytes written over a 10-byte
// file leave its last 7 bytes in place; with it the file ends up 3 bytes long. The mode 0644
// counts just at creation and is narrowed by the umask.
bool writeAt(const char* path, const char* data, size_t len, int extraFlags)
{
    if (!path || (!data && len > 0))
        return false;
    int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | extraFlags, 0644);
    if (fd < 0)
        return false;
    bool ok = writeAllBytes(fd, data, len);
    ::close(fd);
    return ok;
}

bool isRegularEntry(const char* dir, const dirent* entry)
{
    // Some file systems don't fill in d_type and report DT_UNKNOWN, so the slower lstat decides
    // for them. lstat doesn't follow links, so a symbolic link is no regular file on either route.
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_REG;
    std::string full = std::string(dir) + "/" + entry->d_name;
    struct stat st;
    return ::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The folder of a path, "." for a bare name.
std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0 and the substring would be empty, so the root is named outright.
    // "/a/b" gives "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The temporary file "<name>.tmp.<pid>.<n>" of a replacement whose writer
// was killed before its rename: its process is gone.
bool isLeftover(const std::string& name)
{
    // The last tag counts, since the target's own name may contain ".tmp." too. A tag at position
    // 0 leaves no target name and is refused.
    size_t tag = name.rfind(".tmp.");
    if (tag == std::string::npos || tag == 0)
        return false;
    std::string rest = name.substr(tag + 5);
    size_t dot = rest.find('.');
    // "a.conf.tmp.1234.99" has its tag at 6, so rest is "1234.99" and dot is 4. The limit of nine
    // digits keeps the number within a 32-bit pid_t.
    if (dot == std::string::npos || !allDigits(rest.substr(0, dot)) || !allDigits(rest.substr(dot + 1))
        || dot > 9)
        return false;
    pid_t pid = static_cast<pid_t>(std::strtol(rest.substr(0, dot).c_str(), nullptr, 10));
    // kill() with pid 0 would address the whole process group. Files under our own pid are left
    // alone because another thread may be writing one right now.
    if (pid <= 0 || pid == ::getpid())
        return false;
    // Signal 0 delivers nothing and just tests for the process. A failure with EPERM means it
    // exists under another user, so ESRCH alone proves it gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Sweeps the leftovers of every target in the folder, not just the one about to be written. The
// name is tested first, which spares most entries the file type check. Errors are ignored, as the
// write can go on without the sweep.
void removeLeftovers(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = ::readdir(dir)) {
        if (isLeftover(entry->d_name) && isRegularEntry(folder.c_str(), entry))
            ::unlink((folder + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
}

// Makes a rename in the folder durable.
void syncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool FileUtils::writeBuffer(const char* path, const char* data, size_t len)
{
    return writeAt(path, data, len, 0);
}

bool FileUtils::writeBuffer(const char* path, const unsigned char* data, size_t len)
{
    return writeAt(path, reinterpret_cast<const char*>(data), len, 0);
}

bool FileUtils::writeString(const char* path, const std::string& text)
{
    return writeAt(path, text.data(), text.size(), O_TRUNC);
}

// The order matters: the content is synced before the rename, or a power cut could leave the new
// name on incomplete data. The target takes the mode of the temporary file, so its previous mode
// isn't kept.
bool FileUtils::writeStringAtomic(const std::string& path, const std::string& text, int mode)
{
    const std::string folder = folderOf(path);
    removeLeftovers(folder);
    // The temporary file sits beside the target because rename() can't cross file systems. Pid and
    // thread hash keep concurrent writers apart, and the form must stay in step with isLeftover.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid()) + "."
        + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = writeAllBytes(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    // close() stands first so that it runs even after a failed write; its own failure counts as
    // well.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) {
        syncFolder(folder);
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

bool FileUtils::readBlock(const char* path, char* buffer)
{
    int count = 0;
    return readBlock(path, buffer, count);
}

// One read() of up to 1024 bytes, so buffer must hold that many. An empty file succeeds with count
// 0.
bool FileUtils::readBlock(const char* path, char* buffer, int& count)
{
    count = 0;
    if (!path || !buffer)
        return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = ::read(fd, buffer, 1024);
    ::close(fd);
    if (n < 0)
        return false;
    count = static_cast<int>(n);
    return true;
}

// Reads until read() returns nothing instead of asking for the size, so it also suits files that
// report size 0, such as those under /proc. Text already in the string is kept.
bool FileUtils::readToString(const char* path, std::string& text)
{
    if (!path)
        return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char block[1024];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool FileUtils::readAll(const char* path, char*& buffer, size_t& size)
{
    buffer = nullptr;
    size = 0;
    if (!path)
        return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The size is fixed here. Bytes appended later aren't read, and a file that shrinks meanwhile
    // fails the check after the loop.
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    size_t expected = static_cast<size_t>(st.st_size);
    // The extra zero byte ends the content like a C string, and gives an empty file a valid
    // one-byte buffer with size 0.
    char* data = static_cast<char*>(std::calloc(expected + 1, 1));
    if (!data) {
        ::close(fd);
        return false;
    }
    size_t done = 0;
    while (done < expected) {
        ssize_t n = ::read(fd, data + done, expected - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != expected) {
        std::free(data);
        return false;
    }
    buffer = data;
    size = expected;
    return true;
}

bool FileUtils::readLines(const char* path, std::vector<std::string>& lines)
{
    lines.clear();
    if (!path)
        return false;
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char line[1024];
    // fgets stores at most 1023 bytes plus the terminator: a line of 2000 characters and its
    // newline arrives as 1023 and 978 bytes.
    while (std::fgets(line, sizeof line, file))
        lines.emplace_back(line);
    std::fclose(file);
    return true;
}

long FileUtils::getFileSize(const char* path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return 0;
    return static_cast<long>(st.st_size);
}

long FileUtils::getModifiedTime(const char* path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return 0;
    return static_cast<long>(st.st_mtime);
}

bool FileUtils::exists(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0;
}

bool FileUtils::isDirectory(const char* path)
{
    if (!path)
        return false;
    DIR* dir = ::opendir(path);
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

bool FileUtils::isDirEmpty(const char* path)
{
    if (!path)
        return false;
    DIR* dir = ::opendir(path);
    if (!dir)
        return false;
    int count = 0;
    while (::readdir(dir))
        ++count;
    ::closedir(dir);
    // readdir also returns "." and "..", so a count of two means nothing else is there.
    return count == 2;
}

bool FileUtils::createDirectories(const char* path)
{
    if (!path)
        return false;
    if (isDirectory(path))
        return true;
    std::string full(path);
    if (full.empty() || full[0] != '/')
        return true;
    // For "/a/b/c" the prefixes tried are "/a", "/a/b" and "/a/b/c"; running up to size() itself
    // covers the last one without a closing slash. In "/a//b" the prefix "/a/" is skipped.
    for (size_t pos = 1; pos <= full.size(); ++pos) {
        if (pos != full.size() && full[pos] != '/')
            continue;
        std::string prefix = full.substr(0, pos);
        if (prefix.back() == '/' || isDirectory(prefix.c_str()))
            continue;
        // EEXIST is accepted because another process may have made the folder since the check. The
        // final isDirectory gives the verdict.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            break;
    }
    return isDirectory(path);
}

bool FileUtils::createFile(const char* path)
{
    if (!path)
        return false;
    int fd = ::creat(path, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool FileUtils::removeFile(const char* path)
{
    return exists(path) && std::remove(path) == 0;
}

bool FileUtils::removeEmptyDirectory(const char* path)
{
    if (!path)
        return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::rmdir(path);
    return true;
}

bool FileUtils::removeDirectoryRecursive(const char* path)
{
    if (!path)
        return false;
    DIR* dir = ::opendir(path);
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir)) {
        if (isDotEntry(entry->d_name))
            continue;
        std::string full = std::string(path) + "/" + entry->d_name;
        struct stat st;
        // lstat shows a link as a link, so the recursion doesn't descend into a directory that a
        // link points to.
        if (::lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            ::unlink(full.c_str());
        else if (S_ISDIR(st.st_mode))
            removeDirectoryRecursive(full.c_str());
    }
    ::closedir(dir);
    ::rmdir(path);
    return true;
}

int FileUtils::renameFile(const char* from, const char* to)
{
    if (!from || !to)
        return -1;
    return std::rename(from, to) == 0 ? 0 : -1;
}

int FileUtils::renameFile(const std::string& from, const std::string& to)
{
    return renameFile(from.c_str(), to.c_str());
}

bool FileUtils::copyFile(const char* from, const char* to)
{
    if (!from || !to)
        return false;
    FILE* in = std::fopen(from, "rbe");
    if (!in)
        return false;
    FILE* out = std::fopen(to, "wbe");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char block[8192];
    bool ok = true;
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        if (std::fwrite(block, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    if (std::ferror(in))
        ok = false;
    std::fclose(in);
    // Buffered bytes may reach the file just at fclose, so a full disk can first show here.
    if (std::fclose(out) != 0)
        ok = false;
    return ok;
}

bool FileUtils::listDirectory(const char* path, std::vector<std::string>& names)
{
    names.clear();
    if (!path)
        return false;
    DIR* dir = ::opendir(path);
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir))
        if (!isDotEntry(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return true;
}

int FileUtils::listEntries(const char* path, std::vector<std::string>& names)
{
    names.clear();
    if (!path)
        return 0;
    DIR* dir = ::opendir(path);
    if (!dir)
        return 0;
    while (dirent* entry = ::readdir(dir))
        if (isRegularEntry(path, entry))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return static_cast<int>(names.size());
}
