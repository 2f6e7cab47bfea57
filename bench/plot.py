#!/usr/bin/env python3
"""Draws the benchmark results as SVG charts: vximgio beside each peer, job by job, as ratios.

    bench/plot.py [--results DIR] [--out DIR] [--markdown]

Reads every Google Benchmark JSON file of DIR (default bench/results; what the bench_*
programs write with --benchmark_out=FILE --benchmark_out_format=json) and the batch
benchmark's convert.json (bench/convert/run_convert_bench.sh with BENCH_JSON=FILE), and writes
codecs.svg and batch.svg into the output folder (default docs/charts). A ratio is the peer's
time over vximgio's on the same job in the same run: above 1, vximgio is that many times
faster. Where a program repeated its runs, the median counts. --markdown prints the tables the
README quotes instead. Python's standard library only; the same figures give the same bytes.
"""

import argparse
import glob
import json
import math
import os
import statistics
import sys
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

OURS = {"vximgio", "vx_import", "vx_export"}
# vximgio itself, measured another way; not a peer.
NOT_PEERS = {"vximgio_fresh"}
TIMING_SUFFIXES = {"real_time", "manual_time", "process_time"}
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
PEER_NAMES = {
    "stb_image": "stb_image",
    "stb_image_write": "stb_image_write",
    "freeimage": "FreeImage",
    "FreeImage": "FreeImage",
    "freeimage_565": "FreeImage 5-6-5",
    "freeimage_565_prepared": "FreeImage 5-6-5, converted before",
    "opencv": "OpenCV",
    "turbojpeg": "TurboJPEG",
    "libjpeg": "libjpeg",
    "libpng_rows": "libpng",
    "libwebp": "libwebp",
    "giflib": "giflib",
    "pillow": "Pillow",
    "imagemagick": "ImageMagick",
    "vips": "vips",
}
FORMAT_NAMES = {"bmp": "BMP", "tga": "Targa", "png": "PNG", "jpeg": "JPEG", "webp": "WebP",
                "gif": "GIF", "tiff": "TIFF"}
BATCH_JOBS = {
    "png2jpg": "PNG to JPEG",
    "jpg2png": "JPEG to PNG",
    "jpg2png_rgba": "JPEG to PNG, all writing RGBA",
}

# Layout, in pixels.
WIDTH = 860
LABEL_X = 12
PEER_RIGHT = 330
PLOT_LEFT = 345
PLOT_RIGHT = WIDTH - 70
ROW = 15
BAR = 10


class Chart:
    """One chart's content: groups of jobs, each job a list of (peer, ratio)."""

    def __init__(self, title, notes):
        self.title = title
        self.notes = notes
        self.groups = []  # (heading, [(job, [(peer, ratio)])])


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def seconds_by_name(document):
    """Median seconds per benchmark name, and how many repetitions each median is of."""
    entries = document.get("benchmarks", [])
    aggregated = any(e.get("run_type") == "aggregate" for e in entries)
    times, repetitions, order = {}, {}, []
    for e in entries:
        if aggregated and not (e.get("run_type") == "aggregate"
                               and e.get("aggregate_name") == "median"):
            continue
        if e.get("error_occurred"):
            continue
        name = e.get("run_name", e["name"])
        if name not in times:
            order.append(name)
            times[name] = []
        times[name].append(e["real_time"] * UNIT_SECONDS[e.get("time_unit", "ns")])
        repetitions[name] = e.get("repetitions", 1) if aggregated else len(times[name])
    return [(n, statistics.median(times[n]), repetitions[n]) for n in order]


def split_name(name):
    parts = name.split("/")
    while len(parts) > 1 and parts[-1] in TIMING_SUFFIXES:
        parts.pop()
    return parts


def jobs_of(named_times):
    """[(job, ours_seconds, [(peer, seconds)])] in the order the jobs first appear."""
    split = [(split_name(n), t) for n, t, _ in named_times]
    position = next((i for parts, _ in split for i, p in enumerate(parts) if p in OURS), None)
    if position is None:
        return []
    jobs, ours, peers = [], {}, {}
    for parts, t in split:
        if len(parts) <= position:
            continue
        tool = parts[position]
        job = "/".join(parts[:position] + parts[position + 1:])
        if job not in peers:
            jobs.append(job)
            peers[job] = []
        if tool in OURS:
            ours[job] = t
        elif tool not in NOT_PEERS:
            peers[job].append((tool, t))
    return [(j, ours[j], peers[j]) for j in jobs if j in ours and peers[j]]


