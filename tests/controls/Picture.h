// A grid of pixel colours, read back from a window or built by a test, and a
// comparison that names every differing pixel.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CPicture {
public:
    CPicture() = default;
    CPicture(int cx, int cy, COLORREF clrFill);

    // The pixels of rc (client coordinates of hWnd) as the window shows them;
    // with no window, of the screen.
    static CPicture FromWindow(HWND hWnd, const RECT& rc);
    // The pixels of a whole bitmap.
    static CPicture FromBitmap(HBITMAP hBitmap, int cx, int cy);

    int Width() const { return m_cx; }
    int Height() const { return m_cy; }
    COLORREF At(int x, int y) const { return m_pixels[static_cast<size_t>(y * m_cx + x)]; }
    void Set(int x, int y, COLORREF clr);  // ignored outside the grid
    void Fill(const RECT& rc, COLORREF clr);
    // Copies the part of src that fits into rc, src's (0, 0) at rc's top-left.
    void Paste(const CPicture& src, const RECT& rc);
    CPicture Crop(const RECT& rc) const;
    bool Contains(COLORREF clr) const;

    // Writes a 24-bit BMP file (a Windows path).
    bool SaveBmp(const std::string& path) const;
    // Reads an uncompressed 24- or 32-bit BMP file (a Windows path); an
    // empty picture when the file cannot be read as one.
    static CPicture LoadBmp(const std::string& path);

    friend bool operator==(const CPicture& a, const CPicture& b)
    {
        return a.m_cx == b.m_cx && a.m_cy == b.m_cy && a.m_pixels == b.m_pixels;
    }

private:
    int m_cx = 0;
    int m_cy = 0;
    std::vector<COLORREF> m_pixels;
};

// Equal size and pixels; otherwise lists the differences and shows both
// pictures, one letter per colour of the legend printed with them.
::testing::AssertionResult SamePicture(const CPicture& expected, const CPicture& actual);

// A folder of the build for pictures that people look at.
std::string ScreenshotPath(const std::string& name);
