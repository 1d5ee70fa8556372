/*
 * Plays the mix through an SDL audio device whose callback passes each buffer to the render
 * function given to open. That function, its user pointer and the requested rate and period are
 * kept, so setRunning can open a parked device again and reopen can replace a lost one with the
 * same request. With no device open, parked_ decides whether that counts as lost.
 */
#include "SdlOutput.h"

#include <SDL.h>

#include <string>

namespace hwsound::detail {

void SdlOutput::Callback(void* self, std::uint8_t* stream, int length)
{
    auto* output = static_cast<SdlOutput*>(self);
    // The length is in bytes and a stereo float frame takes 8, so 4096 bytes are 512 frames.
    const unsigned frames = static_cast<unsigned>(length) / (2 * sizeof(float));
    output->render_(output->user_, reinterpret_cast<float*>(stream), frames);
}

Result SdlOutput::open(int rate, unsigned periodFrames, Render render, void* user)
{
    rate_ = rate;
    frames_ = periodFrames;
    render_ = render;
    user_ = user;
    // SDL counts subsystem starts, so the flag keeps a repeated open from adding one that the
    // single quit in close would not undo.
    if (!subsystem_) {
        // Hushwell handles its own signals; SDL must not take SIGINT/SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SetLastErrorDetail(SDL_GetError());
            return ERR_OUTPUT_INIT;
        }
        subsystem_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(periodFrames);
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the period may change; SDL converts rate, format and channels for us.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        SetLastErrorDetail(SDL_GetError());
        return ERR_OUTPUT_INIT;
    }
    obtainedFrames_ = have.samples;
    obtainedRate_ = have.freq;
    // SDL hands out a new device paused. The failure returns above leave running_ as it was, so a
    // later reopen still knows to resume.
    running_ = false;
    return OK;
}

void SdlOutput::close()
{
    parked_ = false;
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    running_ = false;
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

void SdlOutput::setRunning(bool running)
{
    if (running && parked_) {
        // Cleared before opening, because lost() answers false while parked and a failed open has
        // to show as lost.
        parked_ = false;
        if (open(rate_, frames_, render_, user_) != OK) {
            // Now a lost device: the streaming thread keeps trying, then runs it.
            running_ = true;
            return;
        }
    }
    if (device_ != 0 && running != running_)
        SDL_PauseAudioDevice(device_, running ? 0 : 1);
    running_ = running;
}

void SdlOutput::park()
{
    if (device_ == 0 || running_)
        return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    // The audio subsystem stays up, so resuming only has to open the device.
    parked_ = true;
}

std::string SdlOutput::describe() const
{
    SDL_version version;
    SDL_GetVersion(&version);
    std::string text = "SDL " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (const char* driver = subsystem_ ? SDL_GetCurrentAudioDriver() : nullptr)
        text += std::string(" (") + driver + ")";
    return text;
}

bool SdlOutput::lost() const
{
    if (parked_)
        return false;
    return device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

Result SdlOutput::reopen()
{
    // Read first, because a successful open resets running_.
    const bool running = running_;
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    Result result = open(rate_, frames_, render_, user_);
    if (result != OK && subsystem_) {
        // A sound server that went away may need SDL's audio back end started anew.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        result = open(rate_, frames_, render_, user_);
    }
    if (result == OK && running)
        setRunning(true);
    return result;
}

} // namespace hwsound::detail
