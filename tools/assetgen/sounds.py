"""Sound effects, synthesised sample by sample: 22050 Hz, 16-bit, mono."""
import io
import math
import struct
import wave

RATE = 22050


def wav(samples):
    """Samples in -1..1 as the bytes of a WAV file."""
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, round(s * 32767))))
                      for s in samples)
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    return out.getvalue()


def _noise(seed):
    """A fixed sequence of values in -1..1 (a linear congruential generator)."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state / 0x3FFFFFFF - 1.0


def fire():
    """A 0.13 s laser 'pew': a pulse wave falling from 1900 Hz to 330 Hz."""
    n = int(0.13 * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        phase += 2 * math.pi * 1900 * (330 / 1900) ** (t / 0.13) / RATE
        tone = 0.6 * math.sin(phase) + 0.25 * (1 if math.sin(phase) > 0.3 else -1)
        env = min(1.0, t / 0.003) * math.exp(-t / 0.05)
        out.append(0.8 * tone * env)
    return out


def hit():
    """A 0.26 s crunch: filtered noise over a falling thump."""
    n = int(0.26 * RATE)
    noise = _noise(7)
    out, low, phase = [], 0.0, 0.0
    for i in range(n):
        t = i / RATE
        cutoff = 0.5 * math.exp(-t / 0.08) + 0.05       # the crunch darkens as it fades
        low += cutoff * (next(noise) - low)
        phase += 2 * math.pi * (45 + 140 * math.exp(-t / 0.04)) / RATE
        body = 0.7 * low * math.exp(-t / 0.06) + 0.55 * math.sin(phase) * math.exp(-t / 0.09)
        out.append(min(1.0, t / 0.002) * body)
    return out


def _note_freq(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def jingle():
    """About 2 s: four brassy notes sinking by semitones, the last one long and wavering."""
    notes = [(71, 0.30), (70, 0.30), (69, 0.30), (68, 1.05)]
    out = []
    for k, (midi, length) in enumerate(notes):
        last = k == len(notes) - 1
        f = _note_freq(midi)
        phase = 0.0
        for i in range(int(length * RATE)):
            t = i / RATE
            wobble = 1 + (0.012 * min(1.0, t / 0.4) * math.sin(2 * math.pi * 5.5 * t) if last else 0)
            phase += 2 * math.pi * f * wobble / RATE
            bright = 0.35 + 0.65 * math.exp(-t / 0.18)   # the 'wah': bright attack, mellow tail
            tone = sum(math.sin(h * phase) * bright ** (h - 1) / h for h in range(1, 8))
            attack = min(1.0, t / 0.025)
            release = min(1.0, (length - t) / (0.35 if last else 0.04))
            out.append(0.45 * tone * attack * release * (0.85 if not last else 1.0))
    return out + [0.0] * int(0.05 * RATE)
