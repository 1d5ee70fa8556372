/*
 * Checks how a preset record is written to and read from its text file. The writer is held to
 * exact bytes and to its behaviour on failure, written records are read back through real files,
 * and a table of hand-written texts then fixes how lenient the reader is. The last tests cover
 * files that cannot be opened and things that must be refused before they are read as a preset.
 * Names are compared as UTF-8 bytes, and the small helpers convert between these and the record's
 * wide strings.
 */
#include "Preset.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/log.h>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>; // UTF-8, as the names are stored

// Turns a record's names into bytes, so that they can be compared with the tables.
Names Utf8(const std::vector<wxString>& names)
{
    Names out;
    for (const wxString& name : names)
        out.push_back(NameToBytes(name));
    return out;
}

// The names given must be valid UTF-8, since wxString::FromUTF8 gives an empty string for anything
// else.
std::vector<wxString> Wide(const Names& names)
{
    std::vector<wxString> out;
    for (const std::string& name : names)
        out.push_back(wxString::FromUTF8(name));
    return out;
}

// The example mix: Voices Cafe and a playlist at 7 with reverb 10, empty Music at 5,
// Sound Effects Rain at 3.
CPreset ExamplePreset()
{
    // The reverb level is a field of the preset and not of a cluster, although the file keeps it
    // inside the Voices element.
    CPreset preset;
    preset.voices = {Wide({"Cafe", "_playlist_Office"}), 7};
    preset.reverbLevel = 10;
    preset.music = {{}, 5};
    preset.soundEffects = {Wide({"Rain"}), 3};
    return preset;
}

// What ExamplePreset() must become. A cluster without names still writes its volume, as Music does
// here; the reverb level follows the volume in Voices only; and the text ends with a line feed.
const std::string exampleBytes =
    "<?xml version=\"1.0\"?>\n"
    "<HushwellPreset isFactoryPreset=\"false\" version=\"1.0\">\n"
    "\t<Voices>\n"
    "\t\t<fileName>Cafe</fileName>\n"
    "\t\t<fileName>_playlist_Office</fileName>\n"
    "\t\t<volume>7</volume>\n"
    "\t\t<reverbLevel>10</reverbLevel>\n"
    "\t</Voices>\n"
    "\t<Music>\n"
    "\t\t<volume>5</volume>\n"
    "\t</Music>\n"
    "\t<SoundEffects>\n"
    "\t\t<fileName>Rain</fileName>\n"
    "\t\t<volume>3</volume>\n"
    "\t</SoundEffects>\n"
    "</HushwellPreset>\n";

TEST(PresetWriteTest, ExampleGivesTheseExactBytesOnDisk)
{
    ScratchFolder dir;
    CPreset preset = ExamplePreset();
    preset.isFactoryPreset = true; // the writer never writes a factory preset
    const wxString path = dir / "Quiet Office.hwp";
    wxString reason;
    ASSERT_TRUE(preset.Write(path, &reason)) << reason;
    // The flag set above does not reach the file: the expected bytes still say "false".
    EXPECT_EQ(ReadTextFile(path).value_or(""), exampleBytes);
    // A successful write makes the new file the record's path.
    EXPECT_EQ(preset.path, path);
}

TEST(PresetWriteTest, WriteClusterRefusesAnIdOutsideTheClusters)
{
    const CPreset preset = ExamplePreset();
    // These are the nearest ids beyond either end of the valid range, 0 to clusterCount - 1. A
    // refused id must also leave the output as it was, with nothing half written.
    for (ClusterId bad : {-1, clusterCount}) {
        std::string out = "before";
        EXPECT_FALSE(preset.WriteCluster(out, bad)) << bad;
        EXPECT_EQ(out, "before");
    }
}

TEST(PresetWriteTest, FailedWriteKeepsTheRecordsPathAndSaysWhy)
{
    ScratchFolder dir;
    CPreset preset = ExamplePreset();
    preset.path = dir / "Old.hwp";
    wxString reason;
    // The writer does not create missing folders, so this fails with ENOENT.
    EXPECT_FALSE(preset.Write(dir / "missing folder/New.hwp", &reason));
    EXPECT_EQ(preset.path, dir / "Old.hwp");
    EXPECT_EQ(reason, wxSysErrorMsgStr(ENOENT));
}

