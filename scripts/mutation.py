#!/usr/bin/env python3
"""One-line faults put, one at a time, into a scratch copy of the tree; after
each the copy is rebuilt and the whole default suite run. A fault the suite
passes with has survived: some rule it breaks is unguarded.

    git archive HEAD | tar -x -C /tmp/scratch   # a copy that is not a checkout
    scripts/mutation.py --tree /tmp/scratch [--only M01,M07] [--list]

The copy's build directory is reused between faults, so only what a fault
touches is rebuilt. The suite stops at the first failing test, so a caught
fault names the cases that failed before it stopped, not every one. Each file is put back as it was before the next fault,
also when the run is interrupted.
"""
import argparse
import os
import re
import subprocess
import sys
import time

# id, file, text on exactly one line, what it becomes, the rule it breaks.
FAULTS = [
    ("M01", "Src/decode/YCbCrToRGB.h", "kb = rec601 ? 0.114f : 0.0722f", "kb = rec601 ? 0.114f : 0.0772f",
     "Rec. 709's blue weight"),
    ("M02", "Src/decode/YCbCrToRGB.h", "k_.cScale = 1.0f / (224.0f * step);", "k_.cScale = 1.0f / (219.0f * step);",
     "chroma's video-range scale"),
    ("M03", "Src/decode/YCbCrToRGB.h", "k_.gCr = -k_.rCr * kr / kg;", "k_.gCr = -k_.rCr * kb / kg;",
     "green's Cr weight"),
    ("M04", "Src/formats/ClipFormat.cpp", "e.colorimetric <= 10;", "e.colorimetric < 10;",
     "colorimetric 10 chooses Rec. 601"),
    ("M05", "Src/decode/FloatCodes.h", "Clamp01(v) * 65535.0f + 0.5f", "Clamp01(v) * 65535.0f",
     "float codes round to nearest"),
    ("M06", "Src/decode/FloatCodes.cpp", "v = hn::IfThenElse(hn::Lt(v, one), v, one);",
     "v = hn::IfThenElse(hn::Lt(v, one), v, zero);", "vector clamp: over-range gives 1"),
    ("M07", "Src/decode/YCbCrRows.cpp", "const VF c = hn::Min(hn::Max(level, zero), one);",
     "const VF c = hn::Max(level, zero);", "vector YCbCr: levels above white clamp to white"),
    ("M08", "Src/formats/ClipFormat.cpp", "alpha.bits == p.bits)", "true)", "alpha element of another depth"),
    ("M09", "Src/formats/ClipFormat.cpp", "(p.kind == SampleKind::RGB || p.kind == SampleKind::Luma) &&",
     "(p.kind == SampleKind::RGB) &&", "luma takes an alpha element"),
    ("M10", "Src/formats/ClipFormat.cpp", "RowsEnd(RowsOf(*f.alphaElement, *rowBytes), f.height) <=",
     "RowsEnd(RowsOf(*f.alphaElement, *rowBytes), f.height) <", "alpha rows ending at the file's end"),
    ("M11", "HostApp/lib/importer/src/ImageElements.cpp", "a.bitDepth != p.bitDepth) return;",
     "a.bitDepth < p.bitDepth) return;", "host report: alpha element of another depth"),
    ("M12", "HostApp/lib/web/src/PageGuard.cpp", "if (tokenUsed_ || !SameSecret(req.Param(\"token\"), token_))",
     "if (!SameSecret(req.Param(\"token\"), token_))", "the token is used once"),
    ("M13", "HostApp/lib/web/src/PageGuard.cpp", "if (a.size() != b.size()) return false;",
     "if (a.size() > b.size()) return false;", "a prefix of the token is refused"),
    ("M14", "HostApp/lib/web/src/PageGuard.cpp", "return host == \"127.0.0.1\" + port ||",
     "return host.starts_with(\"127.0.0.1\" + port) ||", "Host names the port exactly"),
    ("M15", "HostApp/lib/web/src/PageGuard.cpp",
     "if (!site.empty() && site != \"same-origin\" && !(req.method == \"GET\" && req.path == \"/\")) {",
     "if (site == \"cross-site\" && !(req.method == \"GET\" && req.path == \"/\")) {",
     "another local page (same-site) is refused"),
    ("M16", "HostApp/importhost/lut/LutFile.cpp", "return fmt::format(\"{:.9g}\", v);",
     "return fmt::format(\"{:.6g}\", v);", "LUT levels read back as the same float"),
    ("M17", "HostApp/importhost/lut/LutFile.cpp", "case '&': out += \"&amp;\"; break;", "case '&': out += \"&\"; break;",
     "CLF: '&' in a clip name escaped"),
    ("M18", "HostApp/importhost/lut/LutFile.cpp", "if (std::fpclassify(v) == FP_SUBNORMAL) v = 0.0f;", "",
     "LUT: subnormal levels written as 0"),
    ("M19", "HostApp/importhost/lut/LutFile.cpp", "Clean(title, \"\\\"\"), table.TopCode()",
     "Clean(title, \"\"), table.TopCode()", "cube: a quote in the title dropped"),
    ("M20", "HostApp/importhost/farm/RecordHash.cpp", "hex += kHex[digest[i] & 15];", "hex += kHex[digest[i] % 15];",
     "record hash is SHA-256 in hex"),
    ("M21", "HostApp/importhost/farm/RecordHash.cpp", "digest.Update(buf.data(), static_cast<std::size_t>(n));",
     "digest.Update(buf.data(), static_cast<std::size_t>(n) / 2);", "record hash covers the whole file"),
    ("M22", "HostApp/importhost/farm/RunRecords.cpp", "if (submitted.empty() && !there) return {};",
     "if (!there) return {};", "a record removed since submission is refused"),
    ("M23", "HostApp/importhost/convert/ConvertCommand.cpp", "stream_ ? &placed : nullptr, records_.Of(job.settingsPath));",
     "stream_ ? &placed : nullptr, nullptr);", "a run converts with the records it read first"),
    ("M24", "HostApp/lib/core/include/hostlib/SettingsSidecar.h",
     "return state == other.state && bytes == other.bytes;", "return state == other.state;",
     "a record changed during the run is named"),
    ("M25", "HostApp/importhost/CommandLine.cpp", "std::stoi(text.substr(first)) > 65535)",
     "std::stoi(text.substr(first)) > 65536)", "port 65536 refused"),
    ("M26", "HostApp/lib/writers/src/ImageWriter.cpp", "quality <= kMostDwaQuality)", "quality < kMostDwaQuality)",
     "DWA quality up to the largest taken"),
    ("M27", "HostApp/lib/writers/src/PngWriter.cpp", "if (size != 0) crc = libdeflate_crc32(crc, data, size);",
     "crc = libdeflate_crc32(crc, data, size);", "PNG: an empty chunk's CRC"),
    ("M28", "Src/logconv/TransferTables.cpp", "return std::max<int64_t>(scaled, 1);", "return scaled;",
     "a non-zero rolloff keeps at least one code"),
    ("M29", "Src/formats/PixelForms.h", "{101, SampleKind::CbYACrYA, 6, 2, true, true,",
     "{101, SampleKind::CbYACrYA, 6, 2, false, true,", "descriptor 101 carries alpha"),
    ("M30", "Src/formats/PixelForms.h", "{102, SampleKind::CbYCr, 3, 1, false, true,",
     "{102, SampleKind::CbYCr, 3, 1, false, false,", "descriptor 102 is YCbCr"),
    ("M31", "Src/formats/PixelForms.h", "{52, SampleKind::ABGR, 4, 1,", "{52, SampleKind::ABGR, 3, 1,",
     "ABGR has four samples a pixel"),
    ("M32", "Src/formats/ElementFormat.cpp", "? (w * 30 + 7) / 8", "? w * 30 / 8",
     "packed 10-bit kernel rows round up to a byte"),
    ("M33", "Src/formats/ClipFormat.h", "return pictureDecodes && picture.IsFloat() ? 16 : picture.bits;",
     "return picture.IsFloat() ? 16 : picture.bits;", "a refused float picture keeps its own depth"),
    ("M34", "Src/formats/ClipFormat.h", "(picture.bits == 10 || (pictureDecodes && picture.bits == 12));",
     "(picture.bits == 10 || picture.bits == 12);", "a refused 12-bit clip is not called packed"),
    ("M35", "Src/formats/ClipFormat.h", "{ return picture.bits == 10 && picture.packing == SamplePacking::FilledB; }",
     "{ return picture.packing == SamplePacking::FilledB; }", "method B is for 10-bit words alone"),
    ("M36", "Src/dialog/ImporterDPXPrefsDialogImpl.cpp", "{\"enInputBlackPoint\", \"enInputWhitePoint\"});",
     "{\"enInputBlackPoint\"});", "crossed input points name both fields"),
    ("M37", "HostApp/lib/web/src/WebDialogSupplier.cpp",
     "if (!named.empty() || run.lastChanged.empty()) return named;", "if (run.lastChanged.empty()) return named;",
     "a refusal names the controls the dialog gave"),
    ("M38", "HostApp/lib/writers/src/FileSink.h", "bytes_.append(static_cast<const char*>(data), size);",
     "bytes_.assign(static_cast<const char*>(data), size);", "the memory sink keeps every write"),
    ("M39", "HostApp/lib/core/src/Subprocess.cpp", "const std::string said = OneLine(err.empty() ? out : err);",
     "const std::string said = OneLine(out.empty() ? err : out);", "a failed command's reason is its error output"),
    ("M40", "HostApp/lib/core/src/Subprocess.cpp", "r.exitStatus = WEXITSTATUS(status);", "r.exitStatus = status != 0;",
     "a command's exit status as it gave it"),
    ("M41", "Src/host/CvImportDispatch.h", "{SEL_INSTANCE_CHECK_P2_58, CheckInP2},",
     "{SEL_INSTANCE_CHECK_P2_58, CheckInP1},", "selector 58 finds its instance in p2"),
    ("M42", "Src/host/CvImportDispatch.h", "return r == RES_UNSUPPORTED ? RES_OTHER_ERROR : r;", "return r;",
     "the pixel-format choice never answers unsupported"),
    ("M43", "Src/host/CvImportDispatch.h", "{SEL_FIXED_28, Fixed<RES_SEL28_ANSWER>},", "{SEL_FIXED_28, Fixed<RES_OK>},",
     "selector 28's fixed answer"),
]


