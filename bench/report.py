#!/usr/bin/env python3
"""Turns the results of scripts/bench into a Markdown table and pictures.

    bench/report.py RESULTS_DIR PICTURES_DIR [BENCHMARKS_MD]

RESULTS_DIR holds the Google Benchmark JSON files of the jobs (load.json,
save.json, wildcard.json, query.json, registry.json, codecs.json, each with
the aggregates of several repetitions), first_load.jsonl (one JSON object
per run of terva_bench_load_memory) and machine.json. The script writes
RESULTS_DIR/table.md, one log-log picture per job with a size axis into
PICTURES_DIR (gnuplot, pngcairo), and, when BENCHMARKS_MD is given, puts
the table between its "<!-- BEGIN MEASURED -->" and "<!-- END MEASURED -->"
lines.
"""

import json
import os
import re
import statistics
import subprocess
import sys

BEGIN = "<!-- BEGIN MEASURED -->"
END = "<!-- END MEASURED -->"


def load_json(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def medians(results):
    """{run_name: entry} of the median aggregates of a Google Benchmark run."""
    out = {}
    if results is None:
        return out
    for b in results.get("benchmarks", []):
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b
    for name, runs in repetitions(results).items():
        if name in out:
            out[name]["_repetitions"] = runs
    if not out:
        # A single repetition has no aggregates: its one run is the median.
        for b in results.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration":
                out[b.get("run_name", b["name"])] = b
    return out


def repetitions(results):
    """{run_name: [entry]} of the single repetitions of a Google Benchmark run."""
    out = {}
    if results is None:
        return out
    for b in results.get("benchmarks", []):
        if b.get("run_type", "iteration") == "iteration":
            out.setdefault(b.get("run_name", b["name"]), []).append(b)
    return out


def args_of(run_name):
    """The name and the named arguments of a run: ("BM_Load", {"records": 1000})."""
    parts = run_name.split("/")
    args = {}
    for p in parts[1:]:
        m = re.fullmatch(r"([a-z_]+):(-?[0-9.]+)", p)
        if m and m.group(1) not in ("min_time", "repeats", "iterations"):
            args[m.group(1)] = float(m.group(2))
    return parts[0], args


def seconds(b, key=None):
    """A benchmark's time (or a counter already in seconds) in seconds."""
    if key is not None:
        return b.get(key)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def fmt_time(s):
    if s is None:
        return "–"
    if s >= 1:
        return "%.2f s" % s
    if s >= 1e-3:
        return "%.3g ms" % (s * 1e3)
    if s >= 1e-6:
        return "%.3g µs" % (s * 1e6)
    return "%.3g ns" % (s * 1e9)


def fmt_rate(x, unit):
    if x is None:
        return "–"
    for scale, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if x >= scale:
            return "%.3g %s%s" % (x / scale, prefix, unit)
    return "%.3g %s" % (x, unit)


def fmt_bytes(n):
    for scale, prefix in ((1 << 30, "GiB"), (1 << 20, "MiB"), (1 << 10, "KiB")):
        if n >= scale:
            return "%.3g %s" % (n / scale, prefix)
    return "%d B" % n


def fmt_count(n):
    n = int(round(n))
    for scale, suffix in ((1000000, "M"), (1000, "k")):
        if n >= scale and n % scale == 0:
            return "%d%s" % (n // scale, suffix)
    return str(n)


def ratio(x):
    return "–" if x is None else "%.2f×" % x


def spread_of(values):
    """" (lo–hi)" of several values, "" of one or none."""
    values = [v for v in values if v is not None]
    if len(values) < 2:
        return ""
    return " (%.2f–%.2f)" % (min(values), max(values))


def ratio_cell(b, key):
    """The median of a ratio counter with the range of its repetitions."""
    return ratio(b.get(key)) + spread_of(r.get(key) for r in b.get("_repetitions", []))


def rows_of(results, name):
    """[(args, entry)] of a benchmark, in the order of the file."""
    out = []
    for run_name, b in medians(results).items():
        n, a = args_of(run_name)
        if n == name:
            out.append((a, b))
    return out


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(lines)


class Report:
    def __init__(self, results_dir, pictures_dir):
        self.results_dir = results_dir
        self.pictures_dir = pictures_dir
        self.jobs = {j: load_json(os.path.join(results_dir, j + ".json"))
                     for j in ("load", "save", "wildcard", "query", "registry", "codecs")}
        self.machine = load_json(os.path.join(results_dir, "machine.json")) or {}
        self.tools = load_json(os.path.join(results_dir, "tools.json"))
        self.first_load = []
        path = os.path.join(results_dir, "first_load.jsonl")
        if os.path.exists(path):
            with open(path) as f:
                self.first_load = [json.loads(line) for line in f if line.strip()]
        self.targets = []  # (target, measured, met)
        self.plots = []    # (file, title, xlabel, ylabel, [(label, [(x, y)])])

    # -- jobs -----------------------------------------------------------------

    def load_section(self):
        rows, lib, floor = [], {}, {}
        for a, b in rows_of(self.jobs["load"], "BM_Load"):
            n = a["records"]
            lib[n], floor[n] = seconds(b), b.get("floor_s")
            rows.append([fmt_count(n), fmt_bytes(b.get("file_bytes", 0)), fmt_time(lib[n]),
                         fmt_time(floor[n]), ratio_cell(b, "load_per_floor"),
                         fmt_rate(b.get("records_per_s"), "rec/s"),
                         fmt_rate(b.get("bytes_per_s"), "B/s")])
        out = ["### Loading: `TERVASpatialAgentFileInterface(path)`",
               "",
               "In one process: each load includes destroying the interface it built "
               "(medians of the repetitions, the range of the repetitions in brackets; floor: "
               "block reads for the longest line, then `fgets` of every line into one buffer).",
               "",
               table(["records", "file", "load", "floor", "load / floor", "records/s",
                      "bytes/s"], rows)]

        # The first load in a fresh process, several processes per size.
        fresh = {}
        for run in self.first_load:
            fresh.setdefault(run["records"], []).append(run)
        frows, fresh_time = [], {}
        for n in sorted(fresh):
            runs = fresh[n]
            load = statistics.median(r["load_s"] for r in runs)
            fl = statistics.median(r["floor_s"] for r in runs)
            peak = statistics.median(r["peak_bytes"] for r in runs)
            held = statistics.median(r["peak_bytes"] - r["rss_before_bytes"] for r in runs)
            size = runs[0]["file_bytes"]
            fresh_time[n] = load
            frows.append([fmt_count(n), str(len(runs)), fmt_time(load), fmt_time(fl),
                          ratio(statistics.median(r["load_per_floor"] for r in runs))
                          + spread_of(r["load_per_floor"] for r in runs),
                          fmt_bytes(peak),
                          ratio(peak / size) + spread_of(r["peak_bytes"] / size for r in runs),
                          ratio(held / size)])
        if frows:
            out += ["",
                    "The first load in a fresh process (`terva_bench_load_memory`, one load per "
                    "process, medians over the processes). Peak: the process's VmHWM, reset just "
                    "before the load, so it is what loading holds at its peak plus the "
                    "program's own few MiB; \"held / file\" leaves those out:",
                    "",
                    table(["records", "processes", "load", "floor", "load / floor",
                           "peak resident", "peak / file", "held / file"], frows)]

        long_rows = []
        for a, b in rows_of(self.jobs["load"], "BM_LoadLongLines"):
            long_rows.append([fmt_count(a["records"]), fmt_bytes(b.get("file_bytes", 0)),
                              fmt_time(seconds(b)), fmt_time(b.get("floor_s")),
                              ratio_cell(b, "load_per_floor"),
                              fmt_rate(b.get("bytes_per_s"), "B/s")])
            r = b.get("load_per_floor")
            self.targets.append(("load ≤ 2× floor on a file of few long lines (in one process)",
                                 "%.2f×" % r, r <= 2))
        if long_rows:
            out += ["",
                    "Files of few long lines, in one process: each record has one tag of "
                    "100 KiB beside its LayerName and File lines.",
                    "",
                    table(["records", "file", "load", "floor", "load / floor", "bytes/s"],
                          long_rows)]

        for a, b in rows_of(self.jobs["load"], "BM_Load"):
            if a["records"] in (1e5, 1e6):
                r = b.get("load_per_floor")
                self.targets.append(("load ≤ 1.6× floor at %s records (in one process)"
                                     % fmt_count(a["records"]), "%.2f×" % r, r <= 1.6))
        for n in (100000, 1000000):
            if n in fresh:
                r = statistics.median(run["load_per_floor"] for run in fresh[n])
                self.targets.append(("load ≤ 1.6× floor at %s records (first load in a "
                                     "process)" % fmt_count(n), "%.2f×" % r, r <= 1.6))
        if 1e6 in lib and 1e5 in lib:
            g = lib[1e6] / lib[1e5]
            self.targets.append(("time(1M) / time(100k) ≤ 11 (in one process)", "%.1f" % g,
                                 g <= 11))
        if 1000000 in fresh_time and 100000 in fresh_time:
            g = fresh_time[1000000] / fresh_time[100000]
            self.targets.append(("time(1M) / time(100k) ≤ 11 (first load in a process)",
                                 "%.1f" % g, g <= 11))
        if 1000000 in fresh:
            runs = fresh[1000000]
            peak = statistics.median(r["peak_bytes"] for r in runs) / runs[0]["file_bytes"]
            self.targets.append(("peak resident size of loading 1M records ≤ 1.75× the file "
                                 "(first load in a process, VmHWM)", "%.2f×" % peak,
                                 peak <= 1.75))

        series = [("load, in one process", sorted(lib.items())),
                  ("floor (two passes, fgets)", sorted(floor.items()))]
        if fresh_time:
            series.insert(1, ("load, first in a fresh process",
                              sorted((float(k), v) for k, v in fresh_time.items())))
        self.plots.append(("load.png", "Loading an agent file", "records", "time (s)", series))
        return "\n".join(out)

    def save_section(self):
        rows, lib, floor, durable = [], {}, {}, {}
        for a, b in rows_of(self.jobs["save"], "BM_Save"):
            n = a["records"]
            lib[n], floor[n], durable[n] = seconds(b), b.get("floor_s"), b.get("durable_floor_s")
            rows.append([fmt_count(n), fmt_time(lib[n]), fmt_time(floor[n]),
                         fmt_time(durable[n]), ratio_cell(b, "save_per_floor"),
                         ratio_cell(b, "save_per_durable_floor"), fmt_time(b.get("fsync_s")),
                         fmt_rate(b.get("records_per_s"), "rec/s")])
        for a, b in rows_of(self.jobs["save"], "BM_Save"):
            if a["records"] in (1e5, 1e6):
                r = b.get("save_per_durable_floor")
                self.targets.append(("save ≤ 1.3× the durable floor at %s records"
                                     % fmt_count(a["records"]), "%.2f×" % r, r <= 1.3))
        self.plots.append(("save.png", "Saving an agent file", "records", "time (s)",
                           [("save", sorted(lib.items())),
                            ("durable floor (fwrite + fsync + rename)", sorted(durable.items())),
                            ("floor (one fwrite)", sorted(floor.items()))]))
        return "\n".join([
            "### Saving: `save(path)` (temporary file, fsync, rename)",
            "",
            "In one process, on the disk of the benchmark's scratch directory (%s). Floor: the "
            "same bytes with one `fwrite`; durable floor: one `fwrite` into a temporary file, "
            "`fsync`, `rename` over the target; fsync: what the flush adds to the plain write. "
            "The three take turns in a rotating order, each on a file of its own." % (
                self.machine.get("scratch_fs", "file system not recorded")),
            "",
            table(["records", "save", "floor", "durable floor", "save / floor",
                   "save / durable", "fsync", "records/s"], rows)])

    def wildcard_section(self):
        rows, lib, floor = [], {}, {}
        for a, b in rows_of(self.jobs["wildcard"], "BM_Wildcard"):
            n = a["entries"]
            lib[n], floor[n] = seconds(b), b.get("floor_s")
            rows.append([fmt_count(n), fmt_time(lib[n]), fmt_time(floor[n]),
                         ratio_cell(b, "wildcard_per_floor"),
                         fmt_rate(b.get("entries_per_s"), "entries/s")])
            if n == 100000:
                r = b.get("wildcard_per_floor")
                self.targets.append(("wildcard expansion ≤ 2× floor at 100k entries",
                                     "%.2f×" % r, r <= 2))
        self.plots.append(("wildcard.png", "Wildcard expansion (File:*.des)", "entries",
                           "time (s)", [("expansion", sorted(lib.items())),
                                        ("floor (readdir + sort)", sorted(floor.items()))]))
        return "\n".join([
            "### Wildcard expansion: a record with `File:*.des` over a directory",
            "",
            "Floor: `readdir` of the directory and sorting the names.",
            "",
            table(["entries", "expansion", "floor", "expansion / floor", "entries/s"], rows)])

    def query_section(self):
        rows, by_window, brute = [], {}, {}
        for a, b in sorted(rows_of(self.jobs["query"], "BM_LayerQuery"),
                           key=lambda x: (x[0].get("distinct", 0), x[0]["permille"],
                                          x[0]["features"])):
            n, w, distinct = a["features"], a["permille"], a.get("distinct", 0)
            t = seconds(b)
            label = "%g %% window%s" % (w / 10, ", distinct" if distinct else "")
            by_window.setdefault(label, []).append((n, t))
            if w == 1 and not distinct:
                brute[n] = b.get("floor_s")
            rows.append([fmt_count(n), "%g %%" % (w / 10),
                         "16,384 distinct" if distinct else "64 repeated",
                         "%.0f" % b.get("answer", 0), fmt_time(t), fmt_time(b.get("floor_s")),
                         ratio_cell(b, "brute_per_query"),
                         fmt_time(t / b["answer"]) if b.get("answer") else "–"])
            if n == 1000000 and w == 1:
                r = b.get("brute_per_query")
                self.targets.append(("query at 1M features, 0.1 %% window, %s windows ≥ 50× "
                                     "faster than brute force"
                                     % ("distinct" if distinct else "repeated"),
                                     "%.0f×" % r, r >= 50))
        series = [("query, " + label, sorted(v)) for label, v in sorted(by_window.items())]
        series.append(("brute force (0.1 % window)", sorted(brute.items())))
        self.plots.append(("query.png", "Layer query by cover", "features in the map",
                           "time (s)", series))
        return "\n".join([
            "### Layer query by cover: `TERVALayerQuery::execute` on R-tree layers",
            "",
            "In one process. 100 tile layers in the map's R-tree extent, each holding its "
            "triangles in an R-tree; brute force: every feature's cover tested, with the same "
            "exact test for the features on the window's edge, on the windows of a run's first "
            "64 iterations. Repeated: 64 windows taken in turn, which stay in the caches; "
            "distinct: each iteration takes the next of 16,384 windows. Both sides' results are "
            "destroyed inside their measured spans.",
            "",
            table(["features", "window", "windows", "answer (ids)", "query", "brute force",
                   "brute / query", "query per id"], rows)])

    def tools_section(self):
        runs, size = self.tools["runs"], self.tools["file_bytes"]
        records = {"check": "`agentfile check FILE`",
                   "list_json": "`agentfile list --json FILE > out`",
                   "list_text": "`agentfile list FILE > out`",
                   "format": "`agentfile format FILE > out`",
                   "copy": "`cat FILE > out` (writing the bytes)"}
        check = runs["check"]

        def per_round(a, b, key="wall_s"):
            return [x[key] / y[key] for x, y in zip(a, b)]

        rows = []
        for name, label in records.items():
            r = runs.get(name)
            if not r:
                continue
            wall = [x["wall_s"] for x in r]
            peak = [x["peak_bytes"] for x in r]
            rows.append([label, fmt_time(statistics.median(wall)),
                         "%s – %s" % (fmt_time(min(wall)), fmt_time(max(wall))),
                         fmt_bytes(statistics.median(peak)),
                         ratio(statistics.median(peak) / size),
                         ratio(statistics.median(per_round(r, check)))
                         + spread_of(per_round(r, check))])

        def target(text, values, limit):
            m = statistics.median(values)
            self.targets.append((text, "%.2f×%s" % (m, spread_of(values)), m <= limit))

        target("`list --json` ≤ 2× the time of `format` (whole processes)",
               per_round(runs["list_json"], runs["format"]), 2)
        target("`list --json` peak resident ≤ 1.5× that of `check` (whole processes)",
               per_round(runs["list_json"], check, "peak_bytes"), 1.5)
        target("`format` to standard output ≤ 1.2× `check` + writing the bytes (whole "
               "processes)",
               [f["wall_s"] / (c["wall_s"] + w["wall_s"])
                for f, c, w in zip(runs["format"], check, runs["copy"])], 1.2)
        target("peak resident of `agentfile check` ≤ 1.75× the file (whole process)",
               [x["peak_bytes"] / size for x in check], 1.75)
        return "\n".join([
            "### The tool, whole processes",
            "",
            "Each command a fresh process on an agent file of %s (the load job's records), "
            "timed from its start to its exit, standard output into a file on the scratch "
            "disk; peak: the process's maximum resident size (`ru_maxrss`). One run of each "
            "command per round, in an order that rotates; medians of %d rounds, the range "
            "beside them; \"/ check\" is taken round by round." % (
                fmt_bytes(size), len(check)),
            "",
            table(["command", "time", "range", "peak resident", "peak / file", "time / check"],
                  rows)])

    def registry_section(self):
        reg = {a["names"]: b for a, b in rows_of(self.jobs["registry"], "BM_RegisterDataTypePlugIns")}
        cm = {a["names"]: b for a, b in rows_of(self.jobs["registry"], "BM_CreateMapLookUp")}
        gc = {a["names"]: b for a, b in rows_of(self.jobs["registry"], "BM_GetConnectionLookUp")}
        rows = []
        for n in sorted(reg):
            r = reg[n]
            per = r.get("per_registration_s")
            rows.append([fmt_count(n), fmt_time(seconds(r)), fmt_time(per),
                         fmt_time(seconds(cm[n])) if n in cm else "–",
                         fmt_time(seconds(gc[n])) if n in gc else "–"])
        self.plots.append(("registry.png", "Registries", "registered names", "time (s)",
                           [("registering all names", sorted((n, seconds(b)) for n, b in reg.items())),
                            ("createMap look-up (last name)",
                             sorted((n, seconds(b)) for n, b in cm.items())),
                            ("getConnection look-up (last name)",
                             sorted((n, seconds(b)) for n, b in gc.items()))]))
        return "\n".join([
            "### Registries",
            "",
            "Registering n names into a fresh registry (one entry more per registration: "
            "quadratic by design), and one look-up of the last of n names (a linear scan).",
            "",
            table(["names", "register all", "per registration", "createMap look-up",
                   "getConnection look-up"], rows)])

    def codecs_section(self):
        rows = []
        for run_name, b in medians(self.jobs["codecs"]).items():
            name = run_name.replace("BM_", "", 1)
            rows.append(["`%s`" % name, fmt_time(seconds(b))])
        return "\n".join(["### Value codecs, per call", "",
                          table(["call", "time"], rows)])

    # -- output ---------------------------------------------------------------

    def markdown(self):
        m = self.machine
        sections = [
            "Measured on %s with %s cores (`nproc`), %s, %s of memory, kernel %s; commit %s; "
            "load average %s at the start (other work shared the machine). Medians of %s "
            "repetitions, with the lowest and highest repetition in brackets; the first load in "
            "a fresh process: medians of %s processes per size. Figures marked \"in one "
            "process\" are timed inside the benchmark program around the call alone; \"first "
            "load in a process\" and peak resident sizes are of a fresh process, the load timed "
            "inside it. Absolute times are noisy; read the ratios, which compare a job with its "
            "floor measured in the same iterations." % (
                m.get("date", "?"), m.get("nproc", "?"), m.get("cpu", "?"),
                m.get("memory", "?"), m.get("kernel", "?"),
                m.get("commit", "?"), m.get("load_average", "?"), m.get("repetitions", "?"),
                m.get("first_load_runs", "?")),
        ]
        parts = [("load", self.load_section), ("save", self.save_section),
                 ("wildcard", self.wildcard_section), ("query", self.query_section),
                 ("registry", self.registry_section), ("codecs", self.codecs_section)]
        for job, make in parts:
            if self.jobs[job] is not None or (job == "load" and self.first_load):
                sections.append(make())
        if self.tools is not None:
            sections.append(self.tools_section())
        if self.targets:
            sections.append("### Targets\n\n" + table(
                ["target", "measured", "met"],
                [[t, v, "yes" if ok else "**no**"] for t, v, ok in self.targets]))
        return "\n\n".join(sections) + "\n"

    def draw(self):
        os.makedirs(self.pictures_dir, exist_ok=True)
        data_dir = os.path.join(self.results_dir, "plots")
        os.makedirs(data_dir, exist_ok=True)
        for file, title, xlabel, ylabel, series in self.plots:
            series = [(label, pts) for label, pts in series if pts and all(y for _, y in pts)]
            if not series:
                continue
            stem = os.path.splitext(file)[0]
            plot_cmds = []
            for i, (label, pts) in enumerate(series):
                dat = os.path.join(data_dir, "%s-%d.dat" % (stem, i))
                with open(dat, "w") as f:
                    for x, y in pts:
                        f.write("%g %g\n" % (x, y))
                plot_cmds.append("'%s' using 1:2 with linespoints lw 2 pt %d title '%s'" % (
                    dat, 5 + 2 * i, label.replace("'", "")))
            script = "\n".join([
                "set terminal pngcairo size 800,520 enhanced font 'Sans,10'",
                "set output '%s'" % os.path.join(self.pictures_dir, file),
                "set title '%s (log-log)'" % title,
                "set xlabel '%s'" % xlabel,
                "set ylabel '%s'" % ylabel,
                "set logscale xy",
                "set format y '10^{%L}'",
                "set format x '10^{%L}'",
                "set grid",
                "set key left top",
                "plot " + ", ".join(plot_cmds),
            ])
            subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    report = Report(sys.argv[1], sys.argv[2])
    text = report.markdown()
    with open(os.path.join(sys.argv[1], "table.md"), "w") as f:
        f.write(text)
    report.draw()
    if len(sys.argv) > 3:
        path = sys.argv[3]
        with open(path) as f:
            doc = f.read()
        if BEGIN in doc and END in doc:
            head, rest = doc.split(BEGIN, 1)
            _, tail = rest.split(END, 1)
            doc = head + BEGIN + "\n" + text + END + tail
            with open(path, "w") as f:
                f.write(doc)
        else:
            print("%s has no %s / %s lines; the table is in %s" % (
                path, BEGIN, END, os.path.join(sys.argv[1], "table.md")), file=sys.stderr)
    print(text)


if __name__ == "__main__":
    main()
