#!/usr/bin/env python3
"""Whole-process comparison of importhost with the tools a user would pick
instead, on the same files in the same run, plus the machine's floor.

    bench/run-peers.sh            (installs the peers, builds, runs this)

Each peer decodes 1 and then 8 copies of a frame in one process; the
difference over 7 is its time per frame, with its start-up cost taken out the
same way for every tool. importhost runs many frames in one process.

Then whole shots: 12 distinct 4K frames with grain, 10- and 16-bit, converted
to 16-bit PNG and to float zip EXR by importhost on all allowed cores, by
ffmpeg (at its defaults and at importhost's filter and level) and by nine
parallel oiiotool processes; median wall time of a few runs, frames per
second and megabytes written per second, the tools taking turns run by run.

    bench/run-peers.py --shots      (the whole shots only)
    IMPORTHOST_BASELINE=/old/build/bin/importhost bench/run-peers.py --shots
                                    (an older importhost beside it, in the same run)
"""
import json, os, re, shutil, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "default", "bin")
IMPORTHOST = os.environ.get("IMPORTHOST", os.path.join(BIN, "importhost"))  # another build's, to compare
BASELINE = os.environ.get("IMPORTHOST_BASELINE")  # an older build's, beside it in the whole shots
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


SHOT_FRAMES = 12
OIIOTOOL_PROCESSES = 9


def make_shot(work, bits):
    """SHOT_FRAMES distinct 4K frames: the test pattern's header, scene-like pixels with grain."""
    folder = os.path.join(work, "shot%d" % bits)
    os.makedirs(folder)
    template = os.path.join(folder, "template.dpx")
    run([os.path.join(BIN, "make_frames"), template, "4096", "2160", "dpx10be" if bits == 10 else "dpx16"])
    paths = []
    for i in range(SHOT_FRAMES):
        path = os.path.join(folder, "shot.%06d.dpx" % i)
        shutil.copyfile(template, path)
        r = run([os.path.join(BIN, "grain_frames"), path, str(bits), str(i)])
        if r.returncode != 0:
            raise SystemExit("grain_frames failed: " + r.stdout)
        paths.append(path)
    os.remove(template)
    return paths


def shot_once(cmd, out_dir):
    """Wall seconds of one run into an emptied folder and the bytes it wrote, or None when it failed."""
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    t = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - t
    if r.returncode != 0:
        return None
    return seconds, sum(os.path.getsize(os.path.join(out_dir, f)) for f in os.listdir(out_dir))


def shot_runs(cmds, out_dir, repeat):
    """Median wall seconds and bytes written of each tool, the tools taking turns run by run so a change in
    the machine's load falls on all of them alike."""
    times, written = {name: [] for name in cmds}, {}
    for _ in range(repeat):
        for name, cmd in cmds.items():
            got = shot_once(cmd, out_dir) if name not in written or written[name] is not None else None
            written[name] = got[1] if got else None
            if got:
                times[name].append(got[0])
    return {name: (statistics.median(times[name]), written[name]) for name in cmds if written[name] is not None}


def shot_commands(paths, out_dir, kind):
    """Each tool converting the whole shot into out_dir."""
    pattern = os.path.join(os.path.dirname(paths[0]), "shot.######.dpx")
    ffmpeg_in = ["ffmpeg", "-loglevel", "error", "-y", "-f", "image2", "-start_number", "0", "-i",
                 pattern.replace("######", "%06d")]
    ours = {"importhost": IMPORTHOST}
    if BASELINE:
        ours["importhost (baseline)"] = BASELINE
    cmds = {name: [binary, "convert", "--quiet", pattern, os.path.join(out_dir, "o.######." + kind)]
            for name, binary in ours.items()}
    if kind == "png":
        out = os.path.join(out_dir, "o.%06d.png")
        cmds["ffmpeg (defaults)"] = [*ffmpeg_in, "-pix_fmt", "rgb48be", out]
        cmds["ffmpeg (level 1, up)"] = [*ffmpeg_in, "-pix_fmt", "rgb48be", "-compression_level", "1", "-pred", "up", out]
        return cmds
    one = "oiiotool {} -d float --compression zip -o %s/$(basename {} .dpx).exr" % out_dir
    cmds["oiiotool x%d" % OIIOTOOL_PROCESSES] = ["sh", "-c", "printf '%%s\\n' %s | xargs -P %d -I {} sh -c '%s'" % (
        " ".join(paths), OIIOTOOL_PROCESSES, one)]
    return cmds


def whole_shots(work, repeat=5):
    rows = []
    for bits in (10, 16):
        paths = make_shot(work, bits)
        subprocess.run(["cat", *paths], stdout=subprocess.DEVNULL)  # into the page cache
        for kind in ("png", "exr"):
            cmds = {tool: cmd for tool, cmd in shot_commands(paths, os.path.join(work, "out"), kind).items()
                    if shutil.which(cmd[0]) is not None}
            for tool, (seconds, written) in shot_runs(cmds, os.path.join(work, "out"), repeat).items():
                rows.append(dict(bits=bits, kind=kind, tool=tool, seconds=seconds, mb=written / 1e6))
                print(json.dumps(rows[-1]), file=sys.stderr)
        shutil.rmtree(os.path.dirname(paths[0]))
    shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
    print("Whole shots: %d distinct 4K frames with grain in the page cache, %d CPUs, median wall of %d runs "
          "(the whole process, the tools taking turns); importhost on all of them." % (SHOT_FRAMES, CORES, repeat))
    print()
    print("| Clip | Output | Tool | seconds | fps | MB written | MB a frame | MB/s | importhost's speed x |")
    print("|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        ours = next(o for o in rows if o["bits"] == r["bits"] and o["kind"] == r["kind"] and o["tool"] == "importhost")
        print("| %d-bit | %s | %s | %.2f | %.1f | %.1f | %.1f | %.0f | %.2f |" % (
            r["bits"], "16-bit PNG" if r["kind"] == "png" else "float zip EXR", r["tool"], r["seconds"],
            SHOT_FRAMES / r["seconds"], r["mb"], r["mb"] / SHOT_FRAMES, r["mb"] / r["seconds"],
            r["seconds"] / ours["seconds"]))
    print()


def main():
    work = tempfile.mkdtemp(prefix="importer-bench-")
    if "--shots" in sys.argv[1:]:
        try:
            whole_shots(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return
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
    print()
    work = tempfile.mkdtemp(prefix="importer-bench-")
    try:
        whole_shots(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
