#!/usr/bin/env python3
"""The reference content set R of the side-by-side benchmarks, the same on every machine.

Usage: make_reference_set.py ROOT BIG_COUNT BIG_TOTAL TINY_COUNT

Sizes and paths come from SHA-256 of a seed and the file's index; the bytes are AES-128-CTR of
zeros under a fixed key (openssl enc).
"""
import hashlib, math, os, subprocess, sys
root, big_count, big_total, tiny_count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
key, iv = "000102030405060708090a0b0c0d0e0f", "0" * 32
zeros = open("/dev/zero", "rb")
cipher = subprocess.Popen(["openssl", "enc", "-aes-128-ctr", "-nosalt", "-K", key, "-iv", iv],
                          stdin=zeros, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
stream = cipher.stdout

def unit(tag, i):
    digest = hashlib.sha256(f"vellmar-peers/{tag}/{i}".encode()).digest()
    return int.from_bytes(digest[:8], "big") / 2**64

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

for i, size in enumerate(sizes):
    write(f"data/d{i % 40:02}/asset{i:05}.pak", size)
for i in range(tiny_count):
    size = 1024 + int(unit("tiny", i) * 15 * 1024)
    write(f"ui/g{i % 100:02}/h{(i // 100) % 10}/item{i:05}.res", size)
cipher.kill()
