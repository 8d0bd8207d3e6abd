// The number fields' parser against a model made of strtoll: the ranges of the fields
// (short, int, a port) and any other range.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/WholeNumber.h"
#include "support/FuzzWindow.h"

namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Takes blanks, an optional sign, at least one digit and trailing blanks. value is written only on
// success, so a refused text leaves the caller's number as it was.
bool ModelParse(const std::string& text, long long min, long long max, long long& value) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // strtoll would skip other white space and take a sign without digits as nothing.
    const bool sign = i < text.size() && (text[i] == '+' || text[i] == '-');
    const size_t digit = sign ? i + 1 : i;
    // This also refuses "\n5": a line break is no blank here, though strtoll would skip it.
    if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') return false;
    const char* start = text.c_str() + i;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an ERANGE left from an
    // earlier input would refuse a good number.
    errno = 0;
    const long long parsed = std::strtoll(start, &end, 10);
    if (errno == ERANGE) return false;
    // Runs to text.size(), not to the first NUL: strtoll stops at a NUL inside the text, and "5\0"
    // followed by "7" must be refused, not read as 5.
    for (size_t j = static_cast<size_t>(end - text.c_str()); j < text.size(); ++j)
        if (!IsBlank(text[j])) return false;
    if (parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    long long min;
    long long max;
    // The provider takes integers from the end of the input, so the text is what remains at its
    // front. An empty input gives choice 0 and an empty text.
    switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0:
            min = std::numeric_limits<short>::min(), max = std::numeric_limits<short>::max();
            break;
        case 1:
            min = std::numeric_limits<int>::min(), max = std::numeric_limits<int>::max();
            break;
        case 2:
            min = LLONG_MIN, max = LLONG_MAX;
            break;
        case 3:
            min = input.ConsumeIntegral<long long>();
            // Drawn from min upwards, so the range holds at least one number.
            max = input.ConsumeIntegralInRange<long long>(min, LLONG_MAX);
            break;
        default:  // a port: 16 bits, typed with their sign or without
            min = std::numeric_limits<short>::min(), max = std::numeric_limits<uint16_t>::max();
            break;
    }
    const std::string text = input.ConsumeRemainingBytesAsString();

    // Both start equal, so comparing them after a refusal also shows a parser that changed its
    // output although it refused the text.
    long long got = 12345;
    long long want = 12345;
    const bool ok = platform::ParseWholeNumber(text, min, max, got);
    const bool wantOk = ModelParse(text, min, max, want);
    FUZZ_CHECK(ok == wantOk && got == want, "text \"%s\" in %lld..%lld: %s %lld, want %s %lld",
               fuzz::Printable(text).c_str(), min, max, ok ? "took" : "refused", got,
               wantOk ? "took" : "refused", want);
    return 0;
}
