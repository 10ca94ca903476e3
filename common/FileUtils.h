#ifndef VESK_COMMON_FILEUTILS_H
#define VESK_COMMON_FILEUTILS_H

#include <cstddef>
#include <string>
#include <vector>

// Whole-file reads and writes and directory operations. Paths are used as
// given: callers map board paths through VeskEnvironment::path().
class FileUtils {
public:
    virtual ~FileUtils() = default;

    // Writes len bytes at the start of the file (created 0644, not truncated).
    static bool writeBuffer(const char* path, const char* data, size_t len);
    static bool writeBuffer(const char* path, const unsigned char* data, size_t len);
    // Replaces the file's content with the text (created 0644, truncated).
    static bool writeString(const char* path, const std::string& text);
    // Replaces the file through a synced temporary file and a rename, so a
    // power cut leaves the old or the new content, never a torn file.
    static bool writeStringAtomic(const std::string& path, const std::string& text, int mode = 0644);

    // Reads up to 1024 bytes into buffer; no terminator is added.
    static bool readBlock(const char* path, char* buffer);
    static bool readBlock(const char* path, char* buffer, int& count);
    // Appends the whole file to text.
    static bool readToString(const char* path, std::string& text);
    // Allocates size + 1 zeroed bytes and reads the whole file into them; the
    // caller frees the buffer with free(). On failure buffer is null.
    static bool readAll(const char* path, char*& buffer, size_t& size);
    // One entry per line, newline kept; lines over 1023 bytes come in pieces.
    static bool readLines(const char* path, std::vector<std::string>& lines);

    static long getFileSize(const char* path);
    static long getModifiedTime(const char* path);
    static bool exists(const char* path);
    static bool isDirectory(const char* path);
    static bool isDirEmpty(const char* path);
    // Creates the missing folders of an absolute path (mode 0700). A relative
    // path is left alone and counts as success.
    static bool createDirectories(const char* path);
    static bool createFile(const char* path);
    static bool removeFile(const char* path);
    static bool removeEmptyDirectory(const char* path);
    static bool removeDirectoryRecursive(const char* path);
    // The result of rename(): 0 on success, -1 on failure.
    static int renameFile(const char* from, const char* to);
    static int renameFile(const std::string& from, const std::string& to);
    static bool copyFile(const char* from, const char* to);
    // Names of every entry but "." and "..".
    static bool listDirectory(const char* path, std::vector<std::string>& names);
    // Names of the regular files; returns their number.
    static int listEntries(const char* path, std::vector<std::string>& names);
};

#endif
