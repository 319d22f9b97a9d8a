#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The library beside the tools that people reach for without it, as whole processes.

On the benchmark's own data (the same fixed seeds), at file sizes from 1 KiB to 256 MiB, it
times the command-line tool `tavrolin` (or the example host) gathering the last line of a stuff file (gather-stuff N) beside
sed -n 'Np;Nq', awk 'NR==N{print;exit}', head -n N | tail -n 1 and wc -l, and the host
gathering the last number of a stats file (gather-stats N) beside the awk that finds the N-th
number; cat > /dev/null stands for the floor of a process that reads the whole file. Every
command is a process of its own, started the same way; each time is the median of --runs.
It prints the table and, where gnuplot is installed (Debian: gnuplot-nox), draws the growth
of the time with the file size into an SVG.

    python3 bench/compare.py [--build build/bench] [--runs 9] [--svg docs/compare.svg]
                             [--table docs/compare.md]

Build the host and the data maker first: cmake --preset bench && cmake --build --preset bench
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KIB, MIB = 1024, 1024 * 1024
SIZES = [KIB * 4**i for i in range(10)]  # 1 KiB to 256 MiB


def size_name(size):
    return f"{size // MIB} MiB" if size >= MIB else f"{size // KIB} KiB"


def timed(command, runs, env):
    """Median wall time of running command (a list, or a shell line) runs times."""
    shell = isinstance(command, str)
    subprocess.run(command, shell=shell, env=env, stdout=subprocess.DEVNULL, check=True)  # warms the caches
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, shell=shell, env=env, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def output(command, env):
    shell = isinstance(command, str)
    return subprocess.run(command, shell=shell, env=env, capture_output=True, check=True).stdout


def markdown(results, kind, tools, sizes):
    """The rows of a Markdown table: the library's time and speed, each tool's time and ratio."""
    names = ["`" + name.replace("|", "\\|") + "`" for name, _ in tools]
    rows = ["| file | " + " | ".join(names) + " |", "|---:|" + "---:|" * len(tools)]
    for size in sizes:
        library = results[kind, tools[0][0], size]
        speed = size / library / 1e6
        cells = [f"{library * 1e3:.2f} ms ({speed:.0f} MB/s)" if speed >= 10 else f"{library * 1e3:.2f} ms ({speed:.1f} MB/s)"]
        for name, _ in tools[1:]:
            seconds = results[kind, name, size]
            cells.append(f"{seconds * 1e3:.2f} ms ({seconds / library:.1f}x)")
        rows.append(f"| {size_name(size)} | " + " | ".join(cells) + " |")
    return rows


