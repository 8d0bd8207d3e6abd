// The program file's version record and icon are the terminal's own resource tables'; its
// manifest asks for no more rights than the user's.
#include "win32/Win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "win32/Gbk.h"

namespace {

// The program file, as ZARVIO_EXE names it.
std::wstring ProgramFile() {
    // An unset variable gives an empty path, so each test asserts that the path isn't empty before
    // it relies on the file.
    const char* path = std::getenv("ZARVIO_EXE");
    return path ? platform::gbk::Wide(path) : std::wstring();
}

// Holds the raw version block. VerQueryValueW hands back pointers into data, so Value copies the
// text out before returning it.
struct FileVersion {
    std::vector<unsigned char> data;
    // Returns "-" for a field the block lacks and an empty string for one present without text, so
    // the two cases differ in a comparison. Block 080404B0 and name FileVersion give the path
    // \StringFileInfo\080404B0\FileVersion.
    std::wstring Value(const wchar_t* block, const wchar_t* name) const {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
        if (!::VerQueryValueW(data.data(), path.c_str(), &value, &length) || !value) return L"-";
        return length ? std::wstring(static_cast<const wchar_t*>(value)) : std::wstring();
    }
};

TEST(ProgramFile, VersionRecordIsTheTerminalsRecord) {
    const std::wstring file = ProgramFile();
    ASSERT_FALSE(file.empty()) << "ZARVIO_EXE is not set";
    WinDWORD ignored = 0;
    const WinDWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    // Zero is how the size call reports failure, so the test stops here before it sizes the buffer
    // from it.
    ASSERT_GT(size, 0u);
    FileVersion version;
    version.data.resize(size);
    ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, version.data.data()));

    const VersionRecord* record = FindVersionRecord();
    ASSERT_NE(nullptr, record);
    const std::wstring block = platform::gbk::Decode(record->translation);
    struct Field {
        const wchar_t* name;
        const char* value;
    };
    const Field fields[] = {
        {L"FileVersion", record->fileVersion},         {L"ProductVersion", record->productVersion},
        {L"InternalName", record->internalName},       {L"OriginalFilename", record->originalFilename},
        {L"ProductName", record->productName},         {L"FileDescription", record->fileDescription},
        {L"CompanyName", record->companyName},         {L"LegalCopyright", record->legalCopyright},
        {L"LegalTrademarks", record->legalTrademarks},
    };
    // EXPECT rather than ASSERT lets one run report every differing field, each with its name.
    for (const Field& field : fields)
        EXPECT_EQ(platform::gbk::Decode(field.value), version.Value(block.c_str(), field.name))
            << platform::gbk::Encode(std::wstring(field.name));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(version.data.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // Four bytes are exactly one pair of WORDs, language then code page. A second pair would make
    // it 8 and fail, and a shorter value must not reach the reads below.
    ASSERT_EQ(4u, length);
    const auto* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(0x0804, translation[0]);
    EXPECT_EQ(0x04B0, translation[1]);

    void* fixed = nullptr;
    ASSERT_TRUE(::VerQueryValueW(version.data.data(), L"\\", &fixed, &length));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // Each half packs two 16-bit numbers, high one first: 0x00010000 is 1.0 and 0x00000001 is 0.1,
    // together version 1.0.0.1.
    EXPECT_EQ(0x00010000u, info->dwFileVersionMS);
    EXPECT_EQ(0x00000001u, info->dwFileVersionLS);
}

// A resource of the program file, as its bytes; empty where it has none.
std::string ProgramResource(int id, int type) {
    // Mapped as data, the program's code doesn't run. A failed load also returns an empty string,
    // just like an absent resource.
    HMODULE module = ::LoadLibraryExW(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return std::string();
    std::string bytes;
    if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type))) {
        // The locked pointer lies inside the mapped module, so the bytes are copied before
        // FreeLibrary.
        if (const void* data = ::LockResource(::LoadResource(module, found)))
            bytes.assign(static_cast<const char*>(data), ::SizeofResource(module, found));
    }
    ::FreeLibrary(module);
    return bytes;
}

TEST(ProgramFile, CarriesIcon128WithBothImages) {
    ASSERT_FALSE(ProgramFile().empty());
    const std::string group = ProgramResource(128, 14);  // RT_GROUP_ICON
    // Three WORDs are 6 bytes, which covers the copy of bytes 4 and 5 below.
    ASSERT_GE(group.size(), 3 * sizeof(WORD));
    WORD images = 0;  // the third field of the group's header
    std::memcpy(&images, group.data() + 2 * sizeof(WORD), sizeof images);
    EXPECT_EQ(2, images);
}

// Started by anyone, it runs as that user: Windows never asks to raise its rights.
TEST(ProgramFile, ManifestRunsAsTheInvokingUser) {
    ASSERT_FALSE(ProgramFile().empty());
    const std::string manifest = ProgramResource(1, 24);  // RT_MANIFEST
    const size_t trust = manifest.find("<trustInfo");
    // Matched literally, so a different attribute order or spacing in the manifest fails too.
    const size_t level = manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>");
    EXPECT_NE(std::string::npos, trust) << manifest;
    EXPECT_NE(std::string::npos, level) << manifest;
    // The order alone proves little: npos is the largest size_t, so a missing level would still
    // pass here. The two checks above catch that.
    EXPECT_LT(trust, level);
}

}  // namespace
