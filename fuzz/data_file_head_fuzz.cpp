// Fuzz target: a data-file image through the loaders' head, descramble, parse and verify path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_buffer.h"
#include "data/data_file_head.h"
#include "platform/system/process.h"

namespace {

struct Setup {
    Setup() {
        tarn::SetExitInterceptor(tarn::ThrowingExitInterceptor);
        tarn::SetDataFileDamageReporter([](const std::string&) {});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    const uint8_t form = data[0] % 4; // short head, long head, common-event kind, "Game.dat"
    tarn::DataFileBuffer cursor;
    cursor.Assign({data + 1, data + size});
    const auto head = form == 1 ? tarn::DataFileHead::Long : tarn::DataFileHead::Short;
    const char kind = form == 2 ? 'C' : 'M';
    tarn::DescrambledBody body;
    const bool ok = form == 3 ? tarn::DescrambleGameDat(cursor, "") : tarn::DescrambleDataFile(cursor, head, kind, body);
    if (!ok) return 0;
    // A body of counted strings and numbers, as the format readers walk them.
    std::string text;
    while (!cursor.ShortRead()) {
        const uint8_t marker = cursor.ReadU8();
        if (marker & 1)
            cursor.ReadString(text);
        else
            cursor.ReadI32();
        if (marker == 0xFF) break;
    }
    if (form == 3) return 0;
    try {
        tarn::VerifyDataFile(cursor, head, "", body);
    } catch (const tarn::ExitRequested&) {
    }
    return 0;
}
