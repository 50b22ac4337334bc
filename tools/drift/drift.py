#!/usr/bin/env python3
"""Desktop vs browser drift: the same seeds played headless by both builds, compared.

Each (side, seed) match runs as `fusebox run --start SIDE --autopilot --seed N` twice: once with
the desktop program and once with the browser build's program under Node (fusebox_node.js,
built by the `web` preset). The match log prints "State hash at N s: H" every 10 s of match time;
the tool reports, per match, the first match time whose hash differs between the two, and
whether the outcome (the winner, and the whole result line) differs.

  tools/drift/drift.py                       seeds 1-100, both sides
  tools/drift/drift.py --seeds 1-500 --jobs 8 --table drift.tsv
  tools/drift/drift.py --require-identical   exit 1 unless every match is the same on both

Exit status: 0 when every match ran (and, with --require-identical, none differed); 1 when a
match differed under --require-identical; 2 on a bad flag or when a program could not run.
"""

import argparse
import concurrent.futures
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HASH_LINE = re.compile(r"State hash at (\d+) s: ([0-9a-f]+)")
# The exit status a test runner counts as "skipped" (ctest's SKIP_RETURN_CODE, automake's 77).
SKIPPED = 77
# The closing lines of a headless match: frames run, generators, the player, the result.
SUMMARY_PREFIXES = ("Ran ", "Generators:", "Player ", "Result:")
WIN_WORDS = ("ПОБЕДА", "ПРОИГРЫШ")


class RunError(Exception):
    pass


def parse_seeds(text):
    """'1-100' or '7' or '1-10,20-30' -> sorted list of seeds."""
    seeds = set()
    for part in text.split(","):
        m = re.fullmatch(r"\s*(\d+)\s*(?:-\s*(\d+)\s*)?", part)
        if not m:
            raise argparse.ArgumentTypeError(f"not a seed range: {part!r} (use e.g. 1-100)")
        lo = int(m.group(1))
        hi = int(m.group(2)) if m.group(2) else lo
        if hi < lo:
            raise argparse.ArgumentTypeError(f"empty seed range: {part!r}")
        seeds.update(range(lo, hi + 1))
    return sorted(seeds)


def parse_sides(text):
    sides = [s.strip() for s in text.split(",") if s.strip()]
    for s in sides:
        if s not in ("kid", "maniac"):
            raise argparse.ArgumentTypeError(f"unknown side {s!r} (kid, maniac)")
    if not sides:
        raise argparse.ArgumentTypeError("no side given")
    return sides


class Match:
    """What one program printed for one match."""

    def __init__(self, text):
        self.text = text
        self.hashes = [(int(t), h) for t, h in HASH_LINE.findall(text)]
        self.summary = [l for l in text.splitlines() if l.startswith(SUMMARY_PREFIXES)]
        result = [l for l in self.summary if l.startswith("Result:")]
        self.result = result[-1] if result else ""
        self.winner = next((w for w in WIN_WORDS if w in self.result), "?")
        m = re.search(r"match time ([0-9.]+) s", self.result)
        self.match_time = float(m.group(1)) if m else None


def play(command, env):
    try:
        done = subprocess.run(command, cwd=ROOT, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=900)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise RunError(f"{' '.join(command)}: {e}") from e
    text = done.stdout.decode("utf-8", "replace")
    if done.returncode != 0:
        tail = "\n".join(text.splitlines()[-5:])
        raise RunError(f"{' '.join(command)} exited with {done.returncode}:\n{tail}")
    match = Match(text)
    if not match.result:
        raise RunError(f"{' '.join(command)} printed no result line")
    return match


def first_difference(a, b):
    """Match time (s) of the first state hash that differs, or None when all agree.

    A hash one program printed and the other did not (one match ended earlier) counts as a
    difference at that time."""
    for (ta, ha), (tb, hb) in zip(a.hashes, b.hashes):
        if ta != tb or ha != hb:
            return min(ta, tb)
    if len(a.hashes) != len(b.hashes):
        longer = a.hashes if len(a.hashes) > len(b.hashes) else b.hashes
        return longer[min(len(a.hashes), len(b.hashes))][0]
    return None


def compare(args, side, seed, env):
    tail = ["run", "--start", side, "--autopilot", "--seed", str(seed)] + args.extra
    native = play([args.native] + tail, env)
    wasm = play([args.node, "--no-experimental-fetch", args.wasm] + tail, env)
    return {
        "side": side,
        "seed": seed,
        "first_diff": first_difference(native, wasm),
        "log_identical": native.text == wasm.text,
        "winner_differs": native.winner != wasm.winner,
        "result_differs": native.result != wasm.result,
        "native": native,
        "wasm": wasm,
    }


def describe(values):
    if not values:
        return "-"
    values = sorted(values)
    return f"median {statistics.median(values):g} s (range {values[0]:g}-{values[-1]:g} s)"


