// Stands in for the old-project converter library in tests: the behaviour follows the old path.
#include <cstring>
#include <fstream>
#include <string>

namespace {
// Stops at the zero, and a null pointer gives an empty string. Units from 0x80 up become a
// question mark, so the paths have to be ASCII to come through intact.
std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back(char(*s < 0x80 ? *s : '?'));
    return out;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int Import(const char16_t* oldPath, const char16_t* newPath,
                                                             char16_t* message) {
    const std::string from = Narrow(oldPath);
    if (from.find("fail-long") != std::string::npos) {
        for (int i = 0; i < 254; ++i)
            message[i] = char16_t(u'あ' + i % 10);
        // The closing zero is unit 255, so the caller's buffer needs at least that much room.
        message[254] = 0;
        return 0;
    }
    if (from.find("fail-empty") != std::string::npos)
        return 0;
    std::ofstream(Narrow(newPath)) << "[SYSTEM]\r\nVERSION=7\r\n";
    return 1;
}