// The file system's limit is 255 bytes a name: a name that just fits is saved (its
// temporary file must not need more room), one byte more is refused with the reason.
TEST(PresetWriteTest, NamesAtTheFileSystemsLengthLimit)
{
    ScratchFolder dir;
    CPreset preset = ExamplePreset();
    // 251 letters and the four bytes of ".hwp" make exactly 255. The longer name below has 252
    // letters and so 256 bytes.
    const wxString fits = wxString(wxS('a'), 255 - 4) + ".hwp";
    wxString reason;
    EXPECT_TRUE(preset.Write(dir / fits, &reason)) << reason;
    EXPECT_EQ(ReadTextFile(dir / fits).value_or(""), exampleBytes);
    const wxString tooLong = wxString(wxS('a'), 256 - 4) + ".hwp";
    EXPECT_FALSE(preset.Write(dir / tooLong, &reason));
    EXPECT_EQ(reason, wxSysErrorMsgStr(ENAMETOOLONG));
    // The refused write leaves the path of the successful one before it.
    EXPECT_EQ(preset.path, dir / fits);
}

// Whatever is written reads back as the same record, through a real file.
struct RoundTripCase {
    const char* label;
    Names voices, music, effects;
    // In the order Voices, Music, Sound Effects.
    std::int32_t volumes[3];
    std::int32_t reverb;
};

// Markup in names survives because names are stored raw and the reader looks in a fixed order. A
// Music name "</Voices>?" comes after the real closing tag of Voices, and a Sound Effects name
// "<volume>" is not taken for a value, as values are looked for only after the last name. Volumes
// are not limited on the way either: -3, 25 and the extremes of the 32-bit range come back as they
// were.
const RoundTripCase roundTripCases[] = {
    {"the example", {"Cafe", "_playlist_Office"}, {}, {"Rain"}, {7, 5, 3}, 10},
    {"dots and blanks", {"My.Mix", " Leading and trailing ", "a.b.c"}, {"Two  blanks"}, {"."}, {0, 10, 1}, 0},
    {"markup characters kept raw", {"Rock & Roll", "a<b", "x>y", "&amp;", "\"quoted\" 'single'"}, {"</Voices>?"}, {"<volume>"}, {4, 4, 4}, 4},
    {"non-ASCII", {"Caf\xC3\xA9 am Meer", "\xE6\xB5\xB7\xE8\xBE\xBA"}, {"\xF0\x9F\x8C\xA7 rain"}, {"Stra\xC3\x9F" "e"}, {2, 3, 4}, 5},
    {"playlists and duplicates", {"_playlist_Office", "_playlist_Office"}, {"_playlist_"}, {"Rain", "Rain"}, {10, 10, 10}, 10},
    {"all clusters empty", {}, {}, {}, {0, 0, 0}, 10},
    {"tabs and line feeds inside names", {"a\tb", "line\nfeed", "cr\r"}, {}, {}, {1, 2, 3}, 4},
    {"negative and large volumes", {"Cafe"}, {}, {"Rain"}, {-3, 25, INT_MAX}, INT_MIN},
    {"the 32-bit extremes", {}, {"x"}, {}, {INT_MIN, INT_MAX, -1}, INT_MAX},
};

TEST(PresetRoundTripTest, WhatIsWrittenReadsBackUnchanged)
{
    ScratchFolder dir;
    for (const RoundTripCase& c : roundTripCases) {
        SCOPED_TRACE(c.label);
        CPreset written;
        // Set so that the check after reading proves the flag is not carried over.
        written.isFactoryPreset = true;
        written.voices = {Wide(c.voices), c.volumes[0]};
        written.music = {Wide(c.music), c.volumes[1]};
        written.soundEffects = {Wide(c.effects), c.volumes[2]};
        written.reverbLevel = c.reverb;
        // The label is also the file name, so a new row needs a label that is unique and has no
        // slash in it.
        const wxString path = dir / wxString::FromUTF8(c.label) + ".hwp";
        ASSERT_TRUE(written.Write(path));

        CPreset read;
        ASSERT_TRUE(read.Read(path));
        EXPECT_FALSE(read.isFactoryPreset);
        EXPECT_EQ(Utf8(read.voices.fileNames), c.voices);
        EXPECT_EQ(Utf8(read.music.fileNames), c.music);
        EXPECT_EQ(Utf8(read.soundEffects.fileNames), c.effects);
        EXPECT_EQ(read.voices.volume, c.volumes[0]);
        EXPECT_EQ(read.music.volume, c.volumes[1]);
        EXPECT_EQ(read.soundEffects.volume, c.volumes[2]);
        EXPECT_EQ(read.reverbLevel, c.reverb);
        EXPECT_EQ(read.path, path);
        // And the bytes are stable: writing what was read gives the same file.
        EXPECT_EQ(read.Text(), ReadTextFile(path).value_or(""));
    }
}

