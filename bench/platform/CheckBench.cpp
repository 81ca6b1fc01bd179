// Times VerifyMinisign, the package check, on a stored file and its .minisig
// (read before the clock starts; fetching it is the download's part).
//
// Usage: check_bench FILE PUBLIC_KEY_BASE64 SIGNATURE_FILE
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/platform/BenchResult.h"
#include "zip/ScopedFileHandle.h"
#include "trust/Minisign.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: check_bench FILE PUBLIC_KEY_BASE64 SIGNATURE_FILE\n");
        return 2;
    }
    std::ifstream signatureFile(argv[3], std::ios::binary);
    std::stringstream signature;
    signature << signatureFile.rdbuf();

    // Held as the updater holds the package: read-only, others may only read.
    CScopedFileHandle file(::CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }

    CBenchClock clock;
    const bool bOk = VerifyMinisign(argv[2], signature.str(), file.Get());
    PrintBenchResult(bOk, clock.Seconds());
    return bOk ? 0 : 1;
}
