#!/usr/bin/env python3
"""Turns the raw lines of bench/run.sh into one table of medians and ratios,
prints it, and puts it into bench/README.md between the result markers."""

import argparse
import datetime
import re
import statistics
import sys

START_MARK = "<!-- bench-results:start -->"
END_MARK = "<!-- bench-results:end -->"
PROGRAMS = ["tovrel", "floor", "xmessage", "zenity"]
SCALED = "tovrel-2x"  # tovrel at scale factor 2 (GDK_SCALE=2)
WITH_BUS = "tovrel-bus"  # with the accessibility bus, no screen reader
WITH_ORCA = "tovrel-orca"  # with the accessibility bus and Orca, its speech off
WITH_SPEECH = "tovrel-orca-speech"  # with Orca as a user runs it, speaking through speech-dispatcher
WITHOUT_BUS = "tovrel-nobus"  # the plain program, in the same interleaved rounds as the three above
KIB_PER_MIB = 1024

# The targets Tovrel is held to, at factor 1 and at factor 2 alike.
MAP_TIMES_FLOOR = 2.0
CPU_SHARE_OF_XMESSAGE = 0.5
RSS_TIMES_XMESSAGE = 1.2
FRAME_AFTER_MAP_MS = 2.0
A11Y_EXTRA_CPU_MS = 2.0  # with an accessibility bus and no reader, beyond the run without one
A11Y_READER_EXTRA_CPU_MS = 3.0  # with Orca, beyond the run without a bus
A11Y_MAP_TIMES_PLAIN = 1.1  # and the map latency stays where it is, within the noise
IDLE_WAKEUPS_PER_S = 0.0
BANNER_CPU_PERCENT = 1.0
WINE_MAP_TIMES_FLOOR = 1.2


def parse(path):
    runs, watches, wine = {}, {}, {}
    with open(path, encoding="utf-8") as results:
        for line in results:
            words = line.split()
            if len(words) < 3:
                continue
            kind, name, round_text = words[0], words[1], words[2]
            values = dict(re.findall(r"(\w+)=(-?[\d.]+)", line))
            values = {key: float(value) for key, value in values.items()}
            if round_text == "0":
                continue  # the warm-up
            if kind == "run":
                runs.setdefault(name, []).append(values)
            elif kind == "wine":
                wine.setdefault(name, []).append(values)
            elif kind in ("idle", "banner"):
                watches.setdefault((kind, name), []).append(values)
    return runs, watches, wine


def median_of(rows, key, valid=lambda v: v >= 0):
    values = [row[key] for row in rows if key in row and valid(row[key])]
    return statistics.median(values) if values else None


def frame_after_map(rows):
    values = [row["frame_ms"] - row["map_ms"] for row in rows if row.get("frame_ms", -1) >= 0 and row.get("map_ms", -1) >= 0]
    return statistics.median(values) if values else None


def fmt(value, digits=1):
    if value is None:
        return "–"
    return f"{value:.{digits}f}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "–"
    return f"{a / b:.2f}"


def verdict(ok):
    if ok is None:
        return "not measured"
    return "met" if ok else "**missed**"


