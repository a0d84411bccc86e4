#!/usr/bin/env python3
"""The reference content set R of the side-by-side benchmarks, the same on every machine.

Usage: make_reference_set.py ROOT BIG_COUNT BIG_TOTAL TINY_COUNT   (the mixed set)
       make_reference_set.py ROOT --small COUNT MIN MAX              (COUNT files, MIN-MAX bytes, uniform)
       make_reference_set.py ROOT --big COUNT SIZE                   (COUNT files of SIZE bytes)

Sizes and paths come from SHA-256 of a seed and the file's index; the bytes are AES-128-CTR of
zeros under a fixed key (openssl enc).
"""
import hashlib, math, os, subprocess, sys
root = sys.argv[1]
kind = sys.argv[2] if sys.argv[2].startswith("--") else "--mixed"
if kind == "--mixed":
    big_count, big_total, tiny_count = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
key, iv = "000102030405060708090a0b0c0d0e0f", "0" * 32
zeros = open("/dev/zero", "rb")
cipher = subprocess.Popen(["openssl", "enc", "-aes-128-ctr", "-nosalt", "-K", key, "-iv", iv],
                          stdin=zeros, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
stream = cipher.stdout

def unit(tag, i):
    digest = hashlib.sha256(f"vellmar-peers/{tag}/{i}".encode()).digest()
    return int.from_bytes(digest[:8], "big") / 2**64

def write(path, size):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        left = size
        while left:
            chunk = stream.read(min(left, 1 << 20))
            if not chunk:
                sys.exit("the openssl stream ended early")
            out.write(chunk)
            left -= len(chunk)

if kind == "--small":
    # Small files, uniform sizes, 20 per folder as game assets tend to be spread.
    count, low, high = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    for i in range(count):
        write(f"assets/s{i // 2000:02}/f{(i // 20) % 100:02}/item{i:05}.res", low + int(unit("small", i) * (high - low)))
    cipher.kill()
    sys.exit(0)
if kind == "--big":
    count, size = int(sys.argv[3]), int(sys.argv[4])
    for i in range(count):
        write(f"packs/pack{i:02}.pak", size)
    cipher.kill()
    sys.exit(0)

# Mixed sizes: a few large packs (1 in 200, 16-48 MiB) and log-uniform 4 KiB - 4 MiB for the rest,
# scaled so that the set adds up to big_total.
raw = []
for i in range(big_count):
    if i % 200 == 7:
        raw.append(16 * 2**20 + unit("pack", i) * 32 * 2**20)
    else:
        raw.append(math.exp(math.log(4096) + unit("size", i) * math.log(1024)))
scale = big_total / sum(raw)
sizes = [max(1, int(r * scale)) for r in raw]
sizes[-1] += big_total - sum(sizes)

for i, size in enumerate(sizes):
    write(f"data/d{i % 40:02}/asset{i:05}.pak", size)
for i in range(tiny_count):
    size = 1024 + int(unit("tiny", i) * 15 * 1024)
    write(f"ui/g{i % 100:02}/h{(i // 100) % 10}/item{i:05}.res", size)
cipher.kill()
