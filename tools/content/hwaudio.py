"""Signal tools for building seamless loops.

Every generator here works on a circular buffer of exactly one loop period: noise is
drawn in the frequency domain with the period as its length, events that run past the
end wrap round to the start, and reverb is a circular convolution. The last sample of a
loop therefore leads into its first sample exactly as any sample leads into the next.
"""

import os
import subprocess
import tempfile
import wave

import numpy as np
from scipy import signal


# ---------------------------------------------------------------- periodic noise

def periodic_noise(rng, n, channels=1, shape=None, rate=44100):
    """White Gaussian noise of period n, optionally coloured by shape(freqs) (amplitude)."""
    bins = n // 2 + 1
    spec = rng.standard_normal((channels, bins)) + 1j * rng.standard_normal((channels, bins))
    spec[:, 0] = 0.0
    if shape is not None:
        freqs = np.fft.rfftfreq(n, 1.0 / rate)
        spec *= shape(freqs)[None, :]
    out = np.fft.irfft(spec, n=n, axis=1)
    return out / (np.std(out, axis=1, keepdims=True) + 1e-20)


def periodic_lfo(rng, n, rate, max_hz, min_hz=0.0):
    """A smooth random control signal of period n with energy between min_hz and max_hz.

    Normalised to zero mean and unit standard deviation.
    """
    bins = n // 2 + 1
    freqs = np.fft.rfftfreq(n, 1.0 / rate)
    spec = (rng.standard_normal(bins) + 1j * rng.standard_normal(bins))
    spec *= (freqs <= max_hz) & (freqs >= min_hz) & (freqs > 0)
    out = np.fft.irfft(spec, n=n)
    return (out - out.mean()) / (out.std() + 1e-20)


def band_shape(lo=None, hi=None, order=2, tilt_db_per_oct=0.0, ref=1000.0):
    """Amplitude response: Butterworth-like high pass at lo, low pass at hi, and a slope."""
    def shape(f):
        g = np.ones_like(f)
        fs = np.maximum(f, 1e-3)
        if lo:
            g *= 1.0 / np.sqrt(1.0 + (lo / fs) ** (2 * order))
        if hi:
            g *= 1.0 / np.sqrt(1.0 + (fs / hi) ** (2 * order))
        if tilt_db_per_oct:
            g *= 10.0 ** (tilt_db_per_oct * np.log2(fs / ref) / 20.0)
        return g
    return shape