def job_label(job, program):
    parts = job.split("/")
    if parts and parts[0] == program:  # bmp_import/rgb24 names its program first
        parts = parts[1:]
    return " ".join(parts).replace("_", " ")


def program_title(program):
    fmt, _, action = program.partition("_")
    return FORMAT_NAMES.get(fmt, fmt) + " " + action


def ratios(job_list, program):
    return [(job_label(job, program),
             [(PEER_NAMES.get(peer, peer), seconds / ours) for peer, seconds in peer_list])
            for job, ours, peer_list in job_list]


def machine_of(context):
    cpu = context.get("cpu_model") or context.get("host_name", "an unnamed machine")
    text = "%s, %d CPUs" % (cpu, context.get("num_cpus", 0))
    if context.get("mhz_per_cpu"):
        text += " at %d MHz" % context["mhz_per_cpu"]
    used = str(context.get("cpus_used", ""))
    if used:
        text += ", run on CPU " + used
    return text


def run_notes(contexts, repetitions):
    dates = sorted({c.get("date", "")[:10] for c in contexts if c.get("date")})
    when = dates[0] if len(dates) == 1 else "%s to %s" % (dates[0], dates[-1]) if dates else "?"
    machines = []
    for c in contexts:
        m = machine_of(c)
        if m not in machines:
            machines.append(m)
    text = "Run %s on %s" % (when, "; ".join(machines))
    if repetitions > 1:
        text += "; the median of %d repetitions" % repetitions
    return text + "."


def codec_chart(results):
    paths = sorted(p for p in glob.glob(os.path.join(results, "*.json"))
                   if os.path.basename(p) != "convert.json")
    contexts, most = [], 1
    chart = None
    groups = []
    for path in paths:
        document = load(path)
        program = os.path.splitext(os.path.basename(path))[0]
        named = seconds_by_name(document)
        job_list = jobs_of(named)
        if not job_list:
            continue
        contexts.append(document.get("context", {}))
        most = max([most] + [r for _, _, r in named])
        groups.append((program_title(program), ratios(job_list, program)))
    if not groups:
        return None
    chart = Chart("vximgio beside its peers: each reader and writer",
                  ["Each bar: the peer's time over vximgio's on the same job; right of 1, "
                   "vximgio is that many times faster.",
                   run_notes(contexts, most)])
    chart.groups = groups
    return chart


def batch_chart(results):
    path = os.path.join(results, "convert.json")
    if not os.path.exists(path):
        return None
    document = load(path)
    context = document.get("context", {})
    named = seconds_by_name(document)
    job_list = [j for j in jobs_of(named) if j[0] in BATCH_JOBS]
    if not job_list:
        return None
    chart = Chart("vximgio convert beside its peers: a folder of photos",
                  ["Each bar: the peer's time over vximgio's for the same %d photos of %d x %d "
                   "with %d job%s; right of 1, vximgio is that many times faster."
                   % (context.get("images", 0), context.get("size", 0), context.get("size", 0),
                      context.get("jobs", 1), "" if context.get("jobs", 1) == 1 else "s"),
                   run_notes([context], 1)])
    chart.groups = [("", [(BATCH_JOBS[job], [(PEER_NAMES.get(p, p), s / ours) for p, s in peers])
                          for job, ours, peers in job_list])]
    return chart


def scale_of(chart):
    values = [r for _, jobs in chart.groups for _, peers in jobs for _, r in peers]
    low = min(0.5, min(values))
    high = max(2.0, max(values))
    return math.floor(math.log2(low)), math.ceil(math.log2(high))


def tick_label(power):
    if power >= 0:
        return "%d×" % (2 ** power)
    return "1/%d×" % (2 ** -power)


def svg_text(x, y, text, size=11, anchor="start", weight=None, fill="#222"):
    attributes = 'x="%d" y="%d" font-size="%d" fill="%s"' % (x, y, size, fill)
    if anchor != "start":
        attributes += ' text-anchor="%s"' % anchor
    if weight:
        attributes += ' font-weight="%s"' % weight
    return "<text %s>%s</text>" % (attributes, escape(text))


