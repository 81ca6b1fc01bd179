// A digest that follows the package file as the download writes it: every
// byte that reaches the file goes through Add, in file order, once. The
// download says when the file starts again from byte 0.
#pragma once

#include <cstddef>

class CWrittenBytesDigest {
public:
    virtual ~CWrittenBytesDigest() = default;
    // The file holds no byte yet (a new body, or one that starts again).
    // False when the digest cannot be started.
    virtual bool Restart() = 0;
    virtual void Add(const void* pData, size_t nBytes) = 0;
};
