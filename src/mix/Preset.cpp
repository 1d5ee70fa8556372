/*
 * Converts a preset between a CPreset record and its text by searching for fixed tags. Read loads
 * the bytes and hands them to ReadText, which checks the root and then lets ReadCluster take the
 * clusters one by one, with ReadValue fetching their numbers. A single position travels through
 * these calls and never moves back, so the clusters must appear in the order of clusterElements.
 * In the other direction, Text builds the whole document through WriteCluster before Write
 * replaces the file.
 */
#include "Preset.h"

#include "AtomicFile.h"
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr std::string_view rootStart = "<HushwellPreset isFactoryPreset=";
constexpr std::string_view fileNameOpen = "<fileName>";
constexpr std::string_view fileNameClose = "</fileName>";

// Element names in cluster order.
constexpr std::string_view clusterElements[clusterCount] = {"Voices", "Music", "SoundEffects"};

std::string Tag(std::string_view element, bool closing)
{
    std::string tag(closing ? "</" : "<");
    tag += element;
    tag += '>';
    return tag;
}

void AppendNumber(std::string& out, std::int32_t value)
{
    out += std::to_string(value);
}

} // namespace

wxString NameFromBytes(std::string_view bytes)
{
    if (bytes.empty())
        return wxString();
    wxString name = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 gives an empty string for invalid UTF-8. Empty input has already returned, so an
    // empty result here can only mean that the conversion failed.
    if (name.empty())
        name = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return name;
}

std::string NameToBytes(const wxString& name)
{
    // The length is passed along with the data below, so an embedded NUL does not cut the name
    // short.
    const wxScopedCharBuffer utf8 = name.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

std::int32_t LeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    // White space as isspace() knows it in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a negative number so that the 32-bit minimum fits.
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // For "12ab" the value goes 0, -1, -12 and the loop stops at 'a'; the sign is settled only
        // after the loop.
        value = value * 10 - (text[i] - '0');
        if (value < lowest)
            value = lowest - 1; // saturated; stays below the range whatever follows
    }
    if (negative)
        return value < lowest ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(value);
    // "2147483648" has accumulated to -2147483648, which still fits the negative range, but its
    // positive form is one too large and becomes 2147483647.
    if (-value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(-value);
}

bool CPreset::Read(const wxString& filePath, wxString* refused)
{
    std::string bytes;
    wxString why;
    const FileReadResult result = ReadRegularFile(filePath, maxFileBytes, bytes, &why);
    if (result != FileReadResult::Read) {
        // Other failed reads return false without touching refused, so the caller can tell a
        // refused file from one that could not be read.
        if (refused && (result == FileReadResult::NotRegular || result == FileReadResult::TooLarge))
            *refused = why;
        return false;
    }
    // Set before parsing, so path names the file even when ReadText then returns false.
    path = filePath;
    return ReadText(bytes);
}

bool CPreset::ReadText(std::string_view text)
{
    const std::size_t root = text.find(rootStart);
    if (root == npos)
        return false;
    // Past the root text and the value's opening quote, whatever that character is.
    std::size_t position = std::min(root + rootStart.size() + 1, text.size());
    // Only the value's first character counts, and a text that ends here reads as false.
    isFactoryPreset = position < text.size() && text[position] == 't';
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        if (!ReadCluster(text, position, cluster))
            return false;
    }
    return true;
}

