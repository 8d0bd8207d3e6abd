#include "platform/CString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Resources.h"

CString::CString(const char* text) : m_bytes(text ? text : "") {}

CString::CString(const char* bytes, int length)
    : m_bytes(bytes, length > 0 ? static_cast<size_t>(length) : 0) {}

CString& CString::operator=(const char* text) {
    if (text)
        m_bytes.assign(text);
    else
        m_bytes.clear();
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text) m_bytes.append(text);
    return *this;
}

CString& CString::operator+=(const CString& text) {
    m_bytes.append(text.m_bytes);
    return *this;
}

CString& CString::operator+=(char ch) {
    m_bytes.push_back(ch);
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
                magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
            }
            char digits[24];
            size_t count = 0;
            do {
                digits[count++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            const size_t length = count + (negative ? 1 : 0);
            const size_t pad = length < width ? width - length : 0;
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
    va_copy(again, args);
    std::string text;  // the arguments may be this string's own bytes
    const bool done = FormatSimply(text, format, args);
    va_end(args);
    if (done) {
        va_end(again);
        m_bytes.swap(text);
        return;
    }
    va_list once_more;
    va_copy(once_more, again);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length < 0) {
        va_end(once_more);
        m_bytes.clear();
        return;
    }
    m_bytes.resize(static_cast<size_t>(length));
    std::vsnprintf(m_bytes.data(), static_cast<size_t>(length) + 1, format, once_more);
    va_end(once_more);
}

BOOL CString::LoadString(UINT id) {
    const char* text = FindStringResource(id);
    if (!text) return FALSE;
    m_bytes.assign(text);
    return TRUE;
}

char* CString::GetBuffer(int minLength) {
    if (minLength > 0 && m_bytes.size() < static_cast<size_t>(minLength))
        m_bytes.resize(static_cast<size_t>(minLength));
    return m_bytes.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0)
        m_bytes.resize(std::strlen(m_bytes.c_str()));
    else if (static_cast<size_t>(newLength) <= m_bytes.size())
        m_bytes.resize(static_cast<size_t>(newLength));
}
