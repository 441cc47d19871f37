#!/usr/bin/env python3
"""Whole-process comparison of importhost with the tools a user would pick
instead, on the same files in the same run, plus the machine's floor.

    bench/run-peers.sh            (installs the peers, builds, runs this)

Each peer decodes 1 and then 8 copies of a frame in one process; the
difference over 7 is its time per frame, with its start-up cost taken out the
same way for every tool. importhost runs many frames in one process.
"""
import json, os, re, shutil, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "default", "bin")
IMPORTHOST = os.path.join(BIN, "importhost")
CORES = len(os.sched_getaffinity(0))  # the CPUs this run may use, as importhost counts them

KINDS = [  # (kind, label)
    ("dpx10be", "DPX 10-bit filled BE"),
    ("dpx10le", "DPX 10-bit filled LE"),
    ("dpx10packed", "DPX 10-bit packed"),
    ("dpx16", "DPX 16-bit BE"),
    ("dpx16le", "DPX 16-bit LE"),
    ("cin10", "Cineon 10-bit"),
    ("dpx8", "DPX 8-bit RGB"),
    ("dpx12", "DPX 12-bit filled"),
    ("dpx12packed", "DPX 12-bit packed"),
    ("dpx16rgba", "DPX 16-bit RGBA"),
    ("dpx10luma", "DPX 10-bit luma"),
    ("dpx10ycc422", "DPX 10-bit YCbCr 4:2:2"),
    ("dpx10ycc444", "DPX 10-bit YCbCr 4:4:4"),
    ("dpxfloat", "DPX float RGB"),
]
SIZES = [(4096, 2160), (1920, 1080)]
BPP = {"bgra8": 4, "bgra32f": 16, "bgra15u": 8, "rgb10": 4}


def layouts_for(kind):
    out = ["bgra8", "bgra32f"]
    if kind.startswith("dpx16"):
        out.append("bgra15u")
    if kind in ("dpx10be", "dpx10le", "cin10"):
        out.append("rgb10")
    return out


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def wall(cmd, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - t)
        if r.returncode != 0:
            return None
    # The fastest run: start-up costs jitter upwards, never down.
    return min(times)


def peer_commands(paths, float_out):
    """Each peer decoding every file of paths in one process."""
    ext = os.path.splitext(paths[0])[1]
    cmds = {}
    if ext == ".dpx":  # ffmpeg has no Cineon reader
        fmt = "gbrpf32le" if float_out else "rgba"
        pattern = paths[0][:-len("00.dpx")] + "%02d.dpx"
        cmds["ffmpeg"] = ["ffmpeg", "-loglevel", "error", "-y", "-f", "image2", "-start_number", "0", "-i", pattern,
                          "-frames:v", str(len(paths)), "-f", "rawvideo", "-pix_fmt", fmt, "/dev/null"]
    # --stats before the inputs makes oiiotool read every pixel (it reads lazily otherwise).
    cmds["oiiotool"] = ["oiiotool", "--stats", *paths]
    if not float_out:
        cmds["gm"] = ["gm", "benchmark", "-iterations", str(len(paths)), "convert", paths[0], "-depth", "8",
                      "rgba:/dev/null"]
    return cmds


def peer_ms(copies, float_out, repeat):
    """Net time per frame: (N frames - 1 frame) / (N - 1) in one process each, so every tool's start-up cost
    is taken out the same way."""
    one = peer_commands(copies[:1], float_out)
    many = peer_commands(copies, float_out)
    out = {}
    for name in many:
        t1 = wall(one[name], repeat)
        tn = wall(many[name], repeat)
        if t1 is not None and tn is not None:
            out[name] = (tn - t1) * 1000.0 / (len(copies) - 1)
    return out


def importhost_bench(path, layout, frames, threads, extra=(), runs=3, prefix=()):
    """The best steady state of a few runs, with the floors each run measured on the same CPUs: the file
    preaded on all of them plus the frame written, and file + frame at their copy bandwidth."""
    best = None
    for _ in range(runs):
        r = run([*prefix, IMPORTHOST, "bench", path, "--layout", layout, "--frames", str(frames), "--threads",
                 str(threads), *extra])
        m = re.search(r"steady state: ([\d.]+) ms per frame", r.stdout)
        if not m:
            raise SystemExit("importhost bench failed: " + r.stdout)
        rw = re.search(r"read\+write floor on \d+ threads?: ([\d.]+) ms", r.stdout)
        bw = re.search(r"bandwidth floor on \d+ threads?.*?: ([\d.]+) ms", r.stdout)
        got = (float(m.group(1)), float(rw.group(1)) if rw else None, float(bw.group(1)) if bw else None)
        if best is None or got[0] < best[0]:
            best = got
    return best


def peak_rss_mb(cmd):
    r = run(["/usr/bin/time", "-f", "%M", *cmd])
    return int(r.stdout.strip().splitlines()[-1]) / 1024.0


