/*
 * Puts Hushwell on the session bus through GIO and translates between bus requests and the owner's
 * callbacks. Start connects, registers two interfaces at one object path by way of OnBusAcquired,
 * and then asks for the name. Requests enter through the C callbacks below, which get the player
 * as their user data and forward to its public methods. State goes the other way: Publish and
 * PublishVolume store what the owner reports and announce changes, while property reads are
 * answered from that stored state without asking the owner.
 */
#include "MprisPlayer.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const char* const busName = "org.mpris.MediaPlayer2.hushwell";
const char* const objectPath = "/org/mpris/MediaPlayer2";
const char* const rootInterface = "org.mpris.MediaPlayer2";
const char* const playerInterface = "org.mpris.MediaPlayer2.Player";

// GDBus checks calls against this description before the callbacks run, so an undeclared method or
// an argument of the wrong type does not reach OnMethod. The order of the two interfaces matters:
// OnBusAcquired registers them by index, the root one first. A property added here also needs an
// answer in GetProperty.
const char* const introspection = R"(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>
)";

GDBusNodeInfo* Interfaces()
{
    // Parsed once; lives as long as the process.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
    // Null if the XML does not parse, and that result is kept as well, so the caller has to check
    // it.
    return info;
}

// The call's arguments are dropped here: OnMethod decides by name alone, and no method it acts on
// takes any.
void HandleMethod(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                  const gchar* method, GVariant*, GDBusMethodInvocation* invocation, gpointer self)
{
    static_cast<CMprisPlayer*>(self)->OnMethod(interfaceName, method, invocation);
}

// Hands GDBus a new floating variant, which it takes over. A null result must come with an error
// set, so an unknown name is turned into one here.
GVariant* HandleGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                            const gchar* property, GError** error, gpointer self)
{
    auto* value = static_cast<GVariant*>(static_cast<CMprisPlayer*>(self)->GetProperty(interfaceName, property));
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return value;
}

// One error stands for each refusal of SetProperty: another property, a value that is not a
// double, or a volume that is not finite.
gboolean HandleSetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                           const gchar* property, GVariant* value, GError** error, gpointer self)
{
    if (static_cast<CMprisPlayer*>(self)->SetProperty(interfaceName, property, value))
        return TRUE;
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Property %s cannot be set", property);
    return FALSE;
}

const GDBusInterfaceVTable vtable = {HandleMethod, HandleGetProperty, HandleSetProperty, {nullptr}};

void NameAcquired(GDBusConnection*, const gchar*, gpointer self)
{
    static_cast<CMprisPlayer*>(self)->OnNameAcquired();
}

// GIO also calls this when the name could not be had at first, for instance because another
// process holds it. The objects stay registered either way.
void NameLost(GDBusConnection*, const gchar*, gpointer self)
{
    static_cast<CMprisPlayer*>(self)->OnNameLost();
}

} // namespace

CMprisPlayer::CMprisPlayer(Actions actions) : actions(std::move(actions)) {}

// The registrations and the name owner hold a plain pointer to this object, so both have to be
// gone before it is. The connection's reference is dropped last, because unregistering still needs
// it.
CMprisPlayer::~CMprisPlayer()
{
    if (ownerId)
        g_bus_unown_name(ownerId);
    if (connection) {
        // An id of 0 marks a registration that failed or was not made.
        for (unsigned id : registrations)
            if (id)
                g_dbus_connection_unregister_object(connection, id);
        g_object_unref(connection);
    }
}

