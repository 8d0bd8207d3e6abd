/*
 * Implements a copy-on-write string: copies share one reference-counted Text, and a change first
 * makes sure that this string alone holds its buffer. Replaced serves changes that discard the old
 * text, Writable those that build on it; assignment of raw bytes, the appends, Format and
 * GetBuffer go through one of the two. Release drops a reference and offers a buffer that nobody
 * holds any more to the thread's Spares, from which Take hands it out again. A string without text
 * may have no Text at all, so m_text is checked before use.
 */
#include "platform/CString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Resources.h"

// Buffers whose last string let go of them, kept for the thread's next strings: a string
// assigned over and over (a log handed between the program and a control) takes no new
// memory each time.
struct CString::Spares {
    static constexpr int kCount = 4;
    static constexpr size_t kLargest = 64 * 1024;  // larger buffers are freed at once

    ~Spares();
    Text* Take(size_t length);
    bool Keep(Text* text);

    Text* texts[kCount] = {};
};

namespace {

// Being per thread, the spares need no lock. A buffer joins the spares of the thread that let go
// of it last, whichever thread allocated it.
thread_local CString::Spares t_spares;
thread_local bool t_sparesGone = false;  // the thread is ending: nothing more is kept

}  // namespace

CString::Spares::~Spares() {
    // Set before the buffers go, so that Keep refuses strings released later in the thread's end
    // and Release deletes their buffers.
    t_sparesGone = true;
    for (Text*& text : texts) {
        delete text;
        text = nullptr;
    }
}

// A kept buffer with room for length bytes (the smallest such), else the largest kept.
CString::Text* CString::Spares::Take(size_t length) {
    int best = -1;
    if (!t_sparesGone) {
        for (int i = 0; i < kCount; ++i) {
            if (!texts[i]) continue;
            if (best < 0) {
                best = i;
                continue;
            }
            const size_t room = texts[i]->bytes.capacity();
            const size_t bestRoom = texts[best]->bytes.capacity();
            const bool bestFits = bestRoom >= length;
            // With room for 100, 500 and 200 bytes kept and 150 wanted, best moves from 100 to 500
            // (the first that fits) and then to 200 (a tighter fit). With 1000 wanted none fits,
            // and the 500 stays best.
            if (room >= length ? !bestFits || room < bestRoom : !bestFits && room > bestRoom)
                best = i;
        }
    }
    if (best < 0) return new Text;
    Text* text = texts[best];
    texts[best] = nullptr;
    // The count reached zero when the last string let go; this is the new owner's reference.
    // Relaxed order is enough, since no other string can reach a kept buffer.
    text->refs.store(1, std::memory_order_relaxed);
    return text;
}

// False if the buffer is to be freed instead.
bool CString::Spares::Keep(Text* text) {
    if (t_sparesGone || text->bytes.capacity() > kLargest) return false;
    for (Text*& slot : texts)
        if (!slot) {
            // Clearing keeps the capacity, which is the point of a spare, and means that Take
            // hands out empty bytes.
            text->bytes.clear();
            slot = text;
            return true;
        }
    return false;
}

const std::string& CString::EmptyBytes() {
    static const std::string empty;
    return empty;
}

void CString::Release(Text* text) {
    // Only the caller that takes the count from 1 to 0 goes on. The acquire-release order makes
    // the other threads' use of the bytes finish before they are cleared or freed here.
    if (!text || text->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (!t_spares.Keep(text)) delete text;
}

// Gives bytes that this string alone holds, for a caller that overwrites them: they still contain
// the old text if the buffer was unshared, and are empty if it is a fresh one.
std::string& CString::Replaced(size_t length) {
    if (m_text && m_text->refs.load(std::memory_order_acquire) == 1) return m_text->bytes;
    Text* fresh = t_spares.Take(length);
    Release(m_text);  // shared: the other strings keep it
    m_text = fresh;
    return fresh->bytes;
}

std::string& CString::Writable() {
    if (m_text && m_text->refs.load(std::memory_order_acquire) == 1) return m_text->bytes;
    const std::string& old = Bytes();
    Text* fresh = t_spares.Take(old.size());
    fresh->bytes.assign(old);
    // The old buffer is let go only after the copy, because old refers to its bytes.
    Release(m_text);
    m_text = fresh;
    return fresh->bytes;
}

CString::CString(const char* text) {
    if (text && *text) Assign(text, std::strlen(text));
}

CString::CString(const char* bytes, int length) {
    if (length > 0) Assign(bytes, static_cast<size_t>(length));
}

CString& CString::operator=(const CString& other) noexcept {
    // Covers self-assignment as well as two strings that already share a buffer, where the count
    // must not change.
    if (m_text == other.m_text) return *this;
    if (other.m_text) other.m_text->refs.fetch_add(1, std::memory_order_relaxed);
    Release(m_text);
    m_text = other.m_text;
    return *this;
}

CString& CString::operator=(CString&& other) noexcept {
    if (this == &other) return *this;
    Release(m_text);
    m_text = other.m_text;
    // The reference moved over without touching the count, so the source must give up its pointer
    // or the buffer would be released twice.
    other.m_text = nullptr;
    return *this;
}

void CString::Assign(const char* bytes, size_t length) {
    if (length == 0) {
        Empty();
        return;
    }
    Replaced(length).assign(bytes, length);
}

void CString::Empty() {
    if (m_text && m_text->refs.load(std::memory_order_acquire) == 1) {
        // An unshared buffer is kept with its capacity for the next assignment; a shared one is
        // left to the other strings.
        m_text->bytes.clear();
        return;
    }
    Release(m_text);
    m_text = nullptr;
}

CString& CString::operator=(const char* text) {
    if (text)
        Assign(text, std::strlen(text));
    else
        Empty();
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text && *text) Writable().append(text);
    return *this;
}