def main():
    work = tempfile.mkdtemp(prefix="importer-bench-")
    rows = []
    try:
        for (w, h) in SIZES:
            for kind, label in KINDS:
                ext = "cin" if kind.startswith("cin") else "dpx"
                big = os.path.join(work, "%s_%dx%d_00.%s" % (kind, w, h, ext))
                run([os.path.join(BIN, "make_frames"), big, str(w), str(h), kind])
                copies = [big]
                for i in range(1, 8):
                    copies.append(big.replace("_00.", "_%02d." % i))
                    shutil.copyfile(big, copies[-1])
                frames = 60 if w == 4096 else 200
                for layout in layouts_for(kind):
                    ours, rw, bw = importhost_bench(big, layout, frames, 2)
                    peers = peer_ms(copies, layout == "bgra32f", 5)
                    best = min(peers.items(), key=lambda kv: kv[1]) if peers else None
                    rows.append(dict(size="%dx%d" % (w, h), kind=label, layout=layout, ours=ours, rw=rw, bw=bw,
                                     peers=peers, best=best))
                    print(json.dumps(rows[-1]), file=sys.stderr)
        # One core, the same one for both: one host thread, executors with no
        # tasks of their own, against the scalar yardstick.
        onecore = os.path.join(work, "dpx10be_4096x2160_00.dpx")
        pin = ["taskset", "-c", str(min(os.sched_getaffinity(0)))]
        one = importhost_bench(onecore, "bgra8", 20, 1, ("--executor-limit", "0"), prefix=pin)[0]
        y = run([*pin, os.path.join(BIN, "bench_kernels"), "--benchmark_filter=Yardstick|FloatTable16",
                 "--benchmark_format=json"])
        yd = json.loads(y.stdout[y.stdout.index("{"):])
        bench = {b["name"]: b for b in yd["benchmarks"]}
        yard = next(b for n, b in bench.items() if "Yardstick" in n)
        yard_ms = yard["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[yard["time_unit"]]
        unit = {"ms": 1, "us": 1e-3, "ns": 1e-6}
        table = next(b for n, b in bench.items() if "FloatTable16OverRange" in n and "Shared" not in n)
        table_ms = table["real_time"] * unit[table["time_unit"]]
        split = [b for n, b in bench.items() if "FloatTable16OverRangeShared" in n]
        split_ms = min(b["real_time"] * unit[b["time_unit"]] for b in split) if split else table_ms
        frame16f = next(r["ours"] for r in rows if r["size"] == "4096x2160" and r["kind"] == "DPX 16-bit BE"
                        and r["layout"] == "bgra32f")
        rss = peak_rss_mb([IMPORTHOST, "bench", onecore, "--layout", "bgra8", "--frames", "60", "--threads", "2"])
        frame_mb = 4096 * 2160 * 4 / (1 << 20)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("importhost bench with 2 host threads, executors on all %d cores, best of 3 runs; each peer per frame "
          "net of its start-up: (8 frames - 1 frame) / 7, one process each, fastest of 5 runs." % CORES)
    print()
    print("Floors from the same runs on the same %d CPUs: the file preaded on all of them plus the frame written, "
          "and file + frame at the copy bandwidth; ours / floor against the lower." % CORES)
    print()
    print("| Frame | File | Layout | importhost ms/frame | read+write floor ms | bandwidth floor ms | ours / floor | fastest peer (net ms) | peer / ours |")
    print("|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        floors = [f for f in (r["rw"], r["bw"]) if f]
        floor = min(floors) if floors else float("nan")
        best = "%s %.0f" % (r["best"][0], r["best"][1]) if r["best"] else "none reads it"
        ratio = "%.0f x" % (r["best"][1] / r["ours"]) if r["best"] else "-"
        print("| %s | %s | %s | %.2f | %s | %s | %.2f | %s | %s |" % (
            r["size"], r["kind"], r["layout"], r["ours"], "%.2f" % r["rw"] if r["rw"] else "-",
            "%.2f" % r["bw"] if r["bw"] else "-", r["ours"] / floor, best, ratio))
    print()
    print("One core (1 host thread, executor limit 0, pinned to the yardstick's core), 4K 10-bit BE to BGRA8: "
          "%.2f ms; scalar read-and-convert yardstick %.2f ms (%.2f x faster)" % (one, yard_ms, yard_ms / one))
    print("16-bit float table (Over Range): %.3f ms on one thread, %.3f ms in pieces as the frame request builds it "
          "= %.1f%% of a 4K 16-bit BGRA32F frame (%.2f ms)" % (table_ms, split_ms, 100 * split_ms / frame16f, frame16f))
    print("Peak RSS of importhost bench (2 host threads) on 4K BGRA8: %.0f MiB; 2 output frames + 64 MiB = %.0f MiB" % (
        rss, 2 * frame_mb + 64))


if __name__ == "__main__":
    main()