// ---- The reader's leniency, on texts written by hand.

const std::string plainRoot = "<HushwellPreset isFactoryPreset=\"false\" version=\"1.0\">";

// Puts the three bodies into an otherwise complete document. Only the opening root tag can be
// exchanged; rows that need a missing or misplaced cluster write their text out in full.
std::string Doc(const std::string& voices, const std::string& music, const std::string& effects,
                const std::string& root = plainRoot)
{
    return "<?xml version=\"1.0\"?>\n" + root + "<Voices>" + voices + "</Voices><Music>" + music +
           "</Music><SoundEffects>" + effects + "</SoundEffects></HushwellPreset>\n";
}

// The name goes in unescaped, so rows can put markup or bytes that are not UTF-8 into it.
std::string Name(const std::string& name)
{
    return "<fileName>" + name + "</fileName>";
}

struct ReadCase {
    const char* label;
    std::string text;
    // False means that the whole text is refused, not just one element of it.
    bool ok;
    // Checked only when ok:
    bool factory = false;
    Names voices = {}, music = {}, effects = {};
    // 10 is what a volume that is not found reads as, and the reverb level likewise, so rows need
    // to state only the values that differ.
    std::int32_t volumes[3] = {10, 10, 10};
    std::int32_t reverb = 10;
};

