"""Splits a recording of the program's one-voice square wave into tones: frequency, start, length.

Sounding stretches are found where the loudness crosses half of the peak level. The voice fades in
at the start of a tone and out at the start of the silence after it, the same way, so these
half-level points lie the same short time after the true boundaries at both ends, and lengths and
gaps come out exact. Tones that follow one another without a silence (the praise sweep) are split
by frequency: the voice's phase runs on from one tone into the next, so the wave's edges lie on one
phase line per tone, and two neighbouring lines meet at the moment the frequency changed.

Usage: sound_analysis.py RECORDING [--rate 48000] [--format f32|s16] [--channels 1]
prints one line per tone: start (ms), length (ms and player ticks), frequency (Hz), gap after.
"""

import argparse
import array
import sys

TICK_SECONDS = 2048 / 1193180  # one player tick: 2048 periods of the PC timer clock


def read_raw(path, sample_format="f32", channels=1):
    samples = array.array("f" if sample_format == "f32" else "h")
    with open(path, "rb") as recording:
        data = recording.read()
    samples.frombytes(data[:len(data) - len(data) % samples.itemsize])
    if sys.byteorder == "big":
        samples.byteswap()
    if sample_format == "s16":
        samples = array.array("f", (value / 32768 for value in samples))
    if channels > 1:
        samples = array.array("f", samples[::channels])
    return samples


def sounding_stretches(samples, rate, shortest_silence_seconds=0.001):
    """[first, end) sample ranges where the level is at least half the peak; dips shorter than
    the shortest silence (the wave's own edges) belong to the stretch."""
    peak = max((abs(value) for value in samples), default=0.0)
    if peak <= 0:
        return [], 0.0
    threshold = peak / 2
    shortest_silence = max(1, round(shortest_silence_seconds * rate))
    stretches = []
    start = last_loud = None
    for index, value in enumerate(samples):
        if value >= threshold or value <= -threshold:
            if start is None:
                start = index
            elif index - last_loud > shortest_silence:
                stretches.append((start, last_loud + 1))
                start = index
            last_loud = index
    if start is not None:
        stretches.append((start, last_loud + 1))
    return stretches, peak


def crossings(samples, first, end):
    """Sub-sample moments (in samples) where the wave changes sign inside [first, end)."""
    moments = []
    before = samples[first]
    for index in range(first + 1, end):
        after = samples[index]
        if (before < 0) != (after < 0) and before != after:
            moments.append(index - 1 + before / (before - after))
        before = after
    return moments


def fit_line(points):
    """Least-squares t = a + b n over (n, t) points; returns (a, b)."""
    count = len(points)
    mean_n = sum(n for n, _ in points) / count
    mean_t = sum(t for _, t in points) / count
    spread = sum((n - mean_n) ** 2 for n, _ in points)
    slope = sum((n - mean_n) * (t - mean_t) for n, t in points) / spread if spread else 0.0
    return mean_t - slope * mean_n, slope


def split_by_frequency(samples, first, end, rate, tolerance=0.03):
    """The tones of one sounding stretch [first, end) as (frequency Hz, start, end) in samples.

    The outer boundaries are moved back by the time from the true start of the stretch to its
    half-level point: the first tone starts from silence at the beginning of its period, so its
    phase line gives the true start, and the fade at the end mirrors the fade at the start."""
    onset = first
    earliest = max(0, first - round(0.005 * rate))
    while onset > earliest and samples[onset - 1] != 0:
        onset -= 1
    moments = crossings(samples, onset, end)
    if len(moments) < 4:
        return [(0.0, first, end)]
    halves = [later - earlier for earlier, later in zip(moments, moments[1:])]
    # Runs of half periods of one length; a half period that straddles a change of frequency
    # forms a run of its own and is left out.
    runs = []  # [first half index, last half index]
    for index, half in enumerate(halves):
        if runs:
            begin, _ = runs[-1]
            mean = sum(halves[begin:index]) / (index - begin)
            if abs(half - mean) <= tolerance * mean:
                runs[-1][1] = index
                continue
        runs.append([index, index])
    lines = []
    for begin, last in runs:
        if last - begin < 3:
            continue
        # Crossings begin..last+1 bound the run; its end crossings may be shifted by the
        # neighbouring tone's edge, so only the inner ones go into the fit. Crossing n is the
        # wave's edge at phase (n + 1) / 2 of the stretch.
        points = [(n, moments[n]) for n in range(begin + 1, last + 1)]
        lines.append(fit_line(points))
    if not lines:
        return [(0.0, first, end)]
    intercept, slope = lines[0]
    true_start = intercept - slope  # phase 0: crossing number -1
    shift = first - true_start
    if not 0 <= shift <= 0.003 * rate:
        shift = 0.0  # the stretch does not start at the beginning of a period
    tones = []
    start = first - shift
    for index, (intercept, slope) in enumerate(lines):
        if index + 1 < len(lines):
            next_intercept, next_slope = lines[index + 1]
            # Both lines count the same crossings n; they give the same n where they meet.
            boundary = ((intercept / slope - next_intercept / next_slope) /
                        (1 / slope - 1 / next_slope))
        else:
            boundary = end - shift
        tones.append((rate / (2 * slope), start, boundary))
        start = boundary
    return tones


def analyse(samples, rate):
    """Every tone of the recording, in order: dicts with frequency, start and length in seconds,
    and `joined` when it follows the tone before it without a silence."""
    stretches, peak = sounding_stretches(samples, rate)
    tones = []
    for first, end in stretches:
        for index, (frequency, start, stop) in enumerate(split_by_frequency(samples, first, end,
                                                                            rate)):
            tones.append({"frequency": frequency, "start": start / rate,
                          "length": (stop - start) / rate, "joined": index > 0})
    for tone, following in zip(tones, tones[1:]):
        tone["gap"] = following["start"] - (tone["start"] + tone["length"])
    if tones:
        tones[-1]["gap"] = None
    return tones, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("recording")
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--format", choices=("f32", "s16"), default="f32")
    parser.add_argument("--channels", type=int, default=1)
    options = parser.parse_args()
    samples = read_raw(options.recording, options.format, options.channels)
    tones, peak = analyse(samples, options.rate)
    tick = TICK_SECONDS * 1000
    print(f"{len(samples) / options.rate:.3f} s, peak level {peak:.4f}, {len(tones)} tones")
    for number, tone in enumerate(tones, 1):
        gap = "" if tone["gap"] is None else (f"  gap {tone['gap'] * 1000:9.3f} ms "
                                               f"{tone['gap'] * 1000 / tick:7.2f} ticks")
        print(f"{number:3d} {tone['start'] * 1000:10.3f} ms  {tone['length'] * 1000:9.3f} ms "
              f"{tone['length'] * 1000 / tick:7.2f} ticks {tone['frequency']:8.1f} Hz{gap}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