bool CMprisPlayer::Start()
{
    // A nonzero id means the name has been asked for already; a second request would add a second
    // owner. After a failed start it is still 0, so Start can be tried again.
    if (ownerId)
        return true;
    // A session that names no bus has none to join: GIO would otherwise launch a bus
    // of its own through X11, which nothing on the desktop listens to.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
        // The usual socket is looked for instead: with XDG_RUNTIME_DIR at /run/user/1000 that is
        // /run/user/1000/bus. Without that variable the path stays null, which g_free accepts, and
        // the answer is false.
        const gchar* runtime = g_getenv("XDG_RUNTIME_DIR");
        gchar* bus = runtime ? g_build_filename(runtime, "bus", nullptr) : nullptr;
        const bool exists = bus && g_file_test(bus, G_FILE_TEST_EXISTS);
        g_free(bus);
        if (!exists)
            return false;
    }
    GError* error = nullptr;
    // Synchronous on purpose: without a session bus the answer is "no player", now.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The objects go on the connection before the name is asked for, so a client that reacts to
    // the name's appearance finds them in place.
    OnBusAcquired(bus);
    g_object_unref(bus);  // OnBusAcquired keeps its own reference
    // This only sends the request; NameAcquired or NameLost reports the outcome later from the
    // main loop. True from Start therefore does not yet mean that OwnsName is true.
    ownerId = g_bus_own_name_on_connection(connection, busName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                           NameAcquired, NameLost, this, nullptr);
    return true;
}

void CMprisPlayer::OnBusAcquired(GDBusConnection* bus)
{
    // A connection already held is kept, so the objects are not registered twice.
    if (connection)
        return;
    connection = static_cast<GDBusConnection*>(g_object_ref(bus));
    GDBusNodeInfo* info = Interfaces();
    if (!info)
        return;
    // Index 0 is the root interface and 1 the player, as in the XML. A failure leaves 0 in its
    // slot, which the destructor skips.
    for (int i = 0; i < 2; ++i)
        registrations[i] = g_dbus_connection_register_object(connection, objectPath, info->interfaces[i],
                                                             &vtable, this, nullptr, nullptr);
}

// Chooses the action, answers the call, then runs the action. An invocation must be answered
// exactly once, and answering gives it up, so it must not be touched afterwards.
void CMprisPlayer::OnMethod(const std::string& interfaceName, const std::string& method, void* call)
{
    auto* invocation = static_cast<GDBusMethodInvocation*>(call);
    std::function<void()> action;
    if (interfaceName == rootInterface) {
        if (method == "Raise")
            action = actions.raise;
        else if (method == "Quit")
            action = actions.quit;
    } else if (method == "PlayPause") {
        // From here on the interface is taken to be the player's, the only other one registered.
        action = actions.playPause;
    } else if (method == "Play") {
        action = actions.play;
    } else if (method == "Pause" || method == "Stop") {
        action = actions.pause;
    } else if (method == "Next") {
        action = actions.next;
    } else if (method == "Previous") {
        action = actions.previous;
    } else if (method == "OpenUri") {
        // The error is this call's one answer, hence the return before the common reply below.
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED,
                                              "Hushwell plays its own mixes only");
        return;
    }
    // Seek and SetPosition mean nothing to an endless mix: answered, ignored.
    // The caller gets its answer first; what the action does (a close with its save
    // question, say) must not keep the bus waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Empty for Seek and SetPosition, and for a callback the owner left unset. The action is a
    // local copy and runs last, so no member is read after it.
    if (action)
        action();
}

// Builds the whole dictionary anew as a floating variant for the caller to pass on. The track id
// is constant, as the mix counts as one track whatever its title. The title must be valid UTF-8,
// which GLib requires of string variants.
void* CMprisPlayer::Metadata() const
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                          g_variant_new_object_path("/org/mpris/MediaPlayer2/hushwell/mix"));
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(title.c_str()));
    return g_variant_builder_end(&builder);
}

