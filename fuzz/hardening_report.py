#!/usr/bin/env python3
"""Writes the hardening report from the logs of a fuzz run, the output of the long run and
the timings of the last ./run test, and prints it.

  hardening_report.py FUZZ_WORK_DIR FUZZ_SECONDS LONG_RUN_OUTPUT TIMINGS_DIR REPORT
"""
import datetime
import os
import re
import sys

TARGETS = [
    ("decode", "decodeStateMessage over one body: a rejected body leaves the record untouched, "
               "the same bytes give the same outcome, an accepted body is one object that the "
               "reference scanner passes, whitespace around it changes nothing and any other "
               "byte after it rejects it"),
    ("scan", "skipValue, readString, matchLiteral and skipWhitespace walked over the text: the "
             "offset never moves back nor past the end, results agree with a plain reference "
             "of the lexical rules, a value read alone in a block of its size reads the same"),
    ("frame", "readFrame over a stream that delivers the input in pieces and ends or fails: "
              "status and body as the bytes announce, the frame written back is the same bytes, "
              "the bytes left in the stream are the ones no read had reason to take"),
    ("binding", "one event a byte (state messages, keyed or not, ticks, desktop changes, drags of "
                "the pill) through the window procedure on the stand-in desktop, compared after "
                "every event with the model of the binding rules in tests/overlay/binding_model: "
                "reply, visibility, binding state and windows, reported flags, pill position, "
                "remembered position, the front never taken by the pill"),
]


def fuzz_rows(work, seconds):
    rows = []
    for name, what in TARGETS:
        log_path = os.path.join(work, "logs", name + ".log")
        runs, corpus, found = "not run", "", []
        if os.path.exists(log_path):
            text = open(log_path, errors="replace").read()
            done = re.search(r"^Done (\d+) runs in (\d+) second", text, re.M)
            stat = re.search(r"stat::number_of_executed_units: (\d+)", text)
            if stat:
                runs = f"{int(stat.group(1)):,}"
            elif done:
                runs = f"{int(done.group(1)):,}"
            sizes = re.findall(r"corp: (\d+)/", text)
            corpus = sizes[-1] if sizes else ""
        artifacts = os.path.join(work, "artifacts", name)
        if os.path.isdir(artifacts):
            found = sorted(os.listdir(artifacts))
        rows.append((name, what, seconds, runs, corpus, found))
    return rows


def figures(path):
    values = {}
    if os.path.exists(path):
        for line in open(path):
            key, sep, value = line.partition(": ")
            if sep:
                values[key.strip()] = value.strip()
    return values


def timing(directory, name):
    path = os.path.join(directory, name + ".seconds")
    return open(path).read().strip() + " s" if os.path.exists(path) else "not measured"


def main():
    work, seconds, long_run, timings, report = sys.argv[1:6]
    rows = fuzz_rows(work, seconds)
    run = figures(long_run)
    frames = run.get("frames", "?")
    out = []
    out.append("# Hardening report\n")
    out.append(f"Made by `./run fuzz {seconds}` on {datetime.date.today().isoformat()}, "
               f"{os.cpu_count()} cores. Each fuzz target ran {seconds} s on its seeds "
               "(fuzz/seeds/) and, for the JSON targets, the conformance corpus, copied into "
               "build/fuzz/run/corpus/ and grown there across runs.\n")
    out.append("## Fuzz targets (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)\n")
    out.append("| target | executions | corpus | failing inputs found |")
    out.append("|---|---:|---:|---|")
    for name, _, _, runs, corpus, found in rows:
        out.append(f"| {name} | {runs} | {corpus} | {', '.join(found) if found else 'none'} |")
    out.append("")
    for name, what, *_ in rows:
        out.append(f"- **{name}**: {what}.")
    out.append("")
    out.append("## Long run of the host process\n")
    if run:
        shown = f"{int(frames):,}" if frames.isdigit() else frames
        out.append(f"{shown} frames of mixed bodies ({run.get('accepted', '?')} valid, "
                   f"{run.get('rejected', '?')} invalid or empty, a few of 65536 bytes) through "
                   "pipes to build/linux/novra-overlay; every reply checked in order as it "
                   f"came. {run.get('seconds', '?')} s, {run.get('frames per second', '?')} "
                   f"frames per second; exit {run.get('exit', '?')}.\n")
        out.append("| peak resident set (VmHWM) | kB |")
        out.append("|---|---:|")
        for key in ("peak RSS after 1 frame", "peak RSS after 1000 frames",
                    f"peak RSS after {frames} frames", "peak RSS at exit (getrusage)"):
            out.append(f"| {key[len('peak RSS '):]} | {run.get(key, '?').replace(' kB', '')} |")
        failed = [line for line in open(long_run) if line.startswith("FAILED")]
        out.append("")
        out.append("Result: " + (failed[0].strip() if failed else
                                 "every frame answered in order; the peak did not grow after "
                                 "1,000 frames by more than the 4 MiB the run allows.") + "\n")
    else:
        out.append("Not run.\n")
    out.append("## Time these steps add to ./run test (last run)\n")
    out.append("| step | seconds |")
    out.append("|---|---:|")
    for step, label in (("sanitizers", "linux-asan and linux-tsan: build and ctest"),
                        ("fuzz", "fuzz targets: build and 20 s each"),
                        ("long-run", "1,000,000-frame run")):
        out.append(f"| {label} | {timing(timings, step).replace(' s', '')} |")
    out.append("")
    findings = os.path.join(os.path.dirname(os.path.abspath(__file__)), "findings.md")
    if os.path.exists(findings):
        out.append(open(findings).read().rstrip() + "\n")
    text = "\n".join(out)
    os.makedirs(os.path.dirname(report), exist_ok=True)
    with open(report, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
