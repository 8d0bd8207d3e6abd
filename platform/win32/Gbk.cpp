#include "win32/Win32.h"

#include <cstring>

#include "win32/Gbk.h"

namespace platform::gbk {
namespace {

const UINT kGbk = 936;

std::wstring ToWide(UINT codePage, const char* bytes, size_t length) {
    if (length == 0) return std::wstring();
    const int count = static_cast<int>(length);
    const int needed = ::MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes, count, text.data(), needed);
    return text;
}

}  // namespace

std::wstring Decode(const char* bytes, size_t length) { return ToWide(kGbk, bytes, length); }

std::wstring Decode(const char* text) { return text ? Decode(text, std::strlen(text)) : std::wstring(); }

std::string Encode(const wchar_t* text, size_t length) {
    if (length == 0) return std::string();
    const int count = static_cast<int>(length);
    const int needed = ::WideCharToMultiByte(kGbk, 0, text, count, nullptr, 0, "?", nullptr);
    if (needed <= 0) return std::string();
    std::string bytes(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(kGbk, 0, text, count, bytes.data(), needed, "?", nullptr);
    return bytes;
}

std::wstring Wide(const char* utf8) {
    return utf8 ? ToWide(CP_UTF8, utf8, std::strlen(utf8)) : std::wstring();
}

}  // namespace platform::gbk
