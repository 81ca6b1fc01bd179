/*
 * Copies pixels from a window, the screen or a bitmap into plain memory, where tests can edit,
 * compare, save and load them. Both captures blit into a 32-bit DIB section and read its bits into
 * a picture, which holds no GDI handle afterwards. The editing methods share one bounds check in
 * Set. SamePicture turns a mismatch into a readable message with a list of pixels and letter maps.
 */
#include "Picture.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

namespace {

// ReleaseDC needs the same window that GetDC was given, so the deleter carries it; null stands for
// the screen.
struct DcReleaser {
    HWND hWnd;
    void operator()(HDC hDC) const { ::ReleaseDC(hWnd, hDC); }
};
struct DcDeleter {
    void operator()(HDC hDC) const { ::DeleteDC(hDC); }
};
struct ObjectDeleter {
    void operator()(void* h) const { ::DeleteObject(static_cast<HGDIOBJ>(h)); }
};

// A top-down 32-bit DIB section and a memory DC holding it.
class CDibCanvas {
public:
    CDibCanvas(int cx, int cy) : m_cx(cx), m_cy(cy), m_dc(::CreateCompatibleDC(nullptr))
    {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
        bmi.bmiHeader.biWidth = cx;
        // A negative height stores the top row first, so that y counts downwards in memory as it
        // does in the picture.
        bmi.bmiHeader.biHeight = -cy;
        bmi.bmiHeader.biPlanes = 1;
        // With four bytes per pixel a row needs no padding, which the offset computed in Read
        // relies on.
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        m_bitmap.reset(::CreateDIBSection(m_dc.get(), &bmi, DIB_RGB_COLORS, &m_pvBits, nullptr, 0));
        m_hOld = ::SelectObject(m_dc.get(), m_bitmap.get());
    }
    // The DIB section must leave the DC before the members are destroyed: m_bitmap is declared
    // after m_dc, so it is deleted first, and a bitmap still selected into a DC cannot be deleted.
    ~CDibCanvas() { ::SelectObject(m_dc.get(), m_hOld); }
    CDibCanvas(const CDibCanvas&) = delete;
    CDibCanvas& operator=(const CDibCanvas&) = delete;

    HDC Dc() const { return m_dc.get(); }
    // GDI may hold drawing calls back in a batch, so they are flushed before the bits are read
    // directly.
    CPicture Read() const
    {
        ::GdiFlush();
        CPicture picture(m_cx, m_cy, 0);
        const BYTE* bits = static_cast<const BYTE*>(m_pvBits);
        for (int y = 0; y < m_cy; ++y)
            for (int x = 0; x < m_cx; ++x) {
                // In a canvas 27 wide, pixel (2, 1) starts at byte (27 + 2) * 4 = 116.
                const BYTE* p = bits + (y * m_cx + x) * 4;  // blue, green, red, unused
                picture.Set(x, y, RGB(p[2], p[1], p[0]));
            }
        return picture;
    }

private:
    int m_cx;
    int m_cy;
    std::unique_ptr<HDC__, DcDeleter> m_dc;
    void* m_pvBits = nullptr;
    std::unique_ptr<void, ObjectDeleter> m_bitmap;
    HGDIOBJ m_hOld = nullptr;
};

std::string Hex(COLORREF clr)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%02X%02X%02X", GetRValue(clr), GetGValue(clr), GetBValue(clr));
    return buf;
}

}  // namespace

// Negative sizes become 0, so an inverted rectangle such as { 2, 2, 1, 1 } gives an empty picture.
CPicture::CPicture(int cx, int cy, COLORREF clrFill)
    : m_cx(std::max(cx, 0)), m_cy(std::max(cy, 0)), m_pixels(static_cast<size_t>(m_cx * m_cy), clrFill)
{
}