def run(cmd, cwd, log):
    with open(log, "a") as out:
        out.write(f"\n$ {' '.join(cmd)}\n")
        out.flush()
        return subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode


def failed_names(log):
    """The failing cases the suite's runners name: gtest, unittest, pytest."""
    names = []
    pats = [r"^\[  FAILED  \] (\S+)(?: \(| *$)", r"^(?:FAIL|ERROR): (\S+ \([^)]*\))", r"^FAILED (\S+::\S+)"]
    with open(log, errors="replace") as f:
        for line in f:
            for p in pats:
                m = re.match(p, line.strip())
                if m and m.group(1) not in names and not m.group(1)[0].isdigit():
                    names.append(m.group(1))
    return names


def apply(tree, fid, path, old, new):
    full = os.path.join(tree, path)
    if not os.path.exists(full):
        return None, f"{path} is gone"
    with open(full) as f:
        text = f.read()
    hits = [i for i, line in enumerate(text.split("\n")) if old in line]
    if len(hits) != 1:
        return None, f"'{old}' is on {len(hits)} lines of {path}"
    lines = text.split("\n")
    lines[hits[0]] = lines[hits[0]].replace(old, new, 1)
    with open(full, "w") as f:
        f.write("\n".join(lines))
    return text, f"{path}:{hits[0] + 1}"


