/*
 * Checks CreateShortcut, ListShortcuts and ResolveLinks against real links on disk. Each test runs
 * on its own fixture object, so it starts from a new scratch folder holding one target file.
 * Within a test the table rows share that folder, and Listing turns what they have left there into
 * one string to compare.
 */
#include "ContentScan.h"
#include "Shortcut.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class ShortcutTest : public testing::Test {
protected:
    ShortcutTest()
    {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable string. The slash
        // added to its result lets tests append names directly.
        std::string pattern = (fs::temp_directory_path() / "hushwell-shortcut.XXXXXX").string();
        root = std::string(mkdtemp(pattern.data())) + "/";
        std::ofstream(root + "Rain Drops é.wav") << "x";
    }
    ~ShortcutTest() override
    {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test run.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // What the folder holds besides the target: "name->target" per link, "name" per file.
    std::string Listing() const
    {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(root)) {
            const std::string name = item.path().filename().string();
            if (name == "Rain Drops é.wav")
                continue;
            // read_symlink gives the text stored in the link without following it, so a link is
            // listed even when its target is gone.
            names.push_back(item.is_symlink() ? name + "->" + fs::read_symlink(item.path()).string() : name);
        }
        // Directory order is unspecified. Sorting makes the string repeatable and puts "Rain.LNK"
        // before "Rain.lnk", since capitals sort first.
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ",") + name;
        return text;
    }
    std::string root;
};

} // namespace

TEST_F(ShortcutTest, WritesALinkNamedWithLnkAndReplacesAnOldOne)
{
    const std::string target = root + "Rain Drops é.wav";
    struct Case {
        std::string shortcut; // relative to root
        int result;
        std::string listing;  // afterwards, with "@" for root
    };
    // Row order matters: the third row still expects the "Rain.LNK" link made by the second. An
    // empty listing means the folder is not compared. With ".lnk" added, 251 bytes become 255 and
    // 252 become 256.
    const Case cases[] = {
        {"Rain", 0, "Rain.lnk->@Rain Drops é.wav"},
        {"Rain.LNK", 0, "Rain.LNK->@Rain Drops é.wav,Rain.lnk->@Rain Drops é.wav"},
        {"Rain", 0, "Rain.LNK->@Rain Drops é.wav,Rain.lnk->@Rain Drops é.wav"}, // replaced, not doubled
        {std::string(251, 'n'), 0, ""},                                         // 255 bytes: the limit
        {std::string(252, 'n'), -ENAMETOOLONG, ""},
        {"missing/Rain", -ENOENT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut.substr(0, 20));
        EXPECT_EQ(CreateShortcut(target, root + c.shortcut), c.result);
        if (!c.listing.empty()) {
            std::string expected = c.listing;
            for (std::string::size_type at; (at = expected.find('@')) != std::string::npos;)
                expected.replace(at, 1, root);
            EXPECT_EQ(Listing(), expected);
        }
    }
    EXPECT_TRUE(fs::is_symlink(root + std::string(251, 'n') + ".lnk"));
    // A name of 256 bytes makes the lookup itself fail, which exists() would throw without an
    // error code to fill.
    std::error_code tooLong;
    EXPECT_FALSE(fs::exists(root + std::string(252, 'n') + ".lnk", tooLong));
    for (const auto& item : fs::directory_iterator(root))
        EXPECT_EQ(item.path().filename().string().find(".hushwell-link"), std::string::npos) << "left behind";

    // What the scan makes of the shortcut: the target's name and path.
    std::vector<ContentEntry> entries;
    ASSERT_TRUE(ListShortcuts(root, entries));
    ASSERT_FALSE(entries.empty());
    // The links made above all point to the same target, so the order of the entries does not
    // matter here.
    EXPECT_EQ(entries.front().name, "Rain Drops é");
    EXPECT_EQ(entries.front().path, target);
}

TEST_F(ShortcutTest, OnlyALinkOrNothingAtTheShortcutsNameIsReplaced)
{
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { fs::create_directories(p + "/inside"); }},
        {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
        {"a file", [](const std::string& p) { std::ofstream(p) << "mine"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder row leaves a folder that is not empty, which a plain remove would refuse. On
        // the first pass nothing is there, which is no error.
        fs::remove_all(root + "Rain.lnk");
        c.make(root + "Rain.lnk");
        // symlink_status reads the type of the entry itself and opens nothing, so the FIFO cannot
        // block the test.
        const fs::file_type before = fs::symlink_status(root + "Rain.lnk").type();
        EXPECT_EQ(CreateShortcut(root + "Rain Drops é.wav", root + "Rain"), -EEXIST);
        EXPECT_EQ(fs::symlink_status(root + "Rain.lnk").type(), before) << "left as it was";
        EXPECT_EQ(Listing(), "Rain.lnk");
    }
}

TEST_F(ShortcutTest, LinksAreFollowedToTheRealFile)
{
    fs::create_directories(root + "sub");
    // The expected path is root plus the plain file name, so no "sub/.." may remain in the result.
    fs::create_symlink("../Rain Drops é.wav", root + "sub/relative.wav");
    fs::create_symlink(root + "sub/relative.wav", root + "chain.wav");
    fs::create_symlink(root + "loop-b", root + "loop-a");
    fs::create_symlink(root + "loop-a", root + "loop-b");
    fs::create_symlink(root + "gone.wav", root + "dangling.wav");
    const std::pair<std::string, std::string> cases[] = {
        {"Rain Drops é.wav", "Rain Drops é.wav"}, // not a link: as it is
        {"sub/relative.wav", "Rain Drops é.wav"}, // a relative target, from the link's folder
        {"chain.wav", "Rain Drops é.wav"},        // a link to a link
        {"dangling.wav", "gone.wav"},             // a target that is gone is still named
        {"loop-a", "loop-a"},                     // a loop gives the path back
    };
    for (const auto& [dropped, resolved] : cases)
        EXPECT_EQ(ResolveLinks(root + dropped), root + resolved) << dropped;
}
