#!/usr/bin/env python3
"""Measures the notes of a recording of the program's sound.

Reads a WAV file or raw samples (as the disk audio driver writes them), finds the notes, and
prints for each its start, its length in milliseconds and in player ticks (2048 periods of the
1193180 Hz timer clock, about 1.716 ms), its frequency, and the silence that follows it. Notes are
separated by silences of at least --min-silence-ms; shorter dips (the edges of the square wave)
belong to the note.

A note's edges are taken where its loudness crosses half of the recording's peak level. The voice
fades in at the start of a tone and out at the start of the silence after it, so these half-level
points are one half fade after the true boundaries at both ends, and lengths and gaps come out
exact.

With --expect-ticks (and optionally --expect-gap-ticks) the measured lengths are compared with the
given ones in ticks, to within --tolerance-ms, and the exit code tells whether they all match.

Examples:
  measure_sound.py recording.wav
  measure_sound.py --rate 48000 --format f32 --channels 2 disk_audio.raw \\
      --expect-ticks 79,79,79,118,79,118 --expect-gap-ticks 10,10,10,16,10
"""

import argparse
import array
import struct
import sys

TICK_SECONDS = 2048 / 1193180


def read_wav(data):
    """Returns (samples as floats, interleaved; rate; channels) of a WAV file's bytes."""
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    position = 12
    fmt = None
    body = None
    while position + 8 <= len(data):
        chunk_id = data[position:position + 4]
        (size,) = struct.unpack_from("<I", data, position + 4)
        chunk = data[position + 8:position + 8 + size]
        if chunk_id == b"fmt ":
            fmt = chunk
        elif chunk_id == b"data":
            body = chunk
        position += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise ValueError("WAV file without fmt or data chunk")
    tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", fmt, 0)
    if tag == 0xFFFE and len(fmt) >= 26:  # extensible: the real tag opens the sub-format
        (tag,) = struct.unpack_from("<H", fmt, 24)
    if tag == 1 and bits == 16:
        sample_format = "s16"
    elif tag == 3 and bits == 32:
        sample_format = "f32"
    else:
        raise ValueError(f"unsupported WAV sample format (tag {tag}, {bits} bits)")
    return decode(body, sample_format), rate, channels


def decode(body, sample_format):
    if sample_format == "s16":
        samples = array.array("h")
        scale = 1 / 32768
    else:
        samples = array.array("f")
        scale = 1.0
    usable = len(body) - len(body) % samples.itemsize
    samples.frombytes(body[:usable])
    if sys.byteorder == "big":
        samples.byteswap()
    return [value * scale for value in samples]


def mono(samples, channels):
    if channels == 1:
        return samples
    frames = len(samples) // channels
    return [sum(samples[i * channels:(i + 1) * channels]) / channels for i in range(frames)]


def peak_level(samples):
    """The level of the loud parts: a high percentile of the magnitudes, safe from lone spikes."""
    magnitudes = sorted(abs(value) for value in samples)
    if not magnitudes:
        return 0.0
    return magnitudes[int(0.999 * (len(magnitudes) - 1))]


def find_notes(samples, rate, min_silence_ms, threshold_fraction):
    """Returns [start, end) sample ranges of the notes."""
    level = peak_level(samples)
    if level <= 0:
        return []
    threshold = threshold_fraction * level
    min_silence = max(1, round(min_silence_ms * rate / 1000))
    notes = []
    start = None
    last_loud = None
    for index, value in enumerate(samples):
        if abs(value) >= threshold:
            if start is None:
                start = index
            elif index - last_loud - 1 >= min_silence:
                notes.append((start, last_loud + 1))
                start = index
            last_loud = index
    if start is not None:
        notes.append((start, last_loud + 1))
    return notes


def frequency(samples, start, end, rate):
    """Frequency from the zero crossings inside the note, away from its fades."""
    margin = min(round(0.002 * rate), (end - start) // 4)
    first = None
    last = None
    count = 0
    for index in range(start + margin + 1, end - margin):
        before = samples[index - 1]
        after = samples[index]
        if (before < 0) != (after < 0):
            # The crossing between the two samples, by straight-line interpolation.
            moment = index - 1 + before / (before - after) if before != after else index
            if first is None:
                first = moment
            last = moment
            count += 1
    if count < 3 or last <= first:
        return 0.0
    return (count - 1) / 2 / ((last - first) / rate)


def parse_list(text):
    return [float(item) for item in text.split(",") if item.strip()] if text else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("file", help="a WAV file, or raw interleaved samples")
    parser.add_argument("--rate", type=int, default=48000, help="raw samples: sample rate in Hz")
    parser.add_argument("--format", choices=("s16", "f32"), default="s16",
                        help="raw samples: 16-bit signed or 32-bit float, little-endian")
    parser.add_argument("--channels", type=int, default=1, help="raw samples: channel count")
    parser.add_argument("--min-silence-ms", type=float, default=1.0,
                        help="shortest silence that separates two notes")
    parser.add_argument("--threshold", type=float, default=0.5,
                        help="note edges at this fraction of the peak level")
    parser.add_argument("--expect-ticks", help="comma-separated note lengths in ticks to check")
    parser.add_argument("--expect-gap-ticks", help="comma-separated gaps in ticks to check")
    parser.add_argument("--tolerance-ms", type=float, default=1.0)
    options = parser.parse_args()

    with open(options.file, "rb") as stream:
        data = stream.read()
    if data[0:4] == b"RIFF":
        samples, rate, channels = read_wav(data)
    else:
        samples, rate, channels = decode(data, options.format), options.rate, options.channels
    samples = mono(samples, channels)

    notes = find_notes(samples, rate, options.min_silence_ms, options.threshold)
    tick_ms = TICK_SECONDS * 1000
    print(f"{len(samples)} samples at {rate} Hz ({len(samples) / rate:.3f} s), "
          f"peak level {peak_level(samples):.4f}, {len(notes)} notes; one tick is {tick_ms:.4f} ms")
    print(f"{'note':>4} {'start ms':>10} {'length ms':>10} {'ticks':>8} {'Hz':>8} "
          f"{'gap ms':>8} {'gap ticks':>9}")
    lengths = []
    gaps = []
    for number, (start, end) in enumerate(notes, 1):
        length_ms = (end - start) * 1000 / rate
        lengths.append(length_ms)
        line = (f"{number:>4} {start * 1000 / rate:>10.3f} {length_ms:>10.3f} "
                f"{length_ms / tick_ms:>8.2f} {frequency(samples, start, end, rate):>8.1f}")
        if number < len(notes):
            gap_ms = (notes[number][0] - end) * 1000 / rate
            gaps.append(gap_ms)
            line += f" {gap_ms:>8.3f} {gap_ms / tick_ms:>9.2f}"
        print(line)

    failures = []
    for name, expected, measured in (("length", parse_list(options.expect_ticks), lengths),
                                     ("gap", parse_list(options.expect_gap_ticks), gaps)):
        if expected is None:
            continue
        if len(measured) < len(expected):
            failures.append(f"{len(measured)} {name}s measured, {len(expected)} expected")
            continue
        for number, (ticks, ms) in enumerate(zip(expected, measured), 1):
            error = ms - ticks * tick_ms
            if abs(error) > options.tolerance_ms:
                failures.append(f"{name} {number}: {ms:.3f} ms, expected {ticks:g} ticks = "
                                f"{ticks * tick_ms:.3f} ms (off by {error:+.3f} ms)")
    for failure in failures:
        print("MISMATCH " + failure)
    if options.expect_ticks or options.expect_gap_ticks:
        print("all expected lengths match" if not failures else f"{len(failures)} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
