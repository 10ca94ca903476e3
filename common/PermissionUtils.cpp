/*
 * Tests and changes file permissions by path; a null path counts as a failure. access() judges by
 * the process's real user and group, not the effective ones.
 */
#include "common/PermissionUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool PermissionUtils::checkAccess(const char* path)
{
    if (!path)
        return false;
    if (access(path, F_OK) == 0)
        return true;
    // Other causes than these two return false without a message.
    if (errno == ENOENT)
        std::printf("%s does not exist\n", path);
    else if (errno == EACCES)
        std::printf("%s is not accessible\n", path);
    std::fflush(stdout);
    return false;
}

bool PermissionUtils::isReadable(const char* path)
{
    return path && access(path, R_OK) == 0;
}

bool PermissionUtils::isWritable(const char* path)
{
    return path && access(path, W_OK) == 0;
}

int PermissionUtils::makeAccessible(const char* path)
{
    return path ? chmod(path, 0776) : -1;
}
