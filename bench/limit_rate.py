#!/usr/bin/env python3
"""The byte-rate limit and the time-left estimate of `vellmar-store sync`, measured on loopback.

Usage: bench/limit_rate.py [--store-exe PATH] [--work DIR] [--rate-limit 20M] [--skip-estimates]

1. Limiter: a 200 MiB store (200 files of mixed sizes, bench/make_reference_set.py) synced into an
   empty folder with --limit-rate 20M and no request pacing. Prints the wall time (held to 10 s +/- 5%),
   the time at which the last byte arrived (the rest is the final flush to disk), and the most bytes
   written in any one-second window (held to at most 22 MB), sampled every 20 ms from the client's
   /proc/PID/io write counter (every received byte is written once to its temporary file).
2. Time left: two runs with --json; for each progress event the shown time left is compared with the
   real remaining time (end of the run minus the event's arrival). Prints the error of the first shown
   estimate at or after 10% of the bytes (or files) and of later ones:
     bytes-bound   the 200 MiB set at --limit-rate 8M, pacing off (--rate 0)
     pacing-bound  3,000 files of 1-16 KiB at --rate 100 (the pacing is the bottleneck)

MB in the output are the tool's MB: 1,048,576 bytes.
"""
import argparse, json, os, shutil, subprocess, sys, threading, time

here = os.path.dirname(os.path.abspath(__file__))
repo = os.path.dirname(here)
MiB = 1 << 20


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--store-exe", default=os.path.join(repo, "build", "bin", "vellmar-store"))
    parser.add_argument("--work", default=os.environ.get("VELLMAR_LIMIT_DIR", "/tmp/vellmar-limit"))
    parser.add_argument("--rate-limit", default="20M")
    parser.add_argument("--skip-estimates", action="store_true")
    return parser.parse_args()


def make_set(root, big_count, big_total, tiny_count):
    if os.path.isdir(root):
        return
    partial = root + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(partial)
    subprocess.run([sys.executable, os.path.join(here, "make_reference_set.py"), partial, str(big_count),
                    str(big_total), str(tiny_count)], check=True)
    os.rename(partial, root)


def publish(exe, src, store):
    if not os.path.exists(os.path.join(store, "channels", "bench.json")):
        subprocess.run([exe, "publish", src, store, "--version", "1.0", "--channel", "bench"], check=True,
                       stdout=subprocess.DEVNULL)


def written(pid):
    with open(f"/proc/{pid}/io") as io:
        for line in io:
            if line.startswith("wchar:"):
                return int(line.split()[1])
    return 0


def limited_run(exe, url, dest, limit):
    shutil.rmtree(dest, ignore_errors=True)
    subprocess.run(["sync"])
    start = time.monotonic()
    sync = subprocess.Popen([exe, "sync", url, dest, "--channel", "bench", "--rate", "0", "--limit-rate", limit, "-q"])
    samples = []
    while sync.poll() is None:
        try:
            samples.append((time.monotonic() - start, written(sync.pid)))
        except (FileNotFoundError, ProcessLookupError):
            break
        time.sleep(0.02)
    wall = time.monotonic() - start
    if sync.returncode != 0:
        sys.exit(f"sync failed with {sync.returncode}")
    most, begin = 0, 0
    for end in range(len(samples)):
        while samples[end][0] - samples[begin][0] > 1.0:
            begin += 1
        most = max(most, samples[end][1] - samples[begin][1])
    # The bytes arrive until here; what follows is the flush that makes them durable (one syncfs of
    # the whole file system, so it also pays for the dirty pages of every other program).
    received = next((at for at, count in samples if count >= 200 * MiB), wall)
    return wall, received, most


def estimate_run(exe, url, dest, extra):
    shutil.rmtree(dest, ignore_errors=True)
    subprocess.run(["sync"])
    start = time.monotonic()
    sync = subprocess.Popen([exe, "sync", url, dest, "--channel", "bench", "--json"] + extra,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    events = []
    for line in sync.stdout:
        events.append((time.monotonic() - start, json.loads(line)))
    sync.wait()
    end = time.monotonic() - start
    if sync.returncode != 0:
        sys.exit(f"sync failed with {sync.returncode}")
    rows = []
    for at, event in events:
        if event["event"] != "progress" or event["secondsLeft"] is None:
            continue
        done = max(event["bytes"] / max(event["totalBytes"], 1), event["files"] / max(event["toFetch"], 1))
        real = end - at
        shown = event["secondsLeft"]
        rows.append((done, at, shown, real, (shown - real) / real))
    return end, rows


def report_estimates(title, end, rows):
    print(f"\n{title}: {end:.1f} s")
    print("| done | at s | shown left s | real left s | error |")
    print("|---:|---:|---:|---:|---:|")
    first = next((r for r in rows if r[0] >= 0.10), None)
    picked = [first] + [next((r for r in rows if r[0] >= mark), None) for mark in (0.25, 0.5, 0.75)]
    for row in picked:
        if row:
            print(f"| {row[0] * 100:.0f}% | {row[1]:.1f} | {row[2]} | {row[3]:.1f} | {row[4] * 100:+.1f}% |")
    if first:
        verdict = "met" if abs(first[4]) <= 0.25 else "MISSED"
        print(f"first estimate after 10%: error {first[4] * 100:+.1f}% (target within 25%) {verdict}")


def main():
    args = parse_args()
    exe = os.path.abspath(args.store_exe)
    os.makedirs(args.work, exist_ok=True)
    big, tiny = os.path.join(args.work, "src-200"), os.path.join(args.work, "src-tiny")
    make_set(big, 200, 200 * MiB, 0)
    make_set(tiny, 1, 4096, 3000)
    www = os.path.join(args.work, "www")
    publish(exe, big, os.path.join(www, "big"))
    publish(exe, tiny, os.path.join(www, "tiny"))
    serve = subprocess.Popen([exe, "serve", www, "--port", "0"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    try:
        base = serve.stdout.readline().strip()
        dest = os.path.join(args.work, "dest")
        print(f"load average before: {open('/proc/loadavg').read().split()[:3]} on {os.cpu_count()} CPUs")
        limit = args.rate_limit
        factor = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}.get(limit[-1].upper(), 1)
        rate = float(limit.rstrip("KkMmGg")) * factor
        wall, received, most = limited_run(exe, base + "big/", dest, limit)
        expected = 200 * MiB / rate
        print(f"\nlimiter: 200 MiB at --limit-rate {limit}: {wall:.2f} s (expected {expected:.1f} s, "
              f"{(wall / expected - 1) * 100:+.1f}%), the last byte after {received:.2f} s "
              f"({(received / expected - 1) * 100:+.1f}%); most in one second {most / MiB:.2f} MB "
              f"(limit x 1.1 = {rate * 1.1 / MiB:.1f} MB)")
        if not args.skip_estimates:
            report_estimates("time left, bytes-bound (--limit-rate 8M, --rate 0)",
                             *estimate_run(exe, base + "big/", dest, ["--rate", "0", "--limit-rate", "8M"]))
            report_estimates("time left, pacing-bound (3,000 small files, --rate 100)",
                             *estimate_run(exe, base + "tiny/", dest, ["--rate", "100"]))
        print(f"\nload average after: {open('/proc/loadavg').read().split()[:3]}")
    finally:
        serve.terminate()
        serve.wait()


if __name__ == "__main__":
    main()
