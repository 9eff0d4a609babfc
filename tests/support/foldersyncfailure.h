#pragma once
// Makes every folder sync of the atomic writer fail (EIO) while it lives, as
// a card that refuses to sync a folder would; the writes themselves go
// through.

#include "core/atomicfile.h"

#include <cerrno>

namespace testsupport {

class FolderSyncFailure
{
public:
    FolderSyncFailure()
    {
        TAtomicFile::setFolderSync([](int) {
            errno = EIO;
            return -1;
        });
    }
    ~FolderSyncFailure() { TAtomicFile::setFolderSync(nullptr); }
    FolderSyncFailure(const FolderSyncFailure&) = delete;
    FolderSyncFailure& operator=(const FolderSyncFailure&) = delete;
};

} // namespace testsupport
