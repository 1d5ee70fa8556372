/*
 * Runs the content folder listing against real files, folders, links and pipes built in a
 * temporary folder, and compares the entry names and paths that come back. One table states for
 * each thing how it is made and which entry, if any, it must give; the first test builds all rows
 * side by side in one folder, so a row must also not disturb its neighbours. The other tests cover
 * two trees listed one after the other, folders that are missing or hold nothing, and the rule
 * that turns a file name into an entry name.
 */
#include "ContentScan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A throwaway folder, removed with everything in it.
class TempFolder {
public:
    // mkdtemp replaces the X's inside the buffer it is given, so the pattern has to be a writable
    // string and not a literal.
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "hushwell-scan.XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // With an error code, a removal that fails cannot throw out of the destructor, which would
        // end the whole test program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

// Missing parent folders are made first, so a nested path needs only one call. The content is a
// single "x", so a file that gets listed is listed without holding any real sound.
void Touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Link stores an absolute target, RelativeLink one that starts with "..". LinkToPipe makes both
// the pipe and the link that leads to it.
enum class Make { File, Folder, Link, RelativeLink, Pipe, LinkToPipe };
// OwnPath wants the path inside the listed folder, TargetPath the path a link leads to. Which one
// applies to a link depends on its name: Anything.lnk gives its target, while Linked.ogg, pointing
// at the same file, is listed as itself.
enum class Expect { Nothing, OwnPath, TargetPath };

struct ScanCase {
    const char* name;    // what is made in the cluster folder
    Make make;
    const char* target;  // links: file in the "elsewhere" folder (made unless it says "missing/")
    Expect expect;
    // Null in the rows that expect nothing, as it is read only for the other two outcomes.
    const char* entry;   // listed entry name
};

// One cluster folder holding every kind of thing a user's content folder can hold.
const ScanCase scanCases[] = {
    {"Rain.ogg", Make::File, nullptr, Expect::OwnPath, "Rain"},
    {"Storm.MP3", Make::File, nullptr, Expect::OwnPath, "Storm"},
    {"Wind.Wav", Make::File, nullptr, Expect::OwnPath, "Wind"},
    {"My.Mix.mp3", Make::File, nullptr, Expect::OwnPath, "My.Mix"},
    {"Caf\xC3\xA9 am Meer.ogg", Make::File, nullptr, Expect::OwnPath, "Caf\xC3\xA9 am Meer"},
    {"Office.m3u", Make::File, nullptr, Expect::OwnPath, "_playlist_Office"},
    {"Radio.PLS", Make::File, nullptr, Expect::OwnPath, "_playlist_Radio"},
    {"Night.asx", Make::File, nullptr, Expect::OwnPath, "_playlist_Night"},
    {"Day.wax", Make::File, nullptr, Expect::OwnPath, "_playlist_Day"},
    {"Rain.ogg.txt", Make::File, nullptr, Expect::Nothing, nullptr},
    {"notes.txt", Make::File, nullptr, Expect::Nothing, nullptr},
    {"song.flac", Make::File, nullptr, Expect::OwnPath, "song"},
    {"Voice.OPUS", Make::File, nullptr, Expect::OwnPath, "Voice"},
    {"Lounge.m3u8", Make::File, nullptr, Expect::OwnPath, "_playlist_Lounge"},
    {"Clip.wvx", Make::File, nullptr, Expect::OwnPath, "_playlist_Clip"},
    // A named pipe would hang whoever opens it: neither it nor a link to it is listed.
    {"Pipe.ogg", Make::Pipe, nullptr, Expect::Nothing, nullptr},
    {"Piped.lnk", Make::LinkToPipe, "pipe.wav", Expect::Nothing, nullptr},
    {".hidden.ogg", Make::File, nullptr, Expect::Nothing, nullptr},
    {"Folder.ogg", Make::Folder, nullptr, Expect::Nothing, nullptr},
    {"Anything.lnk", Make::Link, "Thunder.OGG", Expect::TargetPath, "Thunder"},
    {"List.lnk", Make::Link, "Evening Mix.m3u", Expect::TargetPath, "_playlist_Evening Mix"},
    {"Text.lnk", Make::Link, "readme.txt", Expect::Nothing, nullptr},
    {"Gone.lnk", Make::Link, "missing/B\xC3\xA4" "che.wav", Expect::TargetPath, "B\xC3\xA4" "che"},
    {"Up.LNK", Make::RelativeLink, "Rel.ogg", Expect::TargetPath, "Rel"},
    {".Hidden.lnk", Make::Link, "Secret.ogg", Expect::Nothing, nullptr},
    {"Plain.lnk", Make::File, nullptr, Expect::Nothing, nullptr},
    {"Dir.lnk", Make::Link, "Folder.ogg/", Expect::Nothing, nullptr},
    {"Linked.ogg", Make::Link, "Thunder.OGG", Expect::OwnPath, "Linked"},
    {"Dangling.ogg", Make::Link, "missing/Nothing.ogg", Expect::Nothing, nullptr},
};

TEST(ContentScan, ListsEachKindOfFileOnce)
{
    TempFolder temp;
    const fs::path voices = temp.root / "Voices";
    const fs::path elsewhere = temp.root / "elsewhere";
    fs::create_directories(voices);
    // The target of Dir.lnk: a folder that carries a sound file's extension and still must not be
    // listed.
    fs::create_directories(elsewhere / "Folder.ogg");
    Touch(voices / "Sub" / "Deep.ogg"); // sub-folders are neither listed nor searched

    std::vector<ContentEntry> expected;
    // Expected own paths are made by plain joining, so the slash belongs to the folder:
    // ".../Voices/" and "Rain.ogg" give ".../Voices/Rain.ogg".
    const std::string folder = voices.string() + "/";
    for (const ScanCase& c : scanCases) {
        const fs::path made = voices / c.name;
        fs::path target;
        switch (c.make) {
        case Make::File: Touch(made); break;
        case Make::Folder: fs::create_directories(made); break;
        case Make::Pipe: ASSERT_EQ(mkfifo(made.c_str(), 0600), 0); break;
        case Make::LinkToPipe:
            ASSERT_EQ(mkfifo((elsewhere / c.target).c_str(), 0600), 0);
            fs::create_symlink(elsewhere / c.target, made);
            break;
        case Make::Link:
        case Make::RelativeLink:
            // This is also the path expected back from a link. For Up.LNK the stored target is
            // "../elsewhere/Rel.ogg", yet the entry must name Rel.ogg by its full path without the
            // "..".
            target = (elsewhere / c.target).lexically_normal();
            // Targets under "missing/" must stay absent, because the two dangling links differ:
            // Gone.lnk is still listed with its target's path, Dangling.ogg is not listed. A
            // target ending in "/" is the folder made above.
            if (std::string(c.target).rfind("missing/", 0) != 0 && std::string(c.target).back() != '/')
                Touch(target);
            // The relative target is written as seen from Voices, the folder that holds the link,
            // whatever the working directory is.
            if (c.make == Make::Link)
                fs::create_symlink(target, made);
            else
                fs::create_symlink(fs::path("..") / "elsewhere" / c.target, made);
            break;
        }
        // A row that expects nothing adds no entry here; if it is listed all the same, the size
        // check below fails.
        if (c.expect == Expect::OwnPath)
            expected.push_back({c.entry, folder + c.name});
        else if (c.expect == Expect::TargetPath)
            expected.push_back({c.entry, target.string()});
    }

    std::vector<ContentEntry> listed = ListContentFolder(folder);

    // The order in which the listing returns the different kinds is not tested here. Sorting both
    // sides by name and then path pairs the entries up.
    const auto byName = [](const ContentEntry& a, const ContentEntry& b) {
        return std::tie(a.name, a.path) < std::tie(b.name, b.path);
    };
    std::sort(listed.begin(), listed.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    // This has to stop the test, since the loop below uses one index for both lists.
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, expected[i].name);
        EXPECT_EQ(listed[i].path, expected[i].path) << "entry " << listed[i].name;
    }
}

