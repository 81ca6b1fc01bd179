// The version resource, the manifest and the icon of ScrivelInstaller.exe as built.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ScrivelConfig.h"

namespace {

// An unset variable counts as empty, since std::string must not be built from null. A build folder
// /b gives Z:\b\ScrivelInstaller.exe.
std::string ExePath()
{
    const char* build = std::getenv("SCRIVEL_BINARY_DIR");
    std::string path = std::string("Z:") + (build ? build : "") + "/ScrivelInstaller.exe";
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Maps the exe as data, so its resources can be read without running its code. It owns the handle,
// and two copies would free it twice. After a failed load get() is null, which a test must check
// first.
class Module {
public:
    Module() : m_h(::LoadLibraryExA(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~Module()
    {
        if (m_h)
            ::FreeLibrary(m_h);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    HMODULE get() const { return m_h; }

private:
    HMODULE m_h;
};

// Looks under language 0409 (US English) and code page 04e4, hex for 1252. An absent name gives
// "<missing>", so it differs from a value that is present but empty.
std::string StringValue(const std::vector<char>& info, const char* name)
{
    std::string key = std::string("\\StringFileInfo\\040904e4\\") + name;
    void* value = nullptr;
    UINT len = 0;
    if (!::VerQueryValueA(info.data(), key.c_str(), &value, &len) || !value)
        return "<missing>";
    return static_cast<const char*>(value);
}

}  // namespace

TEST(ExecutableResources, VersionIs1001WithTheExecutableNames)
{
    std::string path = ExePath();
    DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_NE(0u, size) << path;
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    // MAKELONG takes the low word first: (0, 1) is 0x00010000, version 1.0, and (1, 0) below is
    // 0x00000001, the 0.1 after it. Together they make 1.0.0.1.
    EXPECT_EQ(MAKELONG(0, 1), static_cast<LONG>(fixed->dwFileVersionMS));
    EXPECT_EQ(MAKELONG(1, 0), static_cast<LONG>(fixed->dwFileVersionLS));
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    EXPECT_EQ("ScrivelInstaller.exe", StringValue(info, "InternalName"));
    EXPECT_EQ("ScrivelInstaller.exe", StringValue(info, "OriginalFilename"));
    EXPECT_EQ("1.0.0.1", StringValue(info, "FileVersion"));
}

TEST(ExecutableResources, CommentsTellADemoKeyBuild)
{
    std::string path = ExePath();
    DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_NE(0u, size) << path;
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
#if SCRIVEL_DEMO_KEY_BUILD
    EXPECT_EQ("Demo key build: trusts a test key, not for release", StringValue(info, "Comments"));
#else
    // The entry has to exist and be empty: "<missing>" would fail here.
    EXPECT_EQ("", StringValue(info, "Comments"));
#endif
}

TEST(ExecutableResources, ManifestAsksForTheInvokersRightsAndNothingElse)
{
    Module exe;
    ASSERT_NE(nullptr, exe.get());
    // Type 24 is RT_MANIFEST.
    HRSRC res = ::FindResourceA(exe.get(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(nullptr, res);
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(exe.get(), res)));
    // The resource need not end in a zero byte, so its length comes from SizeofResource.
    std::string manifest(data, ::SizeofResource(exe.get(), res));
    EXPECT_NE(std::string::npos, manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));
    EXPECT_EQ(std::string::npos, manifest.find("<dependency")) << "declares nothing else";
    EXPECT_EQ(std::string::npos, manifest.find("<compatibility"));
}

TEST(ExecutableResources, IconHasA32And16PixelImage)
{
    Module exe;
    ASSERT_NE(nullptr, exe.get());
    for (int size : { 32, 16 }) {
        // LoadImageA scales to the size asked for, so the sizes really stored are checked in the
        // group directory below.
        HICON icon = static_cast<HICON>(::LoadImageA(exe.get(), MAKEINTRESOURCEA(128), IMAGE_ICON, size, size, 0));
        ASSERT_NE(nullptr, icon) << size;
        ICONINFO ii = {};
        // GetIconInfo makes bitmaps that the caller must delete; an icon without colour has only
        // the mask.
        ASSERT_TRUE(::GetIconInfo(icon, &ii));
        BITMAP bm = {};
        ::GetObjectA(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
        EXPECT_EQ(size, bm.bmWidth);
        if (ii.hbmColor)
            ::DeleteObject(ii.hbmColor);
        ::DeleteObject(ii.hbmMask);
        ::DestroyIcon(icon);
    }
    HRSRC group = ::FindResourceA(exe.get(), MAKEINTRESOURCEA(128), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(nullptr, group);
    const BYTE* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(exe.get(), group)));
    ASSERT_EQ(2, dir[4]);  // two images
    for (int i = 0; i < 2; ++i) {
        // Entries of 14 bytes follow the 6-byte header, so they start at 6 and 20. Byte 0 is the
        // width, and the 32 pixel image must come first.
        const BYTE* entry = dir + 6 + 14 * i;
        EXPECT_EQ(i == 0 ? 32 : 16, entry[0]);
        EXPECT_EQ(16, entry[2]) << "16 colours";
        EXPECT_EQ(4, entry[6]) << "4 bits per pixel";
    }
}