def spectral_noise(rng, n, rate, frame, magnitude, channels=2, corr=0.0):
    """Noise with a time-varying spectrum, periodic in n.

    magnitude(t_seconds, freqs) -> amplitude array for one frame. Frames of `frame`
    samples overlap by half with a periodic Hann window (constant overlap-add), laid on
    a circular buffer so the result is exactly periodic. n must be a multiple of frame/2.
    corr mixes a shared component into every channel (0 independent, 1 identical).
    """
    hop = frame // 2
    # The frames must tile the period exactly; take the nearest hop that does.
    hop = next((c for c in range(hop, hop // 2, -1) if n % c == 0), None)
    assert hop, "no frame size tiles this loop length"
    frame = 2 * hop
    win = np.hanning(frame + 1)[:-1]
    freqs = np.fft.rfftfreq(frame, 1.0 / rate)
    out = np.zeros((channels, n))
    count = n // hop
    for k in range(count):
        start = k * hop
        mag = magnitude((start + hop) / rate, freqs)
        shared = _random_spectrum(rng, freqs.size)
        for c in range(channels):
            own = _random_spectrum(rng, freqs.size)
            spec = mag * (np.sqrt(corr) * shared + np.sqrt(1.0 - corr) * own)
            grain = np.fft.irfft(spec, n=frame) * win
            add_circular(out[c], grain, start)
    # Scaled so that a flat magnitude of 1 gives unit variance, like periodic_noise.
    return out * np.sqrt(frame / 1.5)


def _random_spectrum(rng, bins):
    s = rng.standard_normal(bins) + 1j * rng.standard_normal(bins)
    s[0] = 0.0
    return s


# ---------------------------------------------------------------- circular placement

def add_circular(buf, x, start):
    """Adds x into buf from index start, wrapping past the end to the beginning."""
    n = buf.shape[-1]
    start %= n
    pos = 0
    while pos < x.shape[-1]:
        take = min(x.shape[-1] - pos, n - start)
        buf[..., start:start + take] += x[..., pos:pos + take]
        pos += take
        start = 0


def circular_convolve(x, ir):
    """Circular convolution of x (channels, n) with ir (channels or 1, m), m <= n."""
    n = x.shape[-1]
    assert ir.shape[-1] <= n
    X = np.fft.rfft(x, n=n, axis=-1)
    H = np.fft.rfft(ir, n=n, axis=-1)
    return np.fft.irfft(X * H, n=n, axis=-1)


def circular_filter(x, b, a=None):
    """Applies an IIR or FIR filter to one period of a periodic signal in steady state.

    Running the filter over the signal twice and keeping the second pass gives the
    periodic steady state when the filter's memory is far shorter than the period.
    """
    if a is None:
        a = [1.0]
    doubled = np.concatenate([x, x], axis=-1)
    y = signal.lfilter(b, a, doubled, axis=-1)
    return y[..., x.shape[-1]:]


def circular_sosfilt(x, sos):
    doubled = np.concatenate([x, x], axis=-1)
    return signal.sosfilt(sos, doubled, axis=-1)[..., x.shape[-1]:]


# ---------------------------------------------------------------- rooms

def room_ir(rng, rate, rt60, length=None, predelay=0.012, bright=1.0, early=8, width=1.0):
    """A stereo room impulse response: a few early reflections and a diffuse tail whose
    high frequencies die faster than its low ones, as in a furnished room."""
    if length is None:
        length = rt60 * 1.2
    m = int(length * rate)
    t = np.arange(m) / rate
    ir = np.zeros((2, m))
    bands = [(None, 500.0, 1.0), (500.0, 2500.0, 0.8), (2500.0, None, 0.5 * bright)]
    for lo, hi, rt_factor in bands:
        decay = np.exp(-6.9078 * t / max(rt60 * rt_factor, 0.05))
        noise = rng.standard_normal((2, m))
        if lo and hi:
            sos = signal.butter(2, [lo, hi], "bandpass", fs=rate, output="sos")
        elif lo:
            sos = signal.butter(2, lo, "highpass", fs=rate, output="sos")
        else:
            sos = signal.butter(2, hi, "lowpass", fs=rate, output="sos")
        ir += signal.sosfilt(sos, noise, axis=-1) * decay
    onset = np.clip((t - predelay) / 0.02, 0.0, 1.0)
    ir *= onset
    # Side image: blend the channels towards mono for a narrower room.
    mid = ir.mean(axis=0, keepdims=True)
    ir = mid + width * (ir - mid)
    for _ in range(early):
        d = int(rate * rng.uniform(predelay * 0.4, predelay * 2.5))
        g = rng.uniform(0.2, 0.6)
        if d < m:
            ir[rng.integers(0, 2), d] += g * np.sqrt(np.sum(ir ** 2) / m) * 40
    return ir / np.sqrt(np.sum(ir ** 2))


def blend(*parts):
    """Sums (signal, level_db) parts, each first brought to unit RMS: the levels are
    the parts' balance in dB."""
    out = 0.0
    for x, level_db in parts:
        out = out + x / (np.sqrt(np.mean(x ** 2)) + 1e-20) * 10.0 ** (level_db / 20.0)
    return out


def soft_limit(x, crest_db):
    """Rounds off the few peaks that stand more than crest_db above the RMS level, so
    that a handful of sharp transients do not decide how loud the whole loop can be.
    Below a knee 3 dB under that ceiling the signal is untouched."""
    ceiling = np.sqrt(np.mean(x ** 2)) * 10.0 ** (crest_db / 20.0)
    knee = ceiling / np.sqrt(2.0)
    over = np.abs(x) > knee
    y = x.copy()
    y[over] = np.sign(x[over]) * (knee + (ceiling - knee)
                                  * np.tanh((np.abs(x[over]) - knee) / (ceiling - knee)))
    return y


def pan_gains(azimuth):
    """Equal-power gains for azimuth in -1 (left) .. 1 (right)."""
    theta = (azimuth + 1.0) * np.pi / 4.0
    return np.cos(theta), np.sin(theta)


# ---------------------------------------------------------------- loudness (ITU-R BS.1770)

def _k_weighting_sos(rate):
    # The two K-weighting stages, designed from their analogue parameters so that
    # any sample rate is measured alike (the standard lists coefficients for 48 kHz).
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / rate)
    vh = 10.0 ** (gain_db / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf = [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
             (vh - vb * k / q + k * k) / a0, 1.0, 2.0 * (k * k - 1.0) / a0,
             (1.0 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    high = [1.0, -2.0, 1.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    return np.array([shelf, high])


def loudness_lufs(x, rate):
    """Integrated loudness of x (channels, n) in LUFS, with the standard's two gates."""
    y = signal.sosfilt(_k_weighting_sos(rate), x, axis=-1)
    block = int(0.4 * rate)
    hop = block // 4
    if y.shape[-1] < block:
        return float("-inf")
    starts = range(0, y.shape[-1] - block + 1, hop)
    power = np.array([np.sum(np.mean(y[:, s:s + block] ** 2, axis=-1)) for s in starts])
    lk = -0.691 + 10.0 * np.log10(power + 1e-20)
    gated = power[lk > -70.0]
    if gated.size == 0:
        return float("-inf")
    rel = -0.691 + 10.0 * np.log10(gated.mean()) - 10.0
    gated = power[(lk > -70.0) & (lk > rel)]
    return float(-0.691 + 10.0 * np.log10(gated.mean()))


def normalise(x, rate, target_lufs):
    return x * 10.0 ** ((target_lufs - loudness_lufs(x, rate)) / 20.0)


def rms_dbfs(x):
    return float(20.0 * np.log10(np.sqrt(np.mean(x ** 2)) + 1e-20))


# ---------------------------------------------------------------- files

def read_audio(path, rate=None, channels=None):
    """Decodes any file sox reads into float64 (channels, n), optionally converted."""
    args = ["sox", "-D", str(path), "-t", "f32", "-e", "floating-point", "-b", "32"]
    info = subprocess.run(["soxi", "-c", str(path)], capture_output=True, text=True, check=True)
    ch = int(info.stdout.strip())
    out_ch = channels or ch
    args += ["-c", str(out_ch)]
    if rate:
        args += ["-r", str(rate)]
    args += ["-"]
    if rate:
        args += ["rate", "-v"]
    raw = subprocess.run(args, capture_output=True, check=True).stdout
    data = np.frombuffer(raw, dtype="<f4").astype(np.float64)
    return data.reshape(-1, out_ch).T.copy()


def audio_rate(path):
    out = subprocess.run(["soxi", "-r", str(path)], capture_output=True, text=True, check=True)
    return int(out.stdout.strip())


def write_wav16(path, x, rate):
    """Writes (channels, n) as 16-bit PCM with triangular dither."""
    rng = np.random.default_rng(12345)
    scaled = x.T * 32767.0
    scaled = scaled + rng.uniform(-0.5, 0.5, scaled.shape) + rng.uniform(-0.5, 0.5, scaled.shape)
    pcm = np.clip(np.round(scaled), -32768, 32767).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(x.shape[0])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def encode_ogg(path, x, rate, quality, comments=(), serial=None):
    """Encodes (channels, n) to Ogg Vorbis at the given oggenc quality. A fixed stream
    serial number makes the file the same, byte for byte, at every run."""
    peak = np.max(np.abs(x))
    if peak > 0.98:
        raise ValueError(f"{path}: peak {peak:.3f} would clip")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "loop.wav")
        write_wav16(wav, x, rate)
        args = ["oggenc", "-Q", "-q", str(quality), "-o", str(path)]
        if serial is not None:
            args += ["--serial", str(serial)]
        for c in comments:
            args += ["-c", c]
        subprocess.run(args + [wav], check=True)
