#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""libkorvel as programs use it, beside the same work done without it, in
one run: whole processes, ours and the reference alternately, the median of
the per-pair ratios, and the first pair (a cold start) on its own line.

  bench/library_bench.py BUILD_DIR WEB_DIR            the full benchmark
  bench/library_bench.py BUILD_DIR WEB_DIR --smoke    small inputs, one pair

Cases (each result is compared with the reference's before it is timed):
  python decode   korvel.decode over a million thunder links of real-looking
                  addresses, in a Python loop, beside the same loop with base64
                  and the gbk codec (bench/python_reference.py's reading)
  python scan     korvel.scan of a 100 MB page dense with links, read from its
                  file, beside korvel-cli --scan --json on the same file
  node decode     k.decode over the same links in Node.js, one call a link,
                  and k.decodeAll over all of them, each beside atob and
                  TextDecoder('gbk')
  node scan       k.scan of the same page in Node.js: MB/s, beside korvel-cli
  memory          one 64 MiB thunder link through korvel.decode and
                  korvel.convert: the peak beside korvel-cli's bound (twice the
                  line, plus the output, plus 16 MiB), measured above a
                  process that has only read the link
"""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

here = pathlib.Path(__file__).resolve().parent
MIB = 1 << 20

PYTHON_OURS = """
import sys, korvel
decode = korvel.decode
links = open(sys.argv[1], encoding="ascii").read().split("\\n")
with open(sys.argv[2], "w", encoding="utf-8", errors="surrogateescape") as out:
    out.write("\\n".join([decode(link) for link in links if link]))
"""
PYTHON_REFERENCE = """
import sys
sys.path.insert(0, sys.argv[3])
from python_reference import plain_address, reads_as_gbk
def decode(link):
    address = plain_address(link.encode("ascii"))
    return address.decode("gbk") if reads_as_gbk(address) else address.decode("utf-8")
links = open(sys.argv[1], encoding="ascii").read().split("\\n")
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("\\n".join([decode(link) for link in links if link]))
"""
PYTHON_SCAN = """
import sys, korvel
with open(sys.argv[1], "rb") as page, open(sys.argv[2], "w", encoding="utf-8", errors="surrogateescape") as out:
    for link in korvel.scan(page):
        out.write(f"{link.offset} {link.link} {link.address} {','.join(link.repairs)}\\n")
"""
NODE_OURS = """
import { readFileSync, writeFileSync } from 'node:fs';
const { load } = await import(process.argv[4]);
const k = await load();
const links = readFileSync(process.argv[2], 'ascii').split('\\n').filter((link) => link !== '');
writeFileSync(process.argv[3], links.map((link) => k.decode(link)).join('\\n'));
"""
NODE_ALL = """
import { readFileSync, writeFileSync } from 'node:fs';
const { load } = await import(process.argv[4]);
const k = await load();
const links = readFileSync(process.argv[2], 'ascii').split('\\n').filter((link) => link !== '');
writeFileSync(process.argv[3], k.decodeAll(links).join('\\n'));
"""
NODE_REFERENCE = """
import { readFileSync, writeFileSync } from 'node:fs';
const gbk = new TextDecoder('gbk');
// Thunder links of GBK addresses: the Base64 after the scheme, less the markers.
function decode(link) {
  const binary = atob(link.slice('thunder://'.length));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return gbk.decode(bytes.subarray(2, bytes.length - 2));
}
const links = readFileSync(process.argv[2], 'ascii').split('\\n').filter((link) => link !== '');
writeFileSync(process.argv[3], links.map(decode).join('\\n'));
"""
NODE_SCAN = """
import { readFileSync, writeFileSync } from 'node:fs';
const { load } = await import(process.argv[4]);
const k = await load();
const page = readFileSync(process.argv[2]);
const scanner = k.scanner();
const lines = [];
const keep = (found) => { for (const link of found.links) lines.push(`${link.offset} ${link.link} ${link.address}`); };
for (let at = 0; at < page.length; at += 1 << 20) keep(scanner.push(page.subarray(at, at + (1 << 20))));
keep(scanner.end());
scanner.free();
writeFileSync(process.argv[3], lines.join('\\n'));
"""
MEMORY = """
import sys, korvel
link = open(sys.argv[1], encoding="ascii").read().strip()
if sys.argv[2] == "decode":
    result = korvel.decode(link, charset="utf-8")
elif sys.argv[2] == "convert":
    result = korvel.convert(link, charset="utf-8")
"""


def timed(command, env=None):
    """Runs `command`; its wall time in seconds and peak memory in KiB."""
    with tempfile.NamedTemporaryFile() as peak:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name, *command], check=True, env=env,
                       stdout=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        return seconds, int(pathlib.Path(peak.name).read_text().split()[-1])


def pairs(name, ours, reference, count, goal, env=None, speed_of=None):
    """Alternating runs; prints the first pair and the median ratio (the
    reference's time over ours) beside the goal."""
    ratios, ours_times, reference_times = [], [], []
    for _ in range(count):
        ours_seconds, _ = timed(ours, env)
        reference_seconds, _ = timed(reference, env)
        ratios.append(reference_seconds / ours_seconds)
        ours_times.append(ours_seconds)
        reference_times.append(reference_seconds)
    median = statistics.median(ratios)
    extra = f"; {speed_of(statistics.median(ours_times))}" if speed_of else ""
    print(f"{name:14} {median:5.2f}x the reference (median of {count} pairs; first pair {ratios[0]:.2f}x; "
          f"ours {statistics.median(ours_times):.3f} s, reference {statistics.median(reference_times):.3f} s{extra})"
          f"   goal >= {goal}x  {'met' if median >= goal else 'MISSED'}")


def same_output(name, first, second):
    if pathlib.Path(first).read_bytes() != pathlib.Path(second).read_bytes():
        sys.exit(f"{name}: ours and the reference wrote different results")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, web = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    smoke = "--smoke" in sys.argv
    lines, page_mb, page_links, huge_mib = (5000, 1, 2000, 1) if smoke else (1_000_000, 100, 200_000, 64)
    count = 1 if smoke else int(os.environ.get("KORVEL_BENCH_PAIRS", 9))
    cli = str(build / "cli" / "korvel-cli")
    env = {**os.environ, "PYTHONPATH": str(build / "python")}
    module = (web / "package" / "korvel.js").as_uri()
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        subprocess.run([sys.executable, here / "make_bench_data.py", work, str(lines), str(huge_mib), "1"], check=True)
        page = work / "page.html"
        subprocess.run([sys.executable, here / "make_scan_page.py", page, str(page_mb), str(page_links)], check=True)
        scripts = {}
        for name, text in (("ours.py", PYTHON_OURS), ("reference.py", PYTHON_REFERENCE), ("scan.py", PYTHON_SCAN),
                           ("ours.mjs", NODE_OURS), ("all.mjs", NODE_ALL), ("reference.mjs", NODE_REFERENCE),
                           ("scan.mjs", NODE_SCAN),
                           ("memory.py", MEMORY)):
            scripts[name] = work / name
            scripts[name].write_text(text, encoding="utf-8")
        links, ours_out, reference_out = work / "thunder", work / "ours.out", work / "reference.out"
        python = "/usr/bin/python3"

        print(f"libkorvel beside the same work without it; {lines:,} thunder links, a {page_mb} MB page of "
              f"{page_links:,} links")
        ours = [python, scripts["ours.py"], links, ours_out]
        reference = [python, scripts["reference.py"], links, reference_out, here]
        subprocess.run(ours, check=True, env=env)
        subprocess.run(reference, check=True, env=env)
        same_output("python decode", ours_out, reference_out)
        pairs("python decode", ours, reference, count, 3, env)

        scan_ours = [python, scripts["scan.py"], page, ours_out]
        scan_cli = ["sh", "-c", f'"{cli}" --scan --json "{page}" > /dev/null']
        pairs("python scan", scan_ours, scan_cli, count, 0.8, env,
              speed_of=lambda seconds: f"{page_mb / seconds:.0f} MB/s")

        node_ours = ["node", scripts["ours.mjs"], links, ours_out, module]
        node_reference = ["node", scripts["reference.mjs"], links, reference_out]
        subprocess.run(node_ours, check=True)
        subprocess.run(node_reference, check=True)
        same_output("node decode", ours_out, reference_out)
        pairs("node decode", node_ours, node_reference, count, 2)
        node_all = ["node", scripts["all.mjs"], links, ours_out, module]
        subprocess.run(node_all, check=True)
        same_output("node decodeAll", ours_out, reference_out)
        pairs("node decodeAll", node_all, node_reference, count, 2)

        node_scan = ["node", scripts["scan.mjs"], page, ours_out, module]
        times = []
        for _ in range(count):
            times.append(timed(node_scan)[0])
        median = statistics.median(times)
        print(f"{'node scan':14} {page_mb / median:5.0f} MB/s (median of {count}; first run {page_mb / times[0]:.0f} "
              f"MB/s)   goal >= 150 MB/s  {'met' if page_mb / median >= 150 else 'MISSED'}")

        huge = work / "huge.thunder"
        line_kib = huge.stat().st_size // 1024
        idle = timed([python, scripts["memory.py"], huge, "none"], env)[1]
        for call, output_kib in (("decode", line_kib * 3 // 4), ("convert", line_kib * 3 + 2 * (line_kib * 3 // 4))):
            peak = timed([python, scripts["memory.py"], huge, call], env)[1] - idle
            # The process that only loads the link holds one line already.
            bound = line_kib + output_kib + 16 * 1024
            print(f"{'memory ' + call:14} {peak // 1024} MiB above the loaded link, bound {bound // 1024} MiB "
                  f"(2 x {line_kib // 1024} MiB line + output + 16 MiB, less the line loaded)  "
                  f"{'met' if peak <= bound else 'MISSED'}")


main()