// Returns a new floating variant, or null for an unknown name. Publish takes the playback status
// from here too, so what is announced and what is read agree.
void* CMprisPlayer::GetProperty(const std::string& interfaceName, const std::string& property) const
{
    if (interfaceName == rootInterface) {
        if (property == "CanQuit" || property == "CanRaise")
            return g_variant_new_boolean(TRUE);
        if (property == "HasTrackList")
            return g_variant_new_boolean(FALSE);
        if (property == "Identity")
            return g_variant_new_string("Hushwell");
        if (property == "DesktopEntry")
            return g_variant_new_string("org.hushwell.Hushwell");
        if (property == "SupportedUriSchemes" || property == "SupportedMimeTypes")
            return g_variant_new_strv(nullptr, 0);
        return nullptr;
    }
    if (property == "PlaybackStatus")
        return g_variant_new_string(playing ? "Playing" : "Paused");
    if (property == "Metadata")
        return Metadata();
    // Equal minimum and maximum tell clients that the rate cannot be changed.
    if (property == "Rate" || property == "MinimumRate" || property == "MaximumRate")
        return g_variant_new_double(1.0);
    // Step 5 of 10 is shown as 0.5.
    if (property == "Volume")
        return g_variant_new_double(masterVolume / 10.0);
    // An endless mix has no position to report; CanSeek below is false to match.
    if (property == "Position")
        return g_variant_new_int64(0);
    if (property == "CanPlay" || property == "CanPause" || property == "CanControl" || property == "CanGoNext"
        || property == "CanGoPrevious")
        return g_variant_new_boolean(TRUE);
    if (property == "CanSeek")
        return g_variant_new_boolean(FALSE);
    return nullptr;
}

int CMprisPlayer::VolumeStep(double volume)
{
    // Tested before the clamp, which would let NaN through to lround, whose result is then
    // unspecified. Infinities are refused too, not clamped; -1 is outside the valid steps.
    if (!std::isfinite(volume))
        return -1;
    return static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 10.0));
}

bool CMprisPlayer::SetProperty(const std::string& interfaceName, const std::string& property, void* value)
{
    auto* variant = static_cast<GVariant*>(value);
    // The type is tested before the value is read, since g_variant_get_double accepts nothing but
    // a double.
    if (interfaceName != playerInterface || property != "Volume"
        || !g_variant_is_of_type(variant, G_VARIANT_TYPE_DOUBLE))
        return false;
    const int step = VolumeStep(g_variant_get_double(variant));
    if (step < 0)
        return false;
    if (actions.setVolume)
        actions.setVolume(step);
    // The owner publishes what the volume became; a step equal to the old one is still
    // announced, so that a caller who asked for 0.52 learns it is 0.5.
    PublishVolume(step, true);
    return true;
}

void CMprisPlayer::PublishVolume(int nowVolume, bool announce)
{
    // Compared before the member is overwritten. The new volume is stored even without a
    // connection, so reads after a later Start give the current value.
    const bool moved = nowVolume != masterVolume;
    masterVolume = nowVolume;
    if (!connection || (!moved && !announce))
        return;
    GVariantBuilder changed, invalidated;
    // Stays empty, because the new value travels in the signal itself. Both builders are used up
    // by g_variant_new and need no clearing.
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Volume", g_variant_new_double(masterVolume / 10.0));
    g_dbus_connection_emit_signal(connection, nullptr, objectPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", playerInterface, &changed, &invalidated), nullptr);
}

void CMprisPlayer::Publish(bool nowPlaying, const std::string& nowTitle)
{
    // Both comparisons must come before the assignments, and the assignments before the signal is
    // built, because GetProperty and Metadata read the members.
    const bool statusChanged = nowPlaying != playing;
    const bool titleChanged = nowTitle != title;
    playing = nowPlaying;
    title = nowTitle;
    // Leaves before the builders are set up, so nothing has to be released. Repeating the same
    // state sends no signal.
    if (!connection || (!statusChanged && !titleChanged))
        return;
    GVariantBuilder changed, invalidated;
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    if (statusChanged)
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus",
                              static_cast<GVariant*>(GetProperty(playerInterface, "PlaybackStatus")));
    // Metadata is one property to the bus, so a new title sends the whole dictionary.
    if (titleChanged)
        g_variant_builder_add(&changed, "{sv}", "Metadata", static_cast<GVariant*>(Metadata()));
    g_dbus_connection_emit_signal(connection, nullptr, objectPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", playerInterface, &changed, &invalidated), nullptr);
}