// The rectangle is in client coordinates, or in screen coordinates when the window is null.
// Nothing is repainted here; the result is what is on display at that moment.
CPicture CPicture::FromWindow(HWND hWnd, const RECT& rc)
{
    CDibCanvas canvas(rc.right - rc.left, rc.bottom - rc.top);
    std::unique_ptr<HDC__, DcReleaser> window(::GetDC(hWnd), DcReleaser{ hWnd });
    ::BitBlt(canvas.Dc(), 0, 0, rc.right - rc.left, rc.bottom - rc.top, window.get(), rc.left, rc.top, SRCCOPY);
    return canvas.Read();
}

// The caller keeps the bitmap and must not have it selected into another DC, since a bitmap fits
// into only one at a time. It is selected out again before the return.
CPicture CPicture::FromBitmap(HBITMAP hBitmap, int cx, int cy)
{
    CDibCanvas canvas(cx, cy);
    std::unique_ptr<HDC__, DcDeleter> source(::CreateCompatibleDC(nullptr));
    HGDIOBJ hOld = ::SelectObject(source.get(), hBitmap);
    ::BitBlt(canvas.Dc(), 0, 0, cx, cy, source.get(), 0, 0, SRCCOPY);
    ::SelectObject(source.get(), hOld);
    return canvas.Read();
}

// Pixels outside the picture are dropped without an error, which lets Fill and Paste take
// rectangles that reach over the border.
void CPicture::Set(int x, int y, COLORREF clr)
{
    if (x >= 0 && y >= 0 && x < m_cx && y < m_cy)
        m_pixels[static_cast<size_t>(y * m_cx + x)] = clr;
}

void CPicture::Fill(const RECT& rc, COLORREF clr)
{
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            Set(x, y, clr);
}

// Copies the upper left part of the source, cut at the right and bottom of rc and never stretched.
// A 16 x 16 source pasted into { 5, 2, 21, 13 } loses its last five rows.
void CPicture::Paste(const CPicture& src, const RECT& rc)
{
    for (int y = 0; y < src.Height() && rc.top + y < rc.bottom; ++y)
        for (int x = 0; x < src.Width() && rc.left + x < rc.right; ++x)
            Set(rc.left + x, rc.top + y, src.At(x, y));
}

CPicture CPicture::Crop(const RECT& rc) const
{
    CPicture part(rc.right - rc.left, rc.bottom - rc.top, 0);
    // The loops use the size of the new picture, already raised to 0 where rc is inverted.
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x)
            part.Set(x, y, At(rc.left + x, rc.top + y));
    return part;
}

bool CPicture::Contains(COLORREF clr) const
{
    return std::find(m_pixels.begin(), m_pixels.end(), clr) != m_pixels.end();
}

bool CPicture::SaveBmp(const std::string& path) const
{
    // BMP rows are padded to a multiple of four bytes: 27 pixels take 81 bytes and are stored in
    // 84.
    const int stride = (m_cx * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * m_cy);
    info.biSize = sizeof(info);
    info.biWidth = m_cx;
    info.biHeight = m_cy;  // bottom-up
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f)
        return false;
    std::fwrite(&file, sizeof(file), 1, f.get());
    std::fwrite(&info, sizeof(info), 1, f.get());
    std::vector<BYTE> row(static_cast<size_t>(stride), 0);
    // The positive height in the header promises the bottom row first, so the rows are written
    // from the last to the first.
    for (int y = m_cy - 1; y >= 0; --y) {
        for (int x = 0; x < m_cx; ++x) {
            COLORREF clr = At(x, y);
            row[static_cast<size_t>(x * 3)] = GetBValue(clr);
            row[static_cast<size_t>(x * 3 + 1)] = GetGValue(clr);
            row[static_cast<size_t>(x * 3 + 2)] = GetRValue(clr);
        }
        std::fwrite(row.data(), row.size(), 1, f.get());
    }
    return std::ferror(f.get()) == 0;
}

