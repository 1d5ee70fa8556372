#include "PillLabel.h"

#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>

namespace {

int Distance(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    return std::abs(image.GetRed(x, y) - r) + std::abs(image.GetGreen(x, y) - g) + std::abs(image.GetBlue(x, y) - b);
}

// One density of the face. The skin draws the label from 1.17 heights (plus 4 px) from
// the left, centred in height, in bold at 12.5 px per 32 px of height.
wxBitmap Relabel(const wxBitmap& bitmap, const wxString& label, int minWidth)
{
    const wxImage original = bitmap.ConvertToImage();
    const int w = original.GetWidth();
    const int h = original.GetHeight();
    const double scale = h / 32.0;
    const int labelStart = static_cast<int>(std::floor(h * 1.17 + 4 * scale));
    const int cap = h / 2;
    if (labelStart + cap >= w)
        return bitmap;

    // The fill just before the label, and the ink: the pixel of the old label that
    // differs most from the fill.
    const int fillX = labelStart - 1;
    const unsigned char fr = original.GetRed(fillX, h / 2), fg = original.GetGreen(fillX, h / 2),
                        fb = original.GetBlue(fillX, h / 2);
    int inkX = fillX, inkY = h / 2, best = -1;
    for (int x = labelStart; x < w - cap; ++x)
        for (int y = h / 4; y < h - h / 4; ++y)
            if (const int d = Distance(original, x, y, fr, fg, fb); d > best) {
                best = d;
                inkX = x;
                inkY = y;
            }
    const wxColour ink(original.GetRed(inkX, inkY), original.GetGreen(inkX, inkY), original.GetBlue(inkX, inkY));

    wxFont font(wxFontInfo(wxSize(0, static_cast<int>(std::lround(12.5 * scale * 1.2)))).Bold().Family(wxFONTFAMILY_SWISS));
    int textWidth = 0, textHeight = 0;
    {
        wxBitmap probe(1, 1);
        wxMemoryDC dc(probe);
        dc.SetFont(font);
        dc.GetTextExtent(label, &textWidth, &textHeight);
    }
    const int width = std::max({w, labelStart + textWidth + cap, minWidth});

    // Left part as drawn; the middle repeats the fill column; the right cap as drawn.
    wxImage image(width, h);
    image.InitAlpha();
    const bool hasAlpha = original.HasAlpha();
    const auto copyColumn = [&](int from, int to) {
        for (int y = 0; y < h; ++y) {
            image.SetRGB(to, y, original.GetRed(from, y), original.GetGreen(from, y), original.GetBlue(from, y));
            image.SetAlpha(to, y, hasAlpha ? original.GetAlpha(from, y) : 255);
        }
    };
    for (int x = 0; x < labelStart; ++x)
        copyColumn(x, x);
    for (int x = labelStart; x < width - cap; ++x)
        copyColumn(fillX, x);
    for (int x = 0; x < cap; ++x)
        copyColumn(w - cap + x, width - cap + x);

    wxBitmap result(image, 32);
    {
        wxMemoryDC dc(result);
        dc.SetFont(font);
        dc.SetTextForeground(ink);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(label, labelStart, (h - textHeight) / 2);
    }
    return result;
}

} // namespace

wxBitmapBundle RelabelPillFace(const wxBitmapBundle& face, const wxString& label)
{
    if (!face.IsOk())
        return face;
    const wxSize size = face.GetDefaultSize();
    const wxBitmap single = face.GetBitmap(size);
    const wxBitmap dense = face.GetBitmap(size * 2);
    if (!single.IsOk() || !dense.IsOk())
        return face;
    // Both densities end up exactly twice as wide as each other.
    wxBitmap one = Relabel(single, label, 0);
    wxBitmap two = Relabel(dense, label, one.GetWidth() * 2);
    if (two.GetWidth() > one.GetWidth() * 2) {
        one = Relabel(single, label, (two.GetWidth() + 1) / 2);
        two = Relabel(dense, label, one.GetWidth() * 2);
    }
    return wxBitmapBundle::FromBitmaps(one, two);
}
