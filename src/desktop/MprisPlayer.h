#pragma once
// Hushwell as a media player on the session bus (MPRIS 2, bus name
// org.mpris.MediaPlayer2.hushwell), so that the desktop's media keys, its sound menu
// and playerctl can play, pause, raise and quit it. Through GIO's GDBus; its calls
// arrive on the thread that runs the default GLib main context, which under GTK is
// the user-interface thread. No window code here: the owner hands in what each
// request does and publishes the state.

#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

class CMprisPlayer {
public:
    struct Actions {
        std::function<void()> playPause;
        std::function<void()> play;
        std::function<void()> pause;  // Stop pauses as well: the mix has no stopped state
        std::function<void()> raise;
        std::function<void()> quit;
        std::function<void()> next;      // the next preset
        std::function<void()> previous;  // the previous preset
        // The master volume asked for, 0..10 (the bus's 0..1, rounded as the slider rounds).
        std::function<void(int)> setVolume;
    };
    // The bus's volume 0..1 as the master volume's 0..10 steps.
    static int VolumeStep(double volume);

    explicit CMprisPlayer(Actions actions);
    // Leaves the bus.
    ~CMprisPlayer();
    CMprisPlayer(const CMprisPlayer&) = delete;
    CMprisPlayer& operator=(const CMprisPlayer&) = delete;

    // Connects to the session bus and asks for the name. False when there is no
    // session bus; the player then simply does not exist.
    bool Start();
    // Whether the name is ours (it is given asynchronously, shortly after Start).
    bool OwnsName() const { return ownsName; }

    // The state shown to the desktop; what changed is announced with PropertiesChanged.
    void Publish(bool playing, const std::string& title);
    // The master volume, 0..10, shown as the bus's Volume 0..1; announced when it
    // changed, or always with `announce`.
    void PublishVolume(int masterVolume, bool announce = false);

    // Called from the bus (kept public for the C callbacks).
    void OnBusAcquired(GDBusConnection* connection);
    void OnNameAcquired() { ownsName = true; }
    void OnNameLost() { ownsName = false; }
    void OnMethod(const std::string& interfaceName, const std::string& method, void* invocation);
    void* GetProperty(const std::string& interfaceName, const std::string& property) const;
    bool SetProperty(const std::string& interfaceName, const std::string& property, void* value);

private:
    void* Metadata() const;

    Actions actions;
    GDBusConnection* connection = nullptr;  // a reference is held while set
    unsigned ownerId = 0;
    unsigned registrations[2] = {0, 0};
    bool ownsName = false;
    bool playing = false;
    std::string title;
    int masterVolume = 5;
};