// An absent value gives 10, one that is not a number gives 0, and an empty or unclosed one fails
// the file. Where the search for values starts decides several rows. With entry A, volume 3, an
// unclosed entry B and volume 6, the list ends at B, but the search starts behind B's opening tag,
// so the result is 6 and not 3. Numbers stop at the first character that does not fit and are held
// to the 32-bit range: "+8 9" gives 8 and 99999999999 gives INT_MAX.
const ReadCase readCases[] = {
    {"empty file", "", false},
    {"no root element", "<Voices><volume>1</volume></Voices><Music></Music><SoundEffects></SoundEffects>", false},
    {"root text at the very end", "<HushwellPreset isFactoryPreset=", false},
    {"root text and quote at the very end", "<HushwellPreset isFactoryPreset=\"t", false},
    {"factory flag true", Doc("", "", "", "<HushwellPreset isFactoryPreset=\"true\" version=\"1.0\">"), true, true},
    {"factory flag: any opening character, then t",
     Doc("", "", "", "<HushwellPreset isFactoryPreset='t'>"), true, true},
    {"factory flag True is not true", Doc("", "", "", "<HushwellPreset isFactoryPreset=\"True\">"), true, false},
    {"factory flag yes is not true", Doc("", "", "", "<HushwellPreset isFactoryPreset=\"yes\">"), true, false},
    {"another attribute first", Doc("", "", "", "<HushwellPreset version=\"1.0\" isFactoryPreset=\"true\">"), false},
    {"two blanks after the element name", Doc("", "", "", "<HushwellPreset  isFactoryPreset=\"true\">"), false},
    {"no declaration, no root end, no final line feed",
     plainRoot + "<Voices>" + Name("A") + "<volume>2</volume></Voices><Music><volume>3</volume></Music>"
                 "<SoundEffects><volume>4</volume></SoundEffects>",
     true, false, {"A"}, {}, {}, {2, 3, 4}},
    {"Windows line ends are only bytes between elements",
     "<?xml version=\"1.0\"?>\r\n" + plainRoot + "\r\n\t<Voices>\r\n\t\t" + Name("A") +
         "\r\n\t\t<volume>6</volume>\r\n\t</Voices>\r\n<Music>\r\n</Music>\r\n<SoundEffects>\r\n</SoundEffects>\r\n",
     true, false, {"A"}, {}, {}, {6, 10, 10}},
    {"an empty entry ends the list, the volume is still read",
     Doc(Name("A") + Name("") + Name("B") + "<volume>7</volume>", "", ""), true, false, {"A"}, {}, {}, {7, 10, 10}},
    {"values written before a name are not found",
     Doc("<volume>3</volume><reverbLevel>4</reverbLevel>" + Name("A"), "", ""), true, false, {"A"}},
    {"a reverb level before the volume is not found",
     Doc("<reverbLevel>4</reverbLevel><volume>3</volume>", "", ""), true, false, {}, {}, {}, {3, 10, 10}, 10},
    {"names are found anywhere inside the cluster",
     Doc("junk" + Name("A") + "more junk" + Name("B") + "<volume>1</volume>", Name("M"), Name("E")), true, false,
     {"A", "B"}, {"M"}, {"E"}, {1, 10, 10}},
    {"names and values stay inside their cluster",
     Doc("", Name("M") + "<volume>2</volume>", Name("E") + "<volume>3</volume>"), true, false, {}, {"M"}, {"E"},
     {10, 2, 3}},
    {"an empty volume fails the file", Doc("<volume></volume>", "", ""), false},
    {"an empty reverb level fails the file", Doc("<volume>1</volume><reverbLevel></reverbLevel>", "", ""), false},
    {"a volume without its closing tag fails", Doc("<volume>5", "", ""), false},
    {"a volume closed only outside the cluster fails",
     Doc("<volume>5", "</volume>", ""), false},
    {"a volume that is not a number is 0", Doc("<volume>loud</volume>", "", ""), true, false, {}, {}, {}, {0, 10, 10}},
    {"values read like atoi", Doc("<volume> \t-4x</volume><reverbLevel>+8 9</reverbLevel>", "<volume>007</volume>",
                                  "<volume>99999999999</volume>"),
     true, false, {}, {}, {}, {-4, 7, INT_MAX}, 8},
    {"a cluster missing", "<HushwellPreset isFactoryPreset=\"false\"><Voices></Voices><SoundEffects></SoundEffects>",
     false},
    {"a cluster's closing tag missing",
     "<HushwellPreset isFactoryPreset=\"false\"><Voices></Voices><Music><SoundEffects></SoundEffects>", false},
    {"clusters out of order",
     "<HushwellPreset isFactoryPreset=\"false\"><Music></Music><Voices></Voices><SoundEffects></SoundEffects>", false},
    {"a cluster closed before it opens",
     "<HushwellPreset isFactoryPreset=\"false\"></Voices><Voices><Music></Music><SoundEffects></SoundEffects>", false},
    {"a cluster before the root is not seen",
     "<Voices></Voices><HushwellPreset isFactoryPreset=\"false\"><Music></Music><SoundEffects></SoundEffects>", false},
    {"an entry left open ends the list; only the values after it are read",
     Doc(Name("A") + "<volume>3</volume><fileName>B <volume>6</volume>", Name("M"), ""), true, false, {"A"}, {"M"},
     {}, {6, 10, 10}},
    {"an entry closed only in the next cluster",
     Doc("<fileName>A<volume>6</volume>", "</fileName>" + Name("M") + "<volume>2</volume>", ""), true, false, {},
     {"M"}, {}, {6, 2, 10}},
    {"markup inside names is taken raw", Doc(Name("a&amp;b") + Name("x<y") + Name(" padded "), "", ""), true, false,
     {"a&amp;b", "x<y", " padded "}},
    {"bytes that are not UTF-8 read as Latin-1", Doc(Name("\xE9t\xE9"), "", ""), true, false,
     {"\xC3\xA9t\xC3\xA9"}},
};

TEST(PresetReadTest, LeniencyTable)
{
    for (const ReadCase& c : readCases) {
        SCOPED_TRACE(c.label);
        CPreset preset;
        // Only the bytes of the text are visible: a copy on the heap of exactly that size
        // lets AddressSanitizer catch a look past the end.
        const std::unique_ptr<char[]> copy(new char[c.text.size()]);
        // For the empty text this is an array of no bytes, of which not even the first may be
        // read.
        std::copy(c.text.begin(), c.text.end(), copy.get());
        const bool ok = preset.ReadText(std::string_view(copy.get(), c.text.size()));
        EXPECT_EQ(ok, c.ok);
        // What a record holds after a refused text is not laid down here. A row with the wrong
        // outcome is also reported just once, without a string of mismatches behind it.
        if (!ok || !c.ok)
            continue;
        EXPECT_EQ(preset.isFactoryPreset, c.factory);
        EXPECT_EQ(Utf8(preset.voices.fileNames), c.voices);
        EXPECT_EQ(Utf8(preset.music.fileNames), c.music);
        EXPECT_EQ(Utf8(preset.soundEffects.fileNames), c.effects);
        EXPECT_EQ(preset.voices.volume, c.volumes[0]);
        EXPECT_EQ(preset.music.volume, c.volumes[1]);
        EXPECT_EQ(preset.soundEffects.volume, c.volumes[2]);
        EXPECT_EQ(preset.reverbLevel, c.reverb);
    }
}

