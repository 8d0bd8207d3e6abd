#include "platform/CString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

void CString::Format(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        m_bytes.clear();
        return;
    }
    m_bytes.resize(static_cast<size_t>(length));
    std::vsnprintf(m_bytes.data(), static_cast<size_t>(length) + 1, format, again);
    va_end(again);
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
