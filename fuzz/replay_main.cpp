// SPDX-License-Identifier: MIT
// Replays inputs through a fuzz target's entry point without libFuzzer: each file once, in the
// order given, so the ordinary and the sanitizer test runs go over the committed corpora with the
// normal compiler. A fault in the target stops the run as it would stop the fuzzer (a trap, an
// AddressSanitizer or UBSan report); a file that cannot be read fails the run.
// Usage: <target>_replay FILE...
#include <QString>

#include <cstdint>
#include <cstdio>

#include "storage/bounded_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (int i = 1; i < argc; ++i) {
        const kt::File_Read input = kt::Read_Bounded_File(QString::fromLocal8Bit(argv[i]));
        if (input.status != kt::File_Read_Status::Ok) {
            std::fprintf(stderr, "%s: cannot be read: %s\n", argv[i],
                         input.status == kt::File_Read_Status::Absent ? "absent" : qPrintable(input.error));
            return 1;
        }
        std::printf("%s (%lld bytes)\n", argv[i], static_cast<long long>(input.bytes.size()));
        std::fflush(stdout); // the name stays in the log when the target stops the run
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.bytes.constData()),
                               static_cast<std::size_t>(input.bytes.size()));
    }
    std::printf("%d inputs replayed\n", argc - 1);
    return 0;
}
