#include "qt/Gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::gbk {
namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
const char kUtf16[] = "UTF-16LE";
#else
const char kUtf16[] = "UTF-16BE";
#endif

const char16_t kReplacement = 0xFFFD;

// One converter each way, opened once for the thread.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return m_cd;
    }

private:
    iconv_t m_cd;
};

Converter& ToUnicode() {
    thread_local Converter converter(kUtf16, "GBK");
    return converter;
}

Converter& FromUnicode() {
    thread_local Converter converter("GBK", kUtf16);
    return converter;
}

bool IsAscii(const char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}

bool IsAscii(const QString& text) {
    for (QChar ch : text)
        if (ch.unicode() >= 0x80) return false;
    return true;
}

// The length in bytes of the character at p, as Decode reads it: one byte for a byte
// that starts no character.
size_t CharLength(const char* p, size_t left) {
    if (static_cast<unsigned char>(*p) < 0x80) return 1;
    Converter& converter = ToUnicode();
    if (!converter.Valid()) return 1;
    iconv_t cd = converter.Get();
    char* in = const_cast<char*>(p);
    size_t inLeft = std::min<size_t>(left, 2);
    char16_t unit;
    char* out = reinterpret_cast<char*>(&unit);
    size_t outLeft = sizeof unit;  // room for one character only
    iconv(cd, &in, &inLeft, &out, &outLeft);
    const size_t used = static_cast<size_t>(in - p);
    return used > 0 ? used : 1;
}

std::string Splice(const std::string& bytes, int position, int removed,
                   const std::string& typed, bool lines) {
    return platform::SpliceEdit(bytes, position, removed, typed,
                                [lines](const std::string& text, size_t at) -> size_t {
                                    if (lines && text[at] == '\r' && at + 1 < text.size() &&
                                        text[at + 1] == '\n')
                                        return 2;
                                    return CharLength(text.data() + at, text.size() - at);
                                });
}

}  // namespace

QString Decode(const char* bytes, size_t length) {
    if (length == 0) return QString();
    if (IsAscii(bytes, length)) return QString::fromLatin1(bytes, static_cast<qsizetype>(length));
    Converter& converter = ToUnicode();
    if (!converter.Valid()) return QString::fromLatin1(bytes, static_cast<qsizetype>(length));

    // A GBK byte never gives more than one UTF-16 unit.
    std::vector<char16_t> units(length + 1);
    iconv_t cd = converter.Get();
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    char* out = reinterpret_cast<char*>(units.data());
    size_t outLeft = units.size() * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // An invalid or cut-off sequence: one replacement for its first byte.
        std::memcpy(out, &kReplacement, sizeof kReplacement);
        out += sizeof kReplacement;
        outLeft -= sizeof kReplacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    const size_t count = (units.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(count));
}

QString Decode(const char* text) { return text ? Decode(text, std::strlen(text)) : QString(); }

std::string Encode(const QString& text) {
    if (text.isEmpty()) return std::string();
    if (IsAscii(text)) return text.toLatin1().toStdString();
    Converter& converter = FromUnicode();
    if (!converter.Valid()) return text.toLatin1().toStdString();

    // Two bytes at most for each UTF-16 unit.
    std::string bytes(static_cast<size_t>(text.size()) * 2 + 1, '\0');
    iconv_t cd = converter.Get();
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = static_cast<size_t>(text.size()) * sizeof(QChar);
    char* out = bytes.data();
    size_t outLeft = bytes.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // A character GBK has no code for; a surrogate pair is one character.
        const QChar* unit = reinterpret_cast<const QChar*>(in);
        const size_t units =
            unit->isHighSurrogate() && inLeft >= 4 && unit[1].isLowSurrogate() ? 2 : 1;
        *out++ = '?';
        --outLeft;
        in += units * sizeof(QChar);
        inLeft -= units * sizeof(QChar);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    bytes.resize(bytes.size() - outLeft);
    return bytes;
}

QString DecodeLines(const char* bytes, size_t length) {
    QString text = Decode(bytes, length);
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

std::string EncodeLines(const QString& text) {
    QString crlf = text;
    crlf.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    crlf.replace(QChar::LineSeparator, QLatin1Char('\n'));
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return Encode(crlf);
}

LinesTail DecodeLinesTail(const std::string& bytes, size_t from, QChar lastShown) {
    LinesTail tail;
    size_t start = std::min(from, bytes.size());
    if (start > 0) {
        const unsigned char last = static_cast<unsigned char>(bytes[start - 1]);
        if (last == '\r' && start < bytes.size() && bytes[start] == '\n') {
            ++start;  // the CR's line break stands already; its LF adds none
        } else if (last >= 0x80 && lastShown.unicode() == kReplacement) {
            // A byte that was no character alone (a cut-off double-byte character, say):
            // decoded again, with the bytes that follow it now.
            --start;
            tail.remove = 1;
        }
    }
    tail.text = DecodeLines(bytes.data() + start, bytes.size() - start);
    return tail;
}

namespace {

// Sixteen bytes side by side; a comparison gives -1 in each byte where it holds, else 0.
typedef signed char Lanes __attribute__((vector_size(16)));

int SumOfLanes(Lanes counts) {
    int sum = 0;
    for (int lane = 0; lane < 16; ++lane) sum += counts[lane];
    return sum;
}

}  // namespace

int CountLineBreaks(const char* bytes, size_t length) {
    // Every LF, and every CR that no LF follows (the LF is counted already), sixteen bytes
    // at a time; each lane counts up to 127 (a signed byte) before the lanes are summed.
    const Lanes lf = Lanes{} + '\n';
    const Lanes cr = Lanes{} + '\r';
    int breaks = 0;
    size_t i = 0;
    while (i + 17 <= length) {
        Lanes counts{};
        for (int round = 0; round < 127 && i + 17 <= length; ++round, i += 16) {
            Lanes here;
            Lanes following;  // each byte's next one
            std::memcpy(&here, bytes + i, sizeof here);
            std::memcpy(&following, bytes + i + 1, sizeof following);
            counts -= (here == lf) | ((here == cr) & (following != lf));
        }
        breaks += SumOfLanes(counts);
    }
    for (; i < length; ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == length || bytes[i + 1] != '\n')))
            ++breaks;
    return breaks;
}

TextEdit FindEdit(const QString& before, const QString& after, int hint) {
    return platform::FindEdit(
        std::u16string_view(reinterpret_cast<const char16_t*>(before.utf16()),
                            static_cast<size_t>(before.size())),
        std::u16string_view(reinterpret_cast<const char16_t*>(after.utf16()),
                            static_cast<size_t>(after.size())),
        hint);
}

std::string SpliceEdit(const std::string& bytes, int position, int removed,
                       const QString& typed) {
    return Splice(bytes, position, removed, Encode(typed), false);
}

std::string SpliceLinesEdit(const std::string& bytes, int position, int removed,
                            const QString& typed) {
    return Splice(bytes, position, removed, EncodeLines(typed), true);
}

int CountLineBreaksAfter(const char* bytes, size_t length, size_t from, int breaksBefore) {
    int breaks = breaksBefore + CountLineBreaks(bytes + from, length - from);
    // A CR at the end was counted alone; with the LF after it, the pair is one break.
    if (from > 0 && from < length && bytes[from - 1] == '\r' && bytes[from] == '\n') --breaks;
    return breaks;
}

}  // namespace platform::gbk