CString& CString::operator+=(const CString& text) {
    if (text.IsEmpty()) return *this;
    if (&text == this) {
        const CString copy(text);  // the bytes stay while this string's own grow
        Writable().append(copy.Bytes());
        return *this;
    }
    Writable().append(text.Bytes());
    return *this;
}

CString& CString::operator+=(char ch) {
    Writable().push_back(ch);
    return *this;
}

namespace {

// The conversions the program's own formats use (%s, %d, %i, %u, a zero flag, a width),
// written without the C library's general machinery; false, with out unfinished, for
// anything else.
bool FormatSimply(std::string& out, const char* format, va_list args) {
    out.clear();
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            const char* text = at;
            while (at[1] != '\0' && at[1] != '%') ++at;
            // A run of ordinary characters is appended in one piece; at stops on its last
            // character, and the loop's own step moves past it.
            out.append(text, static_cast<size_t>(at - text + 1));
            continue;
        }
        ++at;
        if (*at == '%') {
            out.push_back('%');
            continue;
        }
        const bool zeros = *at == '0';
        if (zeros) ++at;
        size_t width = 0;
        for (; *at >= '0' && *at <= '9'; ++at) {
            width = width * 10 + static_cast<size_t>(*at - '0');
            // Stops the width before it can overflow; Format then leaves the whole text to
            // vsnprintf.
            if (width > 1024) return false;
        }
        if (*at == 's' && !zeros) {
            const char* text = va_arg(args, const char*);
            if (text == nullptr) return false;
            const size_t length = std::strlen(text);
            if (length < width) out.append(width - length, ' ');
            out.append(text, length);
        } else if (*at == 'd' || *at == 'i' || *at == 'u') {
            unsigned long long magnitude = 0;
            bool negative = false;
            if (*at == 'u') {
                magnitude = va_arg(args, unsigned);
            } else {
                const int value = va_arg(args, int);
                negative = value < 0;
                // Negating in the unsigned type also works for the smallest int, whose positive
                // value an int cannot hold: -2147483648 gives 2147483648.
                magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
            }
            char digits[24];
            size_t count = 0;
            do {
                // Digits come out lowest first and are appended in reverse below; the do loop
                // gives zero its one digit.
                digits[count++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            const size_t length = count + (negative ? 1 : 0);
            const size_t pad = length < width ? width - length : 0;
            // Spaces go before the sign and zeros after it: -42 has length 3, so a width of 5
            // gives "  -42", or "-0042" with the zero flag.
            if (!zeros) out.append(pad, ' ');
            if (negative) out.push_back('-');
            if (zeros) out.append(pad, '0');
            while (count > 0) out.push_back(digits[--count]);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

void CString::Format(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // FormatSimply may have read some arguments before it gives up, so the fallback needs a list
    // that still starts at the first one.
    va_copy(again, args);
    std::string text;  // the arguments may be this string's own bytes
    const bool done = FormatSimply(text, format, args);
    va_end(args);
    if (!done) {
        va_list once_more;
        // The measuring call uses up its list, so the writing call gets another.
        va_copy(once_more, again);
        const int length = std::vsnprintf(nullptr, 0, format, again);
        if (length < 0) {
            text.clear();
        } else {
            text.resize(static_cast<size_t>(length));
            std::vsnprintf(text.data(), static_cast<size_t>(length) + 1, format, once_more);
        }
        va_end(once_more);
    }
    va_end(again);
    if (text.empty()) {
        Empty();
        return;
    }
    // Swapping hands over the finished text without copying it. This string's old bytes stay
    // untouched until here, after the last argument has been read.
    Replaced(text.size()).swap(text);
}

BOOL CString::LoadString(UINT id) {
    // An unknown id leaves the string as it was.
    const char* text = FindStringResource(id);
    if (!text) return FALSE;
    *this = text;
    return TRUE;
}

// The bytes are made this string's own before the pointer goes out. Any growth is filled with
// zeros, so ReleaseBuffer can find the end of a shorter text written there.
char* CString::GetBuffer(int minLength) {
    std::string& bytes = Writable();
    if (minLength > 0 && bytes.size() < static_cast<size_t>(minLength))
        bytes.resize(static_cast<size_t>(minLength));
    return bytes.data();
}

void CString::ReleaseBuffer(int newLength) {
    std::string& bytes = Writable();
    // A negative length means up to the first NUL. A length beyond the current size changes
    // nothing.
    if (newLength < 0)
        bytes.resize(std::strlen(bytes.c_str()));
    else if (static_cast<size_t>(newLength) <= bytes.size())
        bytes.resize(static_cast<size_t>(newLength));
}