// The first read takes the byte E9 as Latin-1, and Text() then writes the name as UTF-8, C3 A9.
// The second read must recognise that as UTF-8; taking it as Latin-1 again would turn one letter
// into two and change the name with every save.
TEST(PresetReadTest, ALatin1NameRewrittenAsUtf8ReadsAsTheSameName)
{
    CPreset first;
    ASSERT_TRUE(first.ReadText(Doc(Name("Caf\xE9"), "", "")));
    CPreset second;
    ASSERT_TRUE(second.ReadText(first.Text()));
    EXPECT_EQ(second.voices.fileNames, first.voices.fileNames);
    EXPECT_EQ(second.voices.fileNames.at(0), wxString::FromUTF8("Caf\xC3\xA9"));
}

TEST(PresetReadTest, FileThatCannotBeReadFailsAndSetsThePathOnlyOnceOpen)
{
    ScratchFolder dir;
    const struct {
        const char* label;
        wxString path;
        // True where the path must be recorded although Read fails. The empty file can be opened
        // and is refused only for its content, whereas a folder counts as not opened.
        bool opens;
    } cases[] = {
        {"missing file", dir / "Missing.hwp", false},
        {"a folder", dir.Path(), false},
        {"an empty file", dir / "Empty.hwp", true},
    };
    // Made after the table, which is fine because the table holds only paths and nothing is opened
    // before the loop.
    ASSERT_TRUE(WriteTextFile(dir / "Empty.hwp", ""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CPreset preset;
        EXPECT_FALSE(preset.Read(c.path));
        EXPECT_EQ(preset.path, c.opens ? c.path : wxString());
    }
}

TEST(PresetReadTest, WhatIsNotAFileOfASaneSizeIsRefusedWithoutBlockingAndSaid)
{
    struct Case {
        const char* what;
        // Creates the thing at the given path and says whether that worked, so a failed setup is
        // not mistaken for a refusal. A plain function pointer is enough because the lambdas
        // capture nothing.
        bool (*make)(const wxString& path);
    };
    const Case cases[] = {
        // A blocking open would hang on these: no writer ever comes, no end ever comes.
        {"a FIFO", [](const wxString& p) { return mkfifo(p.utf8_str(), 0600) == 0; }},
        {"a link to /dev/zero", [](const wxString& p) { return symlink("/dev/zero", p.utf8_str()) == 0; }},
        // Read whole, this one would stall the start at the memory cap.
        {"4 GiB, sparse", [](const wxString& p) {
             // The file starts with the root text, so it is not refused for lacking one. truncate
             // then extends it to 4 x 2^30 = 4294967296 bytes without writing them; the shift
             // needs the long long, as the result does not fit in a 32-bit int.
             return WriteTextFile(p, "<HushwellPreset isFactoryPreset=\"false\">")
                    && truncate(p.utf8_str(), 4LL << 30) == 0;
         }},
        {"one byte over the limit", [](const wxString& p) {
             return WriteTextFile(p, std::string(CPreset::maxFileBytes + 1, ' '));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since they all use the same file name and mkfifo and symlink
        // fail when it is already taken.
        ScratchFolder dir;
        const wxString path = dir / "Pipe.hwp";
        ASSERT_TRUE(c.make(path));
        CPreset preset;
        wxString refused;
        EXPECT_FALSE(preset.Read(path, &refused));
        // The message has to start with the path, so that whoever reads it knows which file was
        // refused.
        EXPECT_TRUE(refused.StartsWith(path)) << refused;
    }
    // A preset that merely does not parse is not refused for its kind or size.
    ScratchFolder dir;
    ASSERT_TRUE(WriteTextFile(dir / "Junk.hwp", "junk"));
    CPreset preset;
    wxString refused;
    // Read returns false here as well, so only the text tells the cases apart: it stays empty when
    // the file was read but is not a preset.
    EXPECT_FALSE(preset.Read(dir / "Junk.hwp", &refused));
    EXPECT_TRUE(refused.empty()) << refused;
}

} // namespace
