#!/usr/bin/env python3
"""Whole-process runs of the agentfile tool on one agent file, beside floors.

    bench/tool_runs.py AGENTFILE_TOOL AGENT_FILE SCRATCH_DIR RUNS OUT_JSON

Each command is a fresh process, timed from its start to its exit (wall
clock), with its peak resident size (the kernel's ru_maxrss of the finished
child). The commands take turns, one run of each per round, in an order
that rotates from round to round, so that a slow moment of the machine
falls on all of them alike. Standard output goes to a file in SCRATCH_DIR
(on the disk the benchmarks use), removed after each run.

Commands:
  check      agentfile check FILE
  list_json  agentfile list --json FILE  > out
  list_text  agentfile list FILE         > out
  format     agentfile format FILE       > out
  copy       cat FILE                    > out   (writing the bytes)

OUT_JSON gets {"file_bytes": N, "runs": {name: [{"wall_s", "peak_bytes"}]}}.
"""

import json
import os
import subprocess
import sys
import time


def run_once(argv, out_path):
    with open(out_path, "wb") as out:
        start = time.monotonic()
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s exited with %d" % (" ".join(argv), code))
    return {"wall_s": wall, "peak_bytes": usage.ru_maxrss * 1024}


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    tool, agent_file, scratch, runs, out_json = sys.argv[1:]
    commands = {
        "check": [tool, "check", agent_file],
        "list_json": [tool, "list", "--json", agent_file],
        "list_text": [tool, "list", agent_file],
        "format": [tool, "format", agent_file],
        "copy": ["cat", agent_file],
    }
    names = list(commands)
    out_path = os.path.join(scratch, "tool-output")
    results = {name: [] for name in names}
    for name in names:  # one warm-up run each, not counted
        run_once(commands[name], out_path)
    for round_ in range(int(runs)):
        for k in range(len(names)):
            name = names[(round_ + k) % len(names)]
            results[name].append(run_once(commands[name], out_path))
    os.remove(out_path)
    with open(out_json, "w") as f:
        json.dump({"file_bytes": os.path.getsize(agent_file), "runs": results}, f, indent=1)


if __name__ == "__main__":
    main()