def build_table(runs, watches, wine, wine_note):
    def stat(name, key):
        return median_of(runs.get(name, []), key)

    rows = []
    map_ms = {name: stat(name, "map_ms") for name in PROGRAMS}
    frame_ms = {name: stat(name, "frame_ms") for name in PROGRAMS}
    after_map = {name: frame_after_map(runs.get(name, [])) for name in PROGRAMS}
    cpu_ms = {name: stat(name, "cpu_ms") for name in PROGRAMS}
    rss_mib = {name: (stat(name, "rss_kb") or 0) / KIB_PER_MIB if stat(name, "rss_kb") else None for name in PROGRAMS}
    idle = {name: median_of(watches.get(("idle", name), []), "wakeups") for name in PROGRAMS}
    banner_cpu = median_of(watches.get(("banner", "tovrel"), []), "cpu")
    banner_xvfb = median_of(watches.get(("banner", "tovrel"), []), "xvfb")
    banner_wakeups = median_of(watches.get(("banner", "tovrel"), []), "wakeups")
    idle_xvfb = median_of(watches.get(("idle", "tovrel"), []), "xvfb")

    def at_most(value, other, share):
        if value is None or other is None:
            return None
        return value <= share * other

    def below(value, limit, strict=False):
        if value is None:
            return None
        return value < limit if strict else value <= limit

    def line(label, values, digits, target, ok):
        cells = [fmt(values.get(name), digits) for name in PROGRAMS]
        return (f"| {label} | " + " | ".join(cells) + f" | {ratio(values['tovrel'], values['floor'])}"
                f" | {ratio(values['tovrel'], values['xmessage'])} | {target} | {verdict(ok) if target else ''} |")

    rows.append("| measure (median) | tovrel | floor | xmessage | zenity | tovrel / floor | tovrel / xmessage | target | |")
    rows.append("|---|---:|---:|---:|---:|---:|---:|---|---|")
    rows.append(line("map latency, ms", map_ms, 1, f"≤ {MAP_TIMES_FLOOR:g}× floor",
                     at_most(map_ms["tovrel"], map_ms["floor"], MAP_TIMES_FLOOR)))
    rows.append(line("first full frame, ms", frame_ms, 1, "", None))
    rows.append(line("first full frame after the map, ms", after_map, 1, f"≤ {FRAME_AFTER_MAP_MS:g} ms",
                     below(after_map["tovrel"], FRAME_AFTER_MAP_MS)))
    rows.append(line("whole-run CPU (user + system), ms", cpu_ms, 1, "≤ ½ xmessage",
                     at_most(cpu_ms["tovrel"], cpu_ms["xmessage"], CPU_SHARE_OF_XMESSAGE)))
    rows.append(line("peak resident memory, MiB", rss_mib, 1, f"≤ {RSS_TIMES_XMESSAGE:g}× xmessage",
                     at_most(rss_mib["tovrel"], rss_mib["xmessage"], RSS_TIMES_XMESSAGE)))
    rows.append(line("wake-ups/s, nothing to do (tovrel: switch green, no banner)", idle, 2, "0",
                     below(idle["tovrel"], IDLE_WAKEUPS_PER_S)))
    rows.append(f"| CPU while the banner scrolls, % of a core | {fmt(banner_cpu, 2)} | | | | | |"
                f" < {BANNER_CPU_PERCENT:g} % | {verdict(below(banner_cpu, BANNER_CPU_PERCENT, strict=True))} |")
    rows.append(f"| … and the X server's share meanwhile, % | {fmt(banner_xvfb, 2)} | | | | | | | |")
    rows.append(f"| … tovrel's wake-ups/s meanwhile | {fmt(banner_wakeups, 1)} | | | | | | | |")
    rows.append(f"| X server's CPU while tovrel is idle, % | {fmt(idle_xvfb, 3)} | | | | | | | |")

    # The same program at factor 2, in the tovrel column beside the same peers.
    def scaled(values, key):
        return dict(values, tovrel=stat(SCALED, key))

    scaled_map = scaled(map_ms, "map_ms")
    scaled_cpu = scaled(cpu_ms, "cpu_ms")
    scaled_rss = dict(rss_mib, tovrel=stat(SCALED, "rss_kb") / KIB_PER_MIB if stat(SCALED, "rss_kb") else None)
    scaled_banner = median_of(watches.get(("banner", SCALED), []), "cpu")
    rows.append(line("at factor 2 (`GDK_SCALE=2`, 242 × 242): map latency, ms", scaled_map, 1,
                     f"≤ {MAP_TIMES_FLOOR:g}× floor",
                     at_most(scaled_map["tovrel"], scaled_map["floor"], MAP_TIMES_FLOOR)))
    rows.append(line("… first full frame, ms", scaled(frame_ms, "frame_ms"), 1, "", None))
    rows.append(line("… whole-run CPU (user + system), ms", scaled_cpu, 1, "≤ ½ xmessage",
                     at_most(scaled_cpu["tovrel"], scaled_cpu["xmessage"], CPU_SHARE_OF_XMESSAGE)))
    rows.append(line("… peak resident memory, MiB", scaled_rss, 1, f"≤ {RSS_TIMES_XMESSAGE:g}× xmessage",
                     at_most(scaled_rss["tovrel"], scaled_rss["xmessage"], RSS_TIMES_XMESSAGE)))
    rows.append(f"| … CPU while the banner scrolls, % of a core | {fmt(scaled_banner, 2)} | | | | | |"
                f" < {BANNER_CPU_PERCENT:g} % | {verdict(below(scaled_banner, BANNER_CPU_PERCENT, strict=True))} |")

    # The same program with the accessibility bus, against the runs without
    # one: those of its own interleaved rounds when there are, else the
    # plain rounds above.
    base = WITHOUT_BUS if runs.get(WITHOUT_BUS) else "tovrel"
    base_map, base_cpu = stat(base, "map_ms"), stat(base, "cpu_ms")
    a11y_rows = [(WITHOUT_BUS, "in the rounds with the bus, the bus taken away", None),
                 (WITH_BUS, "with the accessibility bus, no screen reader", A11Y_EXTRA_CPU_MS),
                 (WITH_ORCA, "with the accessibility bus and Orca, speech off", A11Y_READER_EXTRA_CPU_MS),
                 (WITH_SPEECH, "with Orca, speech on (speech-dispatcher, eSpeak NG)", A11Y_READER_EXTRA_CPU_MS)]
    for name, label, extra in a11y_rows:
        if not runs.get(name):
            continue
        a11y_map = dict(map_ms, tovrel=stat(name, "map_ms"))
        a11y_cpu = dict(cpu_ms, tovrel=stat(name, "cpu_ms"))
        a11y_rss = dict(rss_mib, tovrel=stat(name, "rss_kb") / KIB_PER_MIB if stat(name, "rss_kb") else None)
        if extra is None:
            rows.append(line(f"{label}: map latency, ms", a11y_map, 1, "", None))
            rows.append(line("… whole-run CPU (user + system), ms", a11y_cpu, 1, "", None))
            rows.append(line("… peak resident memory, MiB", a11y_rss, 1, "", None))
            continue
        rows.append(line(f"{label}: map latency, ms", a11y_map, 1, f"≤ {A11Y_MAP_TIMES_PLAIN:g}× without",
                         at_most(a11y_map["tovrel"], base_map, A11Y_MAP_TIMES_PLAIN)))
        cpu_ok = None
        if a11y_cpu["tovrel"] is not None and base_cpu is not None:
            cpu_ok = a11y_cpu["tovrel"] <= base_cpu + extra
        extra_text = "" if a11y_cpu["tovrel"] is None or base_cpu is None else \
            f" ({a11y_cpu['tovrel'] - base_cpu:+.1f} ms)"
        rows.append(line(f"… whole-run CPU (user + system), ms{extra_text}", a11y_cpu, 1,
                         f"≤ without + {extra:g} ms", cpu_ok))
        rows.append(line("… peak resident memory, MiB", a11y_rss, 1, "", None))

    spread = ["", "Spread of the map latency, ms (min – max over the rounds): " + "; ".join(
        f"{name} {fmt(min((r['map_ms'] for r in runs[name] if r['map_ms'] >= 0), default=None))}"
        f" – {fmt(max((r['map_ms'] for r in runs[name] if r['map_ms'] >= 0), default=None))}"
        for name in PROGRAMS + [SCALED, WITHOUT_BUS, WITH_BUS, WITH_ORCA, WITH_SPEECH] if runs.get(name))]

    wine_rows = ["", "Under Wine (map latency from `wine program.exe` to the first top-level MapNotify):", ""]
    if wine_note:
        wine_rows.append(f"Not measured: {wine_note}." if not wine_note.startswith("not measured") else
                         wine_note[0].upper() + wine_note[1:] + ".")
    else:
        names = ["tovrel.exe", "floor_win32.exe"]
        w_map = {n: median_of(wine.get(n, []), "map_ms") for n in names}
        w_frame = {n: median_of(wine.get(n, []), "frame_ms") for n in names}
        w_cpu = {n: median_of(wine.get(n, []), "cpu_ms") for n in names}
        ok = None
        if w_map["tovrel.exe"] is not None and w_map["floor_win32.exe"] is not None:
            ok = w_map["tovrel.exe"] <= WINE_MAP_TIMES_FLOOR * w_map["floor_win32.exe"]
        wine_rows += [
            "| measure (median) | tovrel.exe | floor_win32.exe | tovrel / floor | target | |",
            "|---|---:|---:|---:|---|---|",
            f"| map latency, ms | {fmt(w_map['tovrel.exe'])} | {fmt(w_map['floor_win32.exe'])} |"
            f" {ratio(w_map['tovrel.exe'], w_map['floor_win32.exe'])} | ≤ {WINE_MAP_TIMES_FLOOR:g}× | {verdict(ok)} |",
            f"| first full frame, ms | {fmt(w_frame['tovrel.exe'])} | {fmt(w_frame['floor_win32.exe'])} |"
            f" {ratio(w_frame['tovrel.exe'], w_frame['floor_win32.exe'])} | | |",
            f"| whole-run CPU of the wine process, ms | {fmt(w_cpu['tovrel.exe'])} | {fmt(w_cpu['floor_win32.exe'])} |"
            f" {ratio(w_cpu['tovrel.exe'], w_cpu['floor_win32.exe'])} | | |",
        ]
    return "\n".join(rows + spread + wine_rows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--machine", required=True)
    parser.add_argument("--command", required=True)
    parser.add_argument("--wine-note", default="")
    parser.add_argument("--rounds", default="")
    parser.add_argument("--readme")
    args = parser.parse_args()

    runs, watches, wine = parse(args.results)
    table = build_table(runs, watches, wine, args.wine_note)
    now = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    block = "\n".join([
        START_MARK,
        f"Measured {now} on {args.machine}, with `{args.command}` "
        f"({args.rounds} interleaved rounds after a warm-up; medians).",
        "",
        table,
        END_MARK,
    ])
    print(block)
    if not args.readme:
        return 0
    try:
        with open(args.readme, encoding="utf-8") as readme:
            text = readme.read()
    except FileNotFoundError:
        text = ""
    if START_MARK in text and END_MARK in text:
        head, rest = text.split(START_MARK, 1)
        tail = rest.split(END_MARK, 1)[1]
        text = head + block + tail
    else:
        text = text.rstrip("\n") + "\n\n" + block + "\n"
    with open(args.readme, "w", encoding="utf-8") as readme:
        readme.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
