#!/usr/bin/env python3
"""Writes the seed tunes for the MIDI fuzz target into fuzz/corpus/midi/."""
import os
import struct

def vlq(v):
    out = [v & 0x7F]
    while v > 0x7F:
        v >>= 7
        out.insert(0, 0x80 | (v & 0x7F))
    return bytes(out)

def track(events):
    body = b"".join(events)
    return b"MTrk" + struct.pack(">I", len(body)) + body

def midi(fmt, division, tracks):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)

def tempo(delta, us):
    return vlq(delta) + b"\xFF\x51\x03" + us.to_bytes(3, "big")

end = b"\x00\xFF\x2F\x00"
seeds = {
    "format0.mid": midi(0, 480, [track([b"\x00\xC0\x00", b"\x00\x90\x3C\x64", vlq(480) + b"\x80\x3C\x00", end])]),
    "format1_tempo.mid": midi(1, 96, [
        track([tempo(0, 600000), b"\x00\xFF\x58\x04\x04\x02\x18\x08", tempo(192, 400000), end]),
        track([b"\x00\xFF\x03\x04Lead", b"\x00\x90\x40\x50", vlq(96) + b"\x80\x40\x00",
               b"\x00\xF0\x03\x7E\x7F\xF7", vlq(200) + b"\x90\x43\x50", vlq(96) + b"\x80\x43\x00", end]),
    ]),
    "running_status.mid": midi(0, 120, [track([
        b"\x00\x90\x3C\x64", b"\x3C\x40\x64", b"\x3C\x3C\x00", b"\x3C\x40\x00",
        b"\x00\xB0\x07\x64", b"\x10\x0A\x40", b"\x00\xE0\x00\x40", b"\x00\xC0\x05", b"\x20\x06", end])]),
    "smpte.mid": midi(0, 0xE728, [track([b"\x00\x90\x3C\x64", vlq(1000) + b"\x80\x3C\x00", end])]),
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "midi")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
