// CString: 8-bit text in the GBK code page, held as bytes.
#pragma once

#include <string>

#include "platform/Types.h"

class CString {
public:
    CString() = default;
    CString(const char* text);  // NOLINT: converts like a literal
    CString(const char* bytes, int length);
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);

    int GetLength() const { return static_cast<int>(m_bytes.size()); }
    BOOL IsEmpty() const { return m_bytes.empty(); }
    void Empty() { m_bytes.clear(); }
    const char* GetString() const { return m_bytes.c_str(); }
    operator LPCTSTR() const { return m_bytes.c_str(); }  // NOLINT: as the terminal uses it
    char GetAt(int index) const { return m_bytes[static_cast<size_t>(index)]; }

    CString& operator+=(const char* text);
    CString& operator+=(const CString& text);
    CString& operator+=(char ch);

    // printf-style formatting; pass text as const char*.
    void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));
    // Loads a string of the string table; FALSE (and unchanged) if there is none.
    BOOL LoadString(UINT id);

    // Room for at least minLength bytes; ReleaseBuffer(-1) takes the text up to its NUL.
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

    // The bytes, for the window layer.
    const std::string& Bytes() const { return m_bytes; }
    void Assign(const char* bytes, size_t length) { m_bytes.assign(bytes, length); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator==(const CString& a, const char* b) { return a.m_bytes == b; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }

private:
    std::string m_bytes;
};
