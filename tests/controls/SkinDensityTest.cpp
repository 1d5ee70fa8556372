// The skin at two densities: every image the generator makes ships with a companion at
// twice the pixels, drawn from the same description (not enlarged), and the loader pairs
// them only when the companion is exactly twice the size.

#include "GuiTestSupport.h"
#include "SkinBitmap.h"
#include "SkinTestSupport.h"

#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/image.h>

#include <cstdlib>

namespace {

// The 2x image averaged down to 1x, against the 1x image: the mean channel difference.
// Text is hinted differently at each size, so the two never agree exactly.
double MeanDifferenceWhenReduced(const wxImage& normal, const wxImage& dense)
{
    double sum = 0;
    for (int y = 0; y < normal.GetHeight(); ++y)
        for (int x = 0; x < normal.GetWidth(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    r += dense.GetRed(2 * x + dx, 2 * y + dy);
                    g += dense.GetGreen(2 * x + dx, 2 * y + dy);
                    b += dense.GetBlue(2 * x + dx, 2 * y + dy);
                }
            sum += std::abs(r / 4 - normal.GetRed(x, y)) + std::abs(g / 4 - normal.GetGreen(x, y))
                   + std::abs(b / 4 - normal.GetBlue(x, y));
        }
    return sum / (3.0 * normal.GetWidth() * normal.GetHeight());
}

// Whether the 2x image is the 1x image with every pixel doubled.
bool IsPixelDoubled(const wxImage& normal, const wxImage& dense)
{
    for (int y = 0; y < dense.GetHeight(); ++y)
        for (int x = 0; x < dense.GetWidth(); ++x)
            if (dense.GetRed(x, y) != normal.GetRed(x / 2, y / 2) || dense.GetGreen(x, y) != normal.GetGreen(x / 2, y / 2)
                || dense.GetBlue(x, y) != normal.GetBlue(x / 2, y / 2))
                return false;
    return true;
}

TEST(SkinDensity, EveryShippedImageHasASharpTwiceAsDenseCompanion)
{
    // The light skin and the dark one.
    for (const wxString folder : {wxString(wxS("/Resources/")), wxString(wxS("/Resources/dark/"))}) {
        SCOPED_TRACE(folder.utf8_string());
        const wxString resources = HushwellBinDir() + folder;
        wxArrayString files;
        wxDir::GetAllFiles(resources, &files, wxS("*.bmp"), wxDIR_FILES);
        int pairs = 0;
        for (const wxString& file : files) {
            if (file.EndsWith(wxS("@2x.bmp")))
                continue;
            SCOPED_TRACE(file.utf8_string());
            const wxImage normal(file, wxBITMAP_TYPE_BMP);
            const wxImage dense(SkinFileAt2x(file), wxBITMAP_TYPE_BMP);
            ASSERT_TRUE(normal.IsOk());
            ASSERT_TRUE(dense.IsOk()) << "no 2x companion";
            ASSERT_EQ(dense.GetSize(), normal.GetSize() * 2);
            EXPECT_LT(MeanDifferenceWhenReduced(normal, dense), 10.0) << "the two densities show different pictures";
            EXPECT_FALSE(IsPixelDoubled(normal, dense)) << "the 2x image is the 1x one enlarged";
            ++pairs;
        }
        // The window's 26 button and logo images and the two panel backgrounds.
        EXPECT_EQ(pairs, 28);
    }
}

TEST(SkinDensity, DarkSkinHasTheLightSkinsNamesAndSizes)
{
    const wxString light = HushwellBinDir() + wxS("/Resources/");
    wxArrayString files;
    wxDir::GetAllFiles(light, &files, wxS("*.bmp"), wxDIR_FILES);
    ASSERT_FALSE(files.empty());
    for (const wxString& file : files) {
        const wxString name = file.AfterLast('/');
        SCOPED_TRACE(name.utf8_string());
        const wxImage day(file, wxBITMAP_TYPE_BMP);
        const wxImage night(light + wxS("dark/") + name, wxBITMAP_TYPE_BMP);
        ASSERT_TRUE(night.IsOk()) << "no dark twin";
        EXPECT_EQ(night.GetSize(), day.GetSize());
        // Dark, not a copy: the corner pixel is the window's paper in each skin.
        EXPECT_LT(night.GetRed(0, 0) + night.GetGreen(0, 0) + night.GetBlue(0, 0),
                  day.GetRed(0, 0) + day.GetGreen(0, 0) + day.GetBlue(0, 0));
    }
    wxArrayString dark;
    wxDir::GetAllFiles(light + wxS("dark/"), &dark, wxS("*.bmp"), wxDIR_FILES);
    EXPECT_EQ(dark.size(), files.size()) << "the dark skin has images the light one lacks";
}

TEST(SkinDensity, CompanionNamesAndPairing)
{
    EXPECT_EQ(SkinFileAt2x(wxS("./Resources/play.bmp")), wxS("./Resources/play@2x.bmp"));
    EXPECT_EQ(SkinFileAt2x(wxS("./Resources/My.Skin/panel")), wxS("./Resources/My.Skin/panel@2x"));

    ScratchResources skin;
    skin.WriteBitmap(wxS("a.bmp"), 4, 3, *wxRED);
    skin.WriteBitmap(wxS("a@2x.bmp"), 8, 6, *wxBLUE);
    skin.WriteBitmap(wxS("b.bmp"), 4, 3, *wxRED);
    skin.WriteBitmap(wxS("b@2x.bmp"), 9, 6, *wxBLUE);  // not twice the size
    skin.WriteBitmap(wxS("c.bmp"), 4, 3, *wxRED);      // no companion

    const wxBitmapBundle paired = LoadSkinBundle(wxS("./Resources/a.bmp"));
    ASSERT_TRUE(paired.IsOk());
    EXPECT_EQ(paired.GetDefaultSize(), wxSize(4, 3));
    const wxImage dense = paired.GetBitmap(wxSize(8, 6)).ConvertToImage();
    EXPECT_TRUE(SameColour(dense, 5, 4, *wxBLUE)) << "the 2x file was not used at 2x";

    for (const wxString& single : {wxS("b.bmp"), wxS("c.bmp")}) {
        SCOPED_TRACE(single.utf8_string());
        const wxBitmapBundle bundle = LoadSkinBundle(wxS("./Resources/") + single);
        ASSERT_TRUE(bundle.IsOk());
        EXPECT_EQ(bundle.GetDefaultSize(), wxSize(4, 3));
        EXPECT_TRUE(SameColour(bundle.GetBitmap(wxSize(8, 6)).ConvertToImage(), 5, 4, *wxRED));
    }
    EXPECT_FALSE(LoadSkinBundle(wxS("./Resources/missing.bmp")).IsOk());
}

} // namespace