def draw(chart):
    low, high = scale_of(chart)

    def x_of(ratio):
        return PLOT_LEFT + (math.log2(ratio) - low) / (high - low) * (PLOT_RIGHT - PLOT_LEFT)

    body = []
    y = 28
    body.append(svg_text(LABEL_X, y, chart.title, size=16, weight="bold"))
    for note in chart.notes:
        y += 17
        body.append(svg_text(LABEL_X, y, note, size=11, fill="#444"))
    y += 22
    axis_top = y
    for power in range(low, high + 1):
        body.append(svg_text(round(x_of(2.0 ** power)), y, tick_label(power), size=10,
                             anchor="middle", fill="#444"))
    y += 14
    body.append(svg_text(round(x_of(1.0)) - 6, y, "\u25c0 the peer is faster", size=10,
                         anchor="end", fill="#d84315"))
    body.append(svg_text(round(x_of(1.0)) + 6, y, "vximgio is faster \u25b6", size=10,
                         fill="#2e7d32"))
    y += 2
    for heading, jobs in chart.groups:
        if heading:
            y += 16
            body.append(svg_text(LABEL_X, y, heading, size=13, weight="bold"))
            y += 4
        for job, peers in jobs:
            y += 5
            for i, (peer, ratio) in enumerate(peers):
                y += ROW
                if i == 0:
                    body.append(svg_text(LABEL_X, y, job))
                body.append(svg_text(PEER_RIGHT, y, peer, anchor="end", fill="#444"))
                one, end = x_of(1.0), x_of(ratio)
                left, width = min(one, end), abs(end - one)
                colour = "#2e7d32" if ratio >= 1 else "#d84315"
                body.append('<rect x="%.1f" y="%d" width="%.1f" height="%d" fill="%s"/>'
                            % (left, y - BAR + 1, max(width, 0.5), BAR, colour))
                label_x = end + 4 if ratio >= 1 else end - 4
                body.append(svg_text(round(label_x), y, "%.2f×" % ratio, size=10,
                                     anchor="start" if ratio >= 1 else "end"))
    y += 10
    grid = []
    for power in range(low, high + 1):
        x = x_of(2.0 ** power)
        grid.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="%s" stroke-width="%s"/>'
                    % (x, axis_top + 6, x, y, "#333" if power == 0 else "#ccc",
                       "1.2" if power == 0 else "0.6"))
    height = y + 12
    head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
            'font-family="DejaVu Sans, Helvetica, Arial, sans-serif">' % (WIDTH, height, WIDTH,
                                                                           height))
    background = '<rect width="%d" height="%d" fill="#fff"/>' % (WIDTH, height)
    return "\n".join([head, background] + grid + body + ["</svg>"]) + "\n"


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values))


def markdown(codecs, batch):
    lines = []
    if codecs:
        lines += ["| reader or writer | peer | jobs | vximgio's speed over the peer's: "
                  "geometric mean (range) |", "|---|---|---|---|"]
        for heading, jobs in codecs.groups:
            by_peer = {}
            for _, peers in jobs:
                for peer, ratio in peers:
                    by_peer.setdefault(peer, []).append(ratio)
            for peer, values in by_peer.items():
                lines.append("| %s | %s | %d | %.2f (%.2f to %.2f) |"
                             % (heading, peer, len(values), geometric_mean(values),
                                min(values), max(values)))
        lines.append("")
    if batch:
        lines += ["| job | peer | vximgio's speed over the peer's |", "|---|---|---|"]
        for _, jobs in batch.groups:
            for job, peers in jobs:
                for peer, ratio in peers:
                    lines.append("| %s | %s | %.2f |" % (job, peer, ratio))
        lines.append("")
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--results", default=os.path.join(ROOT, "bench", "results"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "charts"))
    parser.add_argument("--markdown", action="store_true")
    args = parser.parse_args(argv)
    codecs, batch = codec_chart(args.results), batch_chart(args.results)
    if codecs is None and batch is None:
        print("plot.py: no results with vximgio and a peer in " + args.results, file=sys.stderr)
        return 1
    if args.markdown:
        sys.stdout.write(markdown(codecs, batch))
        return 0
    os.makedirs(args.out, exist_ok=True)
    for name, chart in (("codecs.svg", codecs), ("batch.svg", batch)):
        if chart is None:
            continue
        with open(os.path.join(args.out, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(draw(chart))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