// Reads uncompressed files with 24 or 32 bits per pixel. Any failure gives a default-constructed
// picture, so the caller sees no reason for it.
CPicture CPicture::LoadBmp(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return CPicture();
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    if (std::fread(&file, sizeof(file), 1, f.get()) != 1 || std::fread(&info, sizeof(info), 1, f.get()) != 1)
        return CPicture();
    const int bytes = info.biBitCount / 8;
    if (file.bfType != 0x4D42 || info.biCompression != BI_RGB || (bytes != 3 && bytes != 4) || info.biWidth <= 0)
        return CPicture();
    const int cx = info.biWidth;
    const bool topDown = info.biHeight < 0;
    const int cy = topDown ? -info.biHeight : info.biHeight;
    const size_t stride = static_cast<size_t>((cx * bytes + 3) & ~3);
    // A height of 0 makes this buffer empty; fread then returns 0 and the file counts as
    // unreadable.
    std::vector<BYTE> rows(stride * static_cast<size_t>(cy));
    if (std::fseek(f.get(), static_cast<long>(file.bfOffBits), SEEK_SET) != 0 ||
        std::fread(rows.data(), rows.size(), 1, f.get()) != 1)
        return CPicture();
    CPicture picture(cx, cy, 0);
    for (int y = 0; y < cy; ++y) {
        // In a bottom-up file of 24 rows, picture row 0 is stored row 23.
        const BYTE* row = rows.data() + stride * static_cast<size_t>(topDown ? y : cy - 1 - y);
        for (int x = 0; x < cx; ++x) {
            const BYTE* p = row + x * bytes;  // blue, green, red
            picture.Set(x, y, RGB(p[2], p[1], p[0]));
        }
    }
    return picture;
}

::testing::AssertionResult SamePicture(const CPicture& expected, const CPicture& actual)
{
    // Sizes are compared first because the loops below index both pictures by the expected size.
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height())
        return ::testing::AssertionFailure() << "size " << actual.Width() << " x " << actual.Height()
                                             << ", expected " << expected.Width() << " x " << expected.Height();
    if (expected == actual)
        return ::testing::AssertionSuccess();

    std::map<COLORREF, char> legend;
    // Letters are given in order of first appearance, so the top-left pixel of the expected
    // picture is always a. Both maps share the legend, and equal letters mean equal colours until
    // the 26 letters run out; every further colour is shown as a question mark.
    auto letter = [&legend](COLORREF clr) {
        auto it = legend.find(clr);
        if (it != legend.end())
            return it->second;
        const char next = static_cast<char>(legend.size() < 26 ? 'a' + legend.size() : '?');
        legend.emplace(clr, next);
        return next;
    };
    std::ostringstream diff;
    std::ostringstream maps;
    int nDiffering = 0;
    maps << "expected         | actual\n";
    for (int y = 0; y < expected.Height(); ++y) {
        std::string e, a;
        for (int x = 0; x < expected.Width(); ++x) {
            e += letter(expected.At(x, y));
            a += letter(actual.At(x, y));
            // The counter goes up only when the pixels differ, and still does after the list stops
            // at 20 entries, so the message gives the full number.
            if (expected.At(x, y) != actual.At(x, y) && ++nDiffering <= 20)
                diff << "  (" << x << ", " << y << "): " << Hex(actual.At(x, y)) << ", expected "
                     << Hex(expected.At(x, y)) << "\n";
        }
        maps << e << " | " << a << "\n";
    }
    std::ostringstream names;
    for (const auto& entry : legend)
        names << entry.second << "=" << Hex(entry.first) << " ";
    return ::testing::AssertionFailure() << nDiffering << " pixels differ:\n"
                                         << diff.str() << maps.str() << "legend: " << names.str();
}

std::string ScreenshotPath(const std::string& name)
{
    // Wine maps drive Z: to the Unix root by default, so an absolute Unix directory becomes a
    // Windows path. CreateDirectoryA makes only the last level, so the parent must exist; its
    // result is ignored because the directory is often there already.
    std::string dir = std::string("Z:") + SCRIVEL_SCREENSHOT_DIR;
    std::replace(dir.begin(), dir.end(), '/', '\\');
    ::CreateDirectoryA(dir.c_str(), nullptr);
    return dir + "\\" + name + ".bmp";
}