def make_data(maker, kind, size, path):
    lines = subprocess.run([maker, kind, str(size), path], capture_output=True, check=True).stdout.split(b"\n")
    return int(lines[0]), lines[1]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "bench"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--largest", type=int, default=SIZES[-1], help="the largest file size in bytes")
    parser.add_argument("--svg", default=os.path.join(here, "..", "docs", "compare.svg"))
    parser.add_argument("--table", default=None, help="also write the table (Markdown) here")
    parser.add_argument("--png", default=None, help="also draw the picture as a PNG here")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    # The command-line tool where the build has it, else the example host.
    host = os.path.join(build, "tools", "tavrolin")
    if not os.path.exists(host):
        host = os.path.join(build, "tavrolin_host")
    label = os.path.basename(host)
    maker = os.path.join(build, "bench", "tavrolin_bench_data_maker")
    module = os.path.join(build, "libTavrolin.so")
    for needed in (host, maker, module):
        if not os.path.exists(needed):
            sys.exit(f"compare.py: {needed} is missing; build it: cmake --preset bench && cmake --build --preset bench")
    env = dict(os.environ, TAVROLIN_MODULE=module, LC_ALL="C")
    sizes = [s for s in SIZES if s <= args.largest]

    stuff_tools = [
        (f"{label} gather-stuff N", lambda n, f: [host, "gather-stuff", str(n), f]),
        ("sed -n 'Np;Nq'", lambda n, f: ["sed", "-n", f"{n}p;{n}q", f]),
        ("awk 'NR==N{print;exit}'", lambda n, f: ["awk", f"NR=={n}{{print;exit}}", f]),
        ("head -n N | tail -n 1", lambda n, f: f"head -n {n} '{f}' | tail -n 1"),
        ("wc -l", lambda n, f: ["wc", "-l", f]),
        ("cat > /dev/null", lambda n, f: ["cat", f]),
    ]
    stats_tools = [
        (f"{label} gather-stats N", lambda n, f: [host, "gather-stats", str(n), f]),
        ("awk: the N-th number", lambda n, f: ["awk", f"{{for(i=1;i<=NF;i++)if(++n=={n}){{print $i;exit}}}}", f]),
        ("cat > /dev/null", lambda n, f: ["cat", f]),
    ]

    results = {}  # (kind, tool, size) -> seconds
    with tempfile.TemporaryDirectory(prefix="tavrolin-compare-") as folder:
        for size in sizes:
            stuff, stats = os.path.join(folder, "stuff"), os.path.join(folder, "stats")
            lines, last_line = make_data(maker, "stuff", size, stuff)
            numbers, _ = make_data(maker, "stats", size, stats)
            # Every tool finds the same record; the host prints it without the CR of its CR LF.
            shown = output(stuff_tools[0][1](lines, stuff), env).rstrip(b"\n")
            if shown != last_line or output(stuff_tools[1][1](lines, stuff), env).rstrip(b"\r\n") != last_line:
                sys.exit(f"compare.py: the tools disagree on the last line of the {size_name(size)} file")
            for kind, tools, count, path in (("stuff", stuff_tools, lines, stuff), ("stats", stats_tools, numbers, stats)):
                for name, command in tools:
                    results[kind, name, size] = timed(command(count, path), args.runs, env)
            print(f"{size_name(size):>8}: {lines} lines, {numbers} numbers", file=sys.stderr)

    table = markdown(results, "stuff", stuff_tools, sizes) + [""] + markdown(results, "stats", stats_tools, sizes)
    note = (f"Whole processes, median of {args.runs} runs, {os.cpu_count()} cores; "
            "(Nx) is a tool's time over the library's, the library's own figure is MB/s of the file.")
    text = "\n".join(table) + "\n\n" + note + "\n"
    print(text)
    if args.table:
        with open(args.table, "w") as out:
            out.write(text)

    if shutil.which("gnuplot") is None:
        print("compare.py: gnuplot is not installed (Debian: gnuplot-nox); no SVG drawn", file=sys.stderr)
        return
    with tempfile.TemporaryDirectory(prefix="tavrolin-plot-") as folder:
        series = [("stuff", name) for name, _ in stuff_tools] + [("stats", name) for name, _ in stats_tools[:-1]]
        plots = []
        for index, (kind, name) in enumerate(series):
            data = os.path.join(folder, f"{index}.dat")
            with open(data, "w") as out:
                for size in sizes:
                    out.write(f"{size} {results[kind, name, size] * 1e3}\n")
            title = (name if kind == "stuff" or name.startswith("tavrolin") else name + " (stats file)").replace('"', "")
            style = "lw 3" if name.startswith("tavrolin") else "lw 1.5 dt 2" if kind == "stats" else "lw 1.5"
            plots.append(f"'{data}' using 1:2 with linespoints {style} title \"{title}\"")
        script = f"""
set terminal svg size 900,560 dynamic noenhanced font 'sans,12' background rgb 'white'
set output '{os.path.abspath(args.svg)}'
set title 'Finding the last record of a file, as whole processes (median of {args.runs} runs)'
set xlabel 'file size (bytes)'
set ylabel 'time (ms)'
set logscale xy
set xrange [{sizes[0]}:{sizes[-1]}]
set xtics ({", ".join(f'"{size_name(s)}" {s}' for s in sizes[::2])})
set grid
set key top left
plot {", ".join(plots)}
"""
        subprocess.run(["gnuplot"], input=script.encode(), check=True)
        if args.png:
            png = script.replace("set terminal svg size 900,560 dynamic noenhanced font 'sans,12' background rgb 'white'",
                                 "set terminal pngcairo size 900,560 enhanced font 'sans,10' background rgb 'white'")
            png = png.replace(f"set output '{os.path.abspath(args.svg)}'", f"set output '{os.path.abspath(args.png)}'")
            subprocess.run(["gnuplot"], input=png.encode(), check=True)
    print(f"compare.py: drew {os.path.abspath(args.svg)}", file=sys.stderr)


if __name__ == "__main__":
    main()