// Files that share a base name are not merged, neither across the two trees nor within one folder:
// three files give three entries, all named "Rain", told apart only by their paths.
TEST(ContentScan, BothTreesGiveSameNamedEntriesWithTheirOwnPaths)
{
    TempFolder temp;
    Touch(temp.root / "app" / "Hushwell_Content" / "Voices" / "Rain.ogg");
    Touch(temp.root / "user" / "Hushwell_Content" / "Voices" / "Rain.wav");
    Touch(temp.root / "user" / "Hushwell_Content" / "Voices" / "Rain.mp3");

    // The application tree is listed relative to the working directory, as at start-up.
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back straight after the
    // listing, before other code can depend on it.
    fs::current_path(temp.root / "app");
    std::vector<ContentEntry> entries = ListContentFolder("./Hushwell_Content/Voices/");
    fs::current_path(before);
    const std::string userFolder = (temp.root / "user" / "Hushwell_Content" / "Voices").string() + "/";
    for (ContentEntry& entry : ListContentFolder(userFolder))
        entries.push_back(entry);

    ASSERT_EQ(entries.size(), 3u);
    for (const ContentEntry& entry : entries)
        EXPECT_EQ(entry.name, "Rain");
    // The path keeps the relative form in which the folder was given; it is not made absolute.
    EXPECT_EQ(entries[0].path, "./Hushwell_Content/Voices/Rain.ogg");
    // Rain.wav was created first but must come second, so the order within a folder follows the
    // names and not the time of creation.
    EXPECT_EQ(entries[1].path, userFolder + "Rain.mp3");
    EXPECT_EQ(entries[2].path, userFolder + "Rain.wav");
}

TEST(ContentScan, MissingFolderListsNothingAndSaysSo)
{
    TempFolder temp;
    std::vector<ContentEntry> entries;
    const std::string missing = (temp.root / "nope").string() + "/";
    EXPECT_FALSE(ListSoundFiles(missing, entries));
    EXPECT_FALSE(ListPlaylists(missing, entries));
    EXPECT_FALSE(ListShortcuts(missing, entries));
    EXPECT_TRUE(entries.empty());
    // The temporary root exists and holds nothing. The listing succeeds and adds no entry, so the
    // return value is what tells an empty folder from a missing one.
    const std::string empty = temp.root.string() + "/";
    EXPECT_TRUE(ListSoundFiles(empty, entries));
    EXPECT_TRUE(entries.empty());
}

// A dot at the very start does not begin an extension, so ".ogg" stays whole, while a dot at the
// end is dropped: "Rain." gives "Rain".
TEST(ContentScan, BaseNameDropsOnlyTheLastExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Rain.ogg", "Rain"}, {"My.Mix.mp3", "My.Mix"}, {".ogg", ".ogg"},
        {"Rain", "Rain"},     {"Rain.", "Rain"},        {"", ""},
    };
    for (const auto& [name, base] : cases)
        EXPECT_EQ(EntryBaseName(name), base) << name;
}

} // namespace
