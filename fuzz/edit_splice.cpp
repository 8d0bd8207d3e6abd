// The operator's edit spliced into the bytes behind a control's text: the bytes outside
// the edited characters are kept, and the bytes read back as the screen after the edit.
//
// Input: one byte of mode (bit 0: a multi-line box), two bytes each of position, removed
// count and hint, one byte n, then n UTF-16 units (two bytes each, little end first) of
// typed text; the rest is the control's bytes.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qt/Gbk.h"

namespace {

using namespace platform;

void Check(bool holds) {
    if (!holds) std::abort();
}

int Take16(const uint8_t*& data, size_t& size) {
    if (size < 2) return 0;
    const int value = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;
    return value;
}

QString Shown(const std::string& bytes, bool lines) {
    return lines ? gbk::DecodeLines(bytes) : gbk::Decode(bytes);
}

// result is kept + typed + kept: some k bytes from the head of bytes, the typed bytes,
// the rest from the tail of bytes, with the head showing as the screen before position
// and the tail as the screen after the removed characters.
bool KeepsTheBytesAround(const std::string& bytes, const std::string& result,
                         const std::string& typed, const QString& head, const QString& tail,
                         bool lines, size_t& headBytes) {
    if (result.size() < typed.size()) return false;
    const size_t kept = result.size() - typed.size();
    if (kept > bytes.size()) return false;
    size_t common = 0;
    while (common < kept && result[common] == bytes[common]) ++common;
    for (size_t k = common + 1; k-- > 0;) {
        const size_t tailBytes = kept - k;
        if (result.compare(k, typed.size(), typed) != 0) continue;
        if (result.compare(k + typed.size(), tailBytes, bytes, bytes.size() - tailBytes,
                           tailBytes) != 0)
            continue;
        if (Shown(bytes.substr(0, k), lines) != head) continue;
        if (Shown(bytes.substr(bytes.size() - tailBytes), lines) != tail) continue;
        headBytes = k;
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const bool lines = data[0] & 1;
    ++data;
    --size;
    int position = Take16(data, size);
    int removed = Take16(data, size);
    const int hint = Take16(data, size) - 1;
    const size_t units = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    QString typed;
    for (size_t i = 0; i < units && size >= 2; ++i)
        typed.append(QChar(static_cast<char16_t>(Take16(data, size))));
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const QString screen = Shown(bytes, lines);
    position = std::min<int>(position, static_cast<int>(screen.size()));
    removed = std::min<int>(removed, static_cast<int>(screen.size()) - position);

    const std::string result = lines ? gbk::SpliceLinesEdit(bytes, position, removed, typed)
                                     : gbk::SpliceEdit(bytes, position, removed, typed);
    const std::string typedBytes = lines ? gbk::EncodeLines(typed) : gbk::Encode(typed);
    const QString head = screen.left(position);
    const QString tail = screen.mid(position + removed);
    size_t headBytes = 0;
    Check(KeepsTheBytesAround(bytes, result, typedBytes, head, tail, lines, headBytes));

    // Read back, the bytes are the screen after the edit, the typed text as GBK holds it;
    // unless the bytes at a seam of the edit join into other characters (a CR before an
    // LF, a lead byte before a trail byte), which the control then shows as they read.
    const QString typedShown = Shown(typedBytes, lines);
    const std::string tailBytes = result.substr(headBytes + typedBytes.size());
    const bool seamsHold = Shown(result, lines) == Shown(result.substr(0, headBytes), lines) +
                                                       typedShown + Shown(tailBytes, lines);
    if (seamsHold) Check(Shown(result, lines) == head + typedShown + tail);

    // The edit found between two texts turns the one into the other.
    const QString after = head + typed + tail;
    const gbk::TextEdit edit = gbk::FindEdit(screen, after, hint);
    Check(edit.position >= 0 && edit.removed >= 0 && edit.added >= 0);
    Check(edit.position + edit.removed <= screen.size());
    Check(edit.position + edit.added <= after.size());
    Check(edit.removed <= removed && edit.added <= typed.size());
    Check(screen.left(edit.position) + after.mid(edit.position, edit.added) +
              screen.mid(edit.position + edit.removed) ==
          after);
    return 0;
}
