// CString: 8-bit text in the GBK code page, held as bytes. Copies share one buffer until
// one of them is written.
#pragma once

#include <atomic>
#include <string>

#include "platform/Types.h"

class CString {
public:
    CString() = default;
    CString(const char* text);  // NOLINT: converts like a literal
    CString(const char* bytes, int length);
    CString(const CString& other) noexcept : m_text(other.m_text) {
        if (m_text) m_text->refs.fetch_add(1, std::memory_order_relaxed);
    }
    CString(CString&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
    ~CString() { Release(m_text); }
    CString& operator=(const CString& other) noexcept;
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);

    int GetLength() const { return static_cast<int>(Bytes().size()); }
    BOOL IsEmpty() const { return Bytes().empty(); }
    void Empty();
    const char* GetString() const { return Bytes().c_str(); }
    operator LPCTSTR() const { return GetString(); }  // NOLINT: as the terminal uses it
    char GetAt(int index) const { return Bytes()[static_cast<size_t>(index)]; }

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
    const std::string& Bytes() const { return m_text ? m_text->bytes : EmptyBytes(); }
    void Assign(const char* bytes, size_t length);
    // Both hold one buffer, so the same text, without comparing it.
    bool SharesBufferWith(const CString& other) const { return m_text == other.m_text; }

    friend bool operator==(const CString& a, const CString& b) {
        return a.m_text == b.m_text || a.Bytes() == b.Bytes();
    }
    friend bool operator==(const CString& a, const char* b) { return a.Bytes() == b; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }

    struct Spares;  // buffers kept for reuse

private:
    struct Text {
        std::atomic<int> refs{1};
        std::string bytes;
    };

    static const std::string& EmptyBytes();
    static void Release(Text* text);
    // The bytes, this string's own, to change.
    std::string& Writable();
    // This string's own bytes, their old value not kept; room for length bytes at least.
    std::string& Replaced(size_t length);

    Text* m_text = nullptr;  // nullptr: empty
};
