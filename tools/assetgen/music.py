"""The background tune as a standard MIDI file (format 1) for General MIDI."""
import struct

PPQ = 480
TEMPO_BPM = 150
BAR = 4 * PPQ

NOTE = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8,
        "A": 9, "A#": 10, "B": 11}


def pitch(name):
    """'A4' -> 69."""
    return 12 * (int(name[-1]) + 1) + NOTE[name[:-1]]


def _vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events, end):
    """events: (tick, bytes); note-offs sort before note-ons at the same tick."""
    ordered = sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80, e[1]))
    body, now = bytearray(), 0
    for tick, data in ordered + [(end, b"\xff\x2f\x00")]:
        body += _vlq(tick - now) + data
        now = tick
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def midi_file(tracks):
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ) + b"".join(tracks)


def notes(channel, start, items, velocity=100, gate=0.9):
    """items: (name or None for a rest, beats) played one after the other from start."""
    out, t = [], start
    for name, beats in items:
        length = round(beats * PPQ)
        if name is not None:
            key = pitch(name)
            out.append((t, bytes((0x90 | channel, key, velocity))))
            out.append((t + round(length * gate), bytes((0x80 | channel, key, 0))))
        t += length
    return out


def phrase(text):
    """'E5 .5 A5 .5 - 1' -> [('E5', .5), ('A5', .5), (None, 1)]."""
    words = text.split()
    return [(None if n == "-" else n, float(b)) for n, b in zip(words[::2], words[1::2])]


MELODY_A = phrase("""
    E5 .5 A5 .5 E5 .5 C5 .5 A4 .5 C5 .5 E5 1   F5 .5 E5 .5 C5 .5 A4 .5 C5 1 F5 1
    G5 .5 F5 .5 D5 .5 B4 .5 G4 1 B4 .5 D5 .5   E5 1.5 D5 .5 C5 .5 B4 .5 G#4 1
    E5 .5 A5 .5 E5 .5 C5 .5 A4 .5 C5 .5 E5 1   A5 .5 G5 .5 F5 .5 E5 .5 F5 1 C5 1
    D5 .5 E5 .5 F5 .5 G5 .5 B5 1 G5 1          A5 1.5 E5 .5 A4 1 - 1""")
MELODY_B = phrase("""
    C5 1 A4 .5 C5 .5 F5 1 E5 .5 F5 .5          G5 1.5 F5 .5 D5 1 B4 1
    E5 .5 G5 .5 B5 .5 G5 .5 E5 1 D5 .5 E5 .5   C5 1.5 B4 .5 A4 2
    D5 .5 F5 .5 A5 .5 F5 .5 D5 1 A4 1          B4 .5 D5 .5 G5 .5 D5 .5 B5 1 A5 .5 G5 .5
    E5 .5 G5 .5 C6 1 B5 .5 A5 .5 G5 1          B5 .5 G#5 .5 E5 .5 B4 .5 G#4 1 B4 1""")
# chord per bar: root for the bass, the chord's notes for the strings
CHORDS = {"Am": ("A", "A3 C4 E4"), "F": ("F", "F3 A3 C4"), "G": ("G", "G3 B3 D4"),
          "E": ("E", "E3 G#3 B3"), "Em": ("E", "E3 G3 B3"), "Dm": ("D", "D3 F3 A3"),
          "C": ("C", "C4 E4 G3")}
INTRO = ["Am", "E"]
SECTION_A = ["Am", "F", "G", "E", "Am", "F", "G", "Am"]
SECTION_B = ["F", "G", "Em", "Am", "Dm", "G", "C", "E"]
OUTRO = ["Am", "Am"]
FORM = INTRO + SECTION_A + SECTION_B + SECTION_A + OUTRO

LEAD, BASS, STRINGS, DRUMS = 0, 1, 2, 9
KICK, SNARE, HAT, CRASH = 36, 38, 42, 49


def tune():
    """28 bars at 150 beats a minute: 44.8 s, ending on a whole bar so that it loops."""
    end = len(FORM) * BAR
    a, b = len(INTRO) * BAR, (len(INTRO) + len(SECTION_A)) * BAR
    lead = notes(LEAD, a, MELODY_A) + notes(LEAD, b, MELODY_B) + \
        notes(LEAD, b + len(SECTION_B) * BAR, MELODY_A) + \
        notes(LEAD, end - 2 * BAR, [("A5", 4)], gate=0.95)
    bass, strings, drums = [], [], []
    for bar, chord in enumerate(FORM):
        root, voicing = CHORDS[chord]
        start = bar * BAR
        bass += notes(BASS, start, [(f"{root}{2 + (i % 2)}", 0.5) for i in range(8)], 105, 0.7)
        strings += sum((notes(STRINGS, start, [(n, 4)], 55, 0.98) for n in voicing.split()), [])
        section_start = bar in (0, len(INTRO), len(INTRO) + len(SECTION_A),
                                len(INTRO) + len(SECTION_A) + len(SECTION_B))
        fill = bar + 1 in (len(INTRO), len(INTRO) + len(SECTION_A),
                           len(INTRO) + len(SECTION_A) + len(SECTION_B), len(FORM) - len(OUTRO))
        hits = [(0, KICK, 110), (1.5, KICK, 90), (2, KICK, 105), (1, SNARE, 100), (3, SNARE, 100)]
        hits += [(i / 2, HAT, 70 if i % 2 else 85) for i in range(8)]
        if section_start:
            hits.append((0, CRASH, 100))
        if fill:
            hits += [(3 + i / 4, SNARE, 80 + 8 * i) for i in range(4)]
        for beat, key, velocity in hits:
            t = start + round(beat * PPQ)
            drums += [(t, bytes((0x99, key, velocity))), (t + PPQ // 8, bytes((0x89, key, 0)))]

    tempo = 60_000_000 // TEMPO_BPM
    conductor = [(0, b"\xff\x03\x08Kestrova"), (0, b"\xff\x51\x03" + tempo.to_bytes(3, "big")),
                 (0, b"\xff\x58\x04\x04\x02\x18\x08")]

    def voice(channel, program, volume, events):
        setup = [(0, bytes((0xC0 | channel, program))), (0, bytes((0xB0 | channel, 7, volume)))]
        return track(setup + events, end)

    return midi_file([track(conductor, end),
                      voice(LEAD, 80, 95, lead),        # square lead
                      voice(BASS, 38, 100, bass),       # synth bass
                      voice(STRINGS, 48, 70, strings),  # string ensemble
                      voice(DRUMS, 0, 100, drums)])
