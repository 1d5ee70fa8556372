#pragma once
// A stream (System::createStream): a sound file decoded while it plays, a playlist
// file read into its entries, or an OPENUSER parent whose sub-sound slots play back to
// back as one sound (a sentence). Calls come from the control thread.
//
// Playlists. createStream on a .m3u/.m3u8, .pls, .asx or .wax file (mode 0 is enough)
// gives a sound of type SOUND_TYPE_PLAYLIST that cannot be played; its entries are the
// tags named "FILE", index 0.. in file order, and getTag fails with ERR_TAGNOTFOUND
// past the last one. Each tag's data is the entry's text with:
//   - file:// URIs turned into plain local paths, percent-escapes decoded
//     ("file:///home/a%20b.ogg" -> "/home/a b.ogg", "file://localhost/x" -> "/x");
//   - back-slashes turned into '/';
//   - surrounding blanks removed; any other text (relative paths, http:// URIs)
//     passed as it stands.
// The caller uses an absolute entry as it is and joins a relative one to the
// playlist's folder. A file with a playlist extension that is not recognisably a
// playlist of its format (no "[playlist]" section in a .pls, no <asx> element in an
// .asx/.wax; in an .m3u, no "#EXTM3U" header and a line that names no file) still opens,
// with type SOUND_TYPE_UNKNOWN (or its audio type if it really is a sound file), so
// the caller can tell the user it is not a valid playlist. An empty but well-formed
// playlist is of type PLAYLIST with no tags.
//
// Sentences. A parent made with OPENUSER and exinfo->numsubsounds = n has n empty
// slots. setSubSound(i, s) fills slot i with the stream s (which then belongs to the
// parent: releasing the parent releases it). setSubSoundSentence(nullptr, n) plays
// slots 0..n-1 in order, back to back without a gap; empty slots are skipped; the
// parent's LOOP_NORMAL loops the whole sentence. A filled slot keeps no file open
// while it waits: its file is opened again just before its turn, so a long playlist
// never runs out of file handles. A slot whose file has gone when its turn comes is
// skipped. Playing a parent with no filled slot fails with ERR_NOTHING_TO_PLAY.

#include "Handle.h"
#include "Result.h"
#include "Types.h"

namespace hwsound {

class Sound : public HandleBase {
public:
    Sound() = default;

    // Any pointer may be null. channels and bits describe the file (bits 0 for
    // compressed formats); for a playlist they are 0.
    Result getFormat(SoundType* type, SoundFormat* format = nullptr, int* channels = nullptr,
                     int* bits = nullptr) const;

    // Tag `index` among those named `name` (null: among all tags). ERR_TAGNOTFOUND when
    // there is no such tag.
    Result getTag(const char* name, int index, Tag* tag) const;

    // Fills slot `index` of an OPENUSER parent with the stream `subSound`. The
    // sub-sound must be a file stream that is neither playing nor in another parent
    // (else ERR_SUBSOUNDS); a null subSound empties the slot.
    Result setSubSound(int index, const Sound& subSound) const;

    // Plays slots list[0..count-1] in that order (list null: slots 0..count-1).
    // Takes effect the next time the parent is played.
    Result setSubSoundSentence(const int* list, int count) const;

    Result getNumSubSounds(int* count) const;

    // Stops every channel playing the sound, frees it and, for a parent, its
    // sub-sounds. The handle (and the sub-sounds' handles) are stale afterwards.
    Result release() const;

private:
    using HandleBase::HandleBase;
    friend class detail::Core;
};

} // namespace hwsound
