#ifndef VESK_COMMON_PERMISSIONUTILS_H
#define VESK_COMMON_PERMISSIONUTILS_H

// Simple file-permission tests.
class PermissionUtils {
public:
    virtual ~PermissionUtils() = default;

    // True when the path exists; otherwise says why on standard output.
    static bool checkAccess(const char* path);
    static bool isReadable(const char* path);
    static bool isWritable(const char* path);
    // chmod 0776; returns chmod()'s result.
    static int makeAccessible(const char* path);
};

#endif