def main():
    parser = argparse.ArgumentParser(
        description="Play the same seeds with the desktop and the browser build and compare "
        "their match logs.", formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--native", default=os.path.join(ROOT, "build/release/app/fusebox"),
                        help="the desktop program [build/release/app/fusebox]")
    parser.add_argument("--wasm", default=os.path.join(ROOT, "build/web/tools/drift/fusebox_node.js"),
                        help="the browser build's headless program [build/web/tools/drift/fusebox_node.js]")
    parser.add_argument("--node", default="node", help="Node to run it with [node]")
    parser.add_argument("--seeds", type=parse_seeds, default=parse_seeds("1-100"),
                        help="seeds, e.g. 1-100 or 1-50,90 [1-100]")
    parser.add_argument("--start", type=parse_sides, default=["kid", "maniac"],
                        help="sides, comma-separated [kid,maniac]")
    parser.add_argument("--jobs", type=int, default=4, help="matches compared at once [4]")
    parser.add_argument("--table", help="also write the per-match table (tab-separated) here")
    parser.add_argument("--require-identical", action="store_true",
                        help="exit 1 unless every match's log is byte-identical on both")
    parser.add_argument("--skip-without-native", action="store_true",
                        help=f"exit {SKIPPED} (a test runner's \"skipped\") when the desktop "
                             "program is not built, instead of failing")
    parser.add_argument("extra", nargs="*", metavar="-- RUN-FLAG",
                        help="further flags for `fusebox run` after --, e.g. -- --dt 0.05")
    args = parser.parse_args()
    if args.jobs < 1:
        parser.error("--jobs takes a whole number of at least 1")
    if args.skip_without_native and not os.path.isfile(args.native):
        print(f"drift.py: skipped: the desktop program {args.native} is not built "
              "(build the release preset first to compare)", file=sys.stderr)
        sys.exit(SKIPPED)
    for path, what in ((args.native, "desktop program"), (args.wasm, "browser build's program")):
        if not os.path.isfile(path):
            parser.error(f"the {what} {path} is missing (build the release and web presets)")

    env = dict(os.environ)
    env.setdefault("NODE_PATH", "/usr/share/nodejs")
    jobs = [(side, seed) for side in args.start for seed in args.seeds]
    rows = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(compare, args, side, seed, env) for side, seed in jobs]
            for i, f in enumerate(concurrent.futures.as_completed(futures), 1):
                rows.append(f.result())
                print(f"\rdrift: {i}/{len(jobs)} matches compared", end="", file=sys.stderr,
                      flush=True)
    except RunError as e:
        print(f"\ndrift: {e}", file=sys.stderr)
        return 2
    print(file=sys.stderr)
    rows.sort(key=lambda r: (args.start.index(r["side"]), r["seed"]))

    lines = ["side\tseed\tfirst_hash_diff_s\tlog_identical\twinner_differs\tresult_differs"
             "\tdesktop_result\tbrowser_result"]
    for r in rows:
        diff = "-" if r["first_diff"] is None else str(r["first_diff"])
        lines.append(f"{r['side']}\t{r['seed']}\t{diff}\t{'yes' if r['log_identical'] else 'no'}"
                     f"\t{'yes' if r['winner_differs'] else 'no'}"
                     f"\t{'yes' if r['result_differs'] else 'no'}"
                     f"\t{r['native'].result}\t{r['wasm'].result}")
    if args.table:
        os.makedirs(os.path.dirname(os.path.abspath(args.table)), exist_ok=True)
        with open(args.table, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
    else:
        print("\n".join(lines))

    print(f"\nseeds {args.seeds[0]}-{args.seeds[-1]} ({len(args.seeds)}), "
          f"run flags: {' '.join(args.extra) or '(none)'}")
    any_differs = False
    for side in args.start:
        mine = [r for r in rows if r["side"] == side]
        differing = [r for r in mine if r["first_diff"] is not None]
        identical = sum(r["log_identical"] for r in mine)
        any_differs |= identical != len(mine)
        print(f"{side}: {len(mine)} matches; logs byte-identical {identical}; "
              f"state hash differs in {len(differing)}, first at {describe([r['first_diff'] for r in differing])}; "
              f"winner differs {sum(r['winner_differs'] for r in mine)}; "
              f"result line differs {sum(r['result_differs'] for r in mine)}")
        for who, key in (("desktop", "native"), ("browser", "wasm")):
            wins = sum(r[key].winner == WIN_WORDS[0] for r in mine)
            print(f"  {who}: {side} side won {wins} of {len(mine)}")
    if args.require_identical and any_differs:
        for side in args.start:
            first = next((r for r in rows if r["side"] == side and not r["log_identical"]), None)
            if first:
                where = ("the state hashes agree, other lines differ" if first["first_diff"] is None
                         else f"first differing state hash at {first['first_diff']} s")
                print(f"drift: {side} seed {first['seed']} is the first whose logs differ ({where}); "
                      f"see it with: tools/drift/drift.py --start {side} --seeds {first['seed']}",
                      file=sys.stderr)
        print(f"drift: desktop {args.native}, browser {args.wasm}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