def one(tree, fault, logdir):
    fid, path, old, new, rule = fault
    log = os.path.join(logdir, f"{fid}.log")
    open(log, "w").close()
    original, where = apply(tree, fid, path, old, new)
    if original is None:
        return fid, rule, where, "not applied", []
    try:
        if run(["cmake", "--build", "--preset", "default", "-j", "3"], tree, log) != 0:
            return fid, rule, where, "does not build", []
        rc = run(["ctest", "--preset", "default", "-j", "3", "--output-on-failure", "--stop-on-failure"], tree, log)
        return fid, rule, where, "caught" if rc else "SURVIVED", failed_names(log)
    finally:
        with open(os.path.join(tree, path), "w") as f:
            f.write(original)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tree", help="scratch copy of the source tree (not a git checkout)")
    ap.add_argument("--only", help="comma-separated fault ids")
    ap.add_argument("--list", action="store_true", help="print the faults and stop")
    a = ap.parse_args()
    only = a.only.split(",") if a.only else [f[0] for f in FAULTS]
    faults = [f for i in only for f in FAULTS if f[0] == i]
    if a.list:
        for fid, path, old, new, rule in faults:
            print(f"{fid}  {path}: {rule}\n      {old!r} -> {new!r}")
        return 0
    if not a.tree:
        ap.error("--tree is needed")
    tree = os.path.abspath(a.tree)
    if os.path.exists(os.path.join(tree, ".git")):
        ap.error(f"{tree} is a checkout; the faults go into a scratch copy only")
    logdir = os.path.join(tree, "mutation-logs")
    os.makedirs(logdir, exist_ok=True)
    # A fresh copy is configured and built unchanged first, so a fault that
    # "does not build" is the fault's doing.
    base = os.path.join(logdir, "unchanged.log")
    if (not os.path.isdir(os.path.join(tree, "build", "default")) and
            run(["cmake", "--preset", "default"], tree, base) != 0) or \
            run(["cmake", "--build", "--preset", "default", "-j", "3"], tree, base) != 0:
        print(f"the unchanged copy does not build: {base}", file=sys.stderr)
        return 2
    survived = 0
    for fault in faults:
        start = time.monotonic()
        fid, rule, where, verdict, names = one(tree, fault, logdir)
        survived += verdict != "caught"
        shown = ", ".join(names[:4]) + (f" (+{len(names) - 4})" if len(names) > 4 else "")
        print(f"{fid} | {where} | {rule} | {verdict} | {shown} | {time.monotonic() - start:.0f} s", flush=True)
    # Put the tree's build back to the unchanged sources.
    run(["cmake", "--build", "--preset", "default", "-j", "3"], tree, os.path.join(logdir, "restore.log"))
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
