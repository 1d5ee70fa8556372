// The wide pill buttons drawn again with a translated label, from the real skin images.

#include "GuiTestSupport.h"
#include "PillLabel.h"
#include "SkinBitmap.h"

#include <gtest/gtest.h>

#include <wx/image.h>

namespace {

// How many pixels of the image in the columns [from, to) differ from the pixel at
// (from, middle height) by more than a little: the ink of a label drawn there.
int InkedPixels(const wxImage& image, int from, int to)
{
    const int y0 = image.GetHeight() / 2;
    const int r = image.GetRed(from, y0), g = image.GetGreen(from, y0), b = image.GetBlue(from, y0);
    int inked = 0;
    for (int x = from; x < to; ++x)
        for (int y = image.GetHeight() / 4; y < image.GetHeight() * 3 / 4; ++y)
            if (std::abs(image.GetRed(x, y) - r) + std::abs(image.GetGreen(x, y) - g) + std::abs(image.GetBlue(x, y) - b) > 120)
                ++inked;
    return inked;
}

TEST(PillLabelTest, ALongerLabelWidensThePillKeepsTheGlyphAndIsDrawnToItsEnd)
{
    ScopedWorkingDir inBinDir{HushwellBinDir()};
    const struct {
        const char* face;
        const char* label;
    } cases[] = {
        {"Resources/save_custom_preset.bmp", "Voreinstellung speichern"},
        {"Resources/delete_custom_preset_pressed.bmp", "\u0423\u0434\u0430\u043b\u0438\u0442\u044c \u043f\u0440\u0435\u0434\u0443\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0443"},
        {"Resources/dark/clear_all_focused.bmp", "\u5168\u90e8\u6e05\u9664"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        const wxBitmapBundle face = LoadSkinBundle(wxString::FromUTF8(c.face));
        ASSERT_TRUE(face.IsOk());
        const wxSize size = face.GetDefaultSize();
        const wxBitmapBundle relabelled = RelabelPillFace(face, wxString::FromUTF8(c.label));
        ASSERT_TRUE(relabelled.IsOk());
        const wxBitmap one = relabelled.GetBitmap(relabelled.GetDefaultSize());
        const wxBitmap two = relabelled.GetBitmap(relabelled.GetDefaultSize() * 2);
        EXPECT_EQ(one.GetHeight(), size.y);
        EXPECT_GE(one.GetWidth(), size.x);
        EXPECT_EQ(two.GetSize(), one.GetSize() * 2) << "sharp at 2x, not a stretched 1x";

        const wxImage before = face.GetBitmap(size).ConvertToImage();
        const wxImage after = one.ConvertToImage();
        // The glyph at the left is the skin's own.
        const int glyphEnd = size.y;
        for (int x = 0; x < glyphEnd; ++x)
            for (int y = 0; y < size.y; ++y)
                ASSERT_EQ(after.GetRed(x, y), before.GetRed(x, y)) << x << "," << y;
        // The label is drawn, and reaches into the last third of the text area: nothing
        // of the old, shorter English label is left beside a cut new one.
        const int textStart = static_cast<int>(size.y * 1.17 + 4);
        const int textEnd = one.GetWidth() - size.y / 2;
        EXPECT_GT(InkedPixels(after, textStart, textEnd), 20);
        if (one.GetWidth() > size.x) {
            EXPECT_GT(InkedPixels(after, textEnd - (textEnd - textStart) / 3, textEnd), 0);
        }
        EXPECT_EQ(InkedPixels(after, textEnd, one.GetWidth() - 4), 0) << "the right cap stays clear";

        // Nothing of the English label is left under a new one.
        const wxImage blank = RelabelPillFace(face, wxS(" ")).GetBitmap(size).ConvertToImage();
        EXPECT_EQ(InkedPixels(blank, textStart, size.x - size.y / 2), 0);
    }
}

} // namespace
