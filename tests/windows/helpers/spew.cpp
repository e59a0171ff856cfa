// spew OUT ERR [CODE]: writes OUT bytes to standard output and ERR bytes to standard error, in
// turns of 4 KB so that neither stream can be read to its end before the other, then ends with CODE.
// Byte i of the output is 'a' + i % 26, of the error 'A' + i % 26.
#include <cstdlib>
#include <string>

#include "helper_io.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    unsigned long long want[2] = {std::wcstoull(argv[1], nullptr, 10), std::wcstoull(argv[2], nullptr, 10)};
    unsigned long long done[2] = {0, 0};
    const DWORD streams[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const char base[2] = {'a', 'A'};
    std::string chunk;
    while (done[0] < want[0] || done[1] < want[1]) {
        for (int s = 0; s < 2; ++s) {
            chunk.clear();
            while (chunk.size() < 4096 && done[s] < want[s]) chunk += static_cast<char>(base[s] + done[s]++ % 26);
            if (!chunk.empty() && !write_all(streams[s], chunk)) return 3;
        }
    }
    return argc > 3 ? static_cast<int>(std::wcstol(argv[3], nullptr, 10)) : 0;
}