bool CPreset::ReadCluster(std::string_view text, std::size_t& position, ClusterId cluster)
{
    CPresetCluster* part = Cluster(cluster);
    if (!part)
        return false;
    const std::string open = Tag(clusterElements[cluster], false);
    const std::string close = Tag(clusterElements[cluster], true);
    const std::size_t start = text.find(open, position);
    const std::size_t limit = text.find(close, position);
    // Both tags are searched for from the same position, so a closing tag that comes before the
    // opening one makes the cluster malformed.
    if (start == npos || limit == npos || start > limit)
        return false;

    // Names, up to the first entry that is empty or not closed inside the cluster. The
    // values are searched for after the last name entry.
    std::size_t valueStart = start;
    for (std::size_t cursor = start;;) {
        const std::size_t nameOpen = text.find(fileNameOpen, cursor);
        if (nameOpen == npos || nameOpen >= limit)
            break;
        const std::size_t nameStart = nameOpen + fileNameOpen.size();
        const std::size_t nameClose = text.find(fileNameClose, nameStart);
        if (nameClose == npos || nameClose >= limit) {
            // An entry left open: the list ends here, and the values are looked for
            // after its opening tag, which lies inside the cluster.
            valueStart = nameStart;
            break;
        }
        valueStart = nameClose + fileNameClose.size();
        // valueStart has already moved past this empty entry, so the values are still found after
        // it, but any names that follow are ignored.
        if (nameClose == nameStart)
            break; // an empty entry ends the list
        part->fileNames.push_back(NameFromBytes(text.substr(nameStart, nameClose - nameStart)));
        cursor = valueStart;
    }

    std::size_t valuePosition = valueStart;
    if (!ReadValue(text, valuePosition, limit, "volume", part->volume))
        return false;
    // Volume has to precede the reverb level: once it is found, valuePosition lies behind it, and
    // a level written earlier would count as absent and become 10. Without a volume the position
    // stays put and the level is still found.
    if (cluster == clusterVoices && !ReadValue(text, valuePosition, limit, "reverbLevel", reverbLevel))
        return false;
    // The next cluster is searched for from here, so anything unrecognised inside this one is
    // skipped.
    position = limit + close.size();
    return true;
}

bool CPreset::ReadValue(std::string_view text, std::size_t& position, std::size_t limit,
                        std::string_view element, std::int32_t& destination)
{
    const std::string open = Tag(element, false);
    const std::size_t valueOpen = text.find(open, position);
    // A tag at or past limit belongs to something after this cluster, so the value counts as
    // absent here and position is left alone.
    if (valueOpen == npos || valueOpen >= limit) {
        destination = 10;
        return true;
    }
    const std::size_t valueStart = valueOpen + open.size();
    const std::string close = Tag(element, true);
    const std::size_t valueClose = text.find(close, valueStart);
    // Stricter than a missing element: a value left open within the cluster, or with nothing
    // between its tags, fails the whole preset.
    if (valueClose == npos || valueClose >= limit || valueClose == valueStart)
        return false;
    destination = LeadingInteger(text.substr(valueStart, valueClose - valueStart));
    position = valueClose + close.size();
    return true;
}

bool CPreset::WriteCluster(std::string& out, ClusterId cluster) const
{
    const CPresetCluster* part = Cluster(cluster);
    if (!part)
        return false;
    const std::string_view element = clusterElements[cluster];
    out += '\t';
    out += Tag(element, false);
    out += '\n';
    for (const wxString& name : part->fileNames) {
        out += "\t\t<fileName>";
        out += NameToBytes(name);
        out += "</fileName>\n";
    }
    out += "\t\t<volume>";
    AppendNumber(out, part->volume);
    out += "</volume>\n";
    // Written after the volume because ReadCluster looks for the two in that order.
    if (cluster == clusterVoices) {
        out += "\t\t<reverbLevel>";
        AppendNumber(out, reverbLevel);
        out += "</reverbLevel>\n";
    }
    out += '\t';
    out += Tag(element, true);
    out += '\n';
    return true;
}

std::string CPreset::Text() const
{
    std::string out = "<?xml version=\"1.0\"?>\n"
                      "<HushwellPreset isFactoryPreset=\"false\" version=\"1.0\">\n";
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster)
        WriteCluster(out, cluster);
    out += "</HushwellPreset>\n";
    return out;
}

bool CPreset::Write(const wxString& filePath, wxString* reason)
{
    if (!WriteFileAtomically(filePath, Text(), reason))
        return false;
    // Changed only after the file was replaced, so a failed write leaves the record with its
    // earlier path.
    path = filePath;
    return true;
}
