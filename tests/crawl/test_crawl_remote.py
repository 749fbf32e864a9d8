# SPDX-License-Identifier: MIT
"""korvel-crawl where crawls are kept: files over HTTP from nginx on
127.0.0.1 (listed in a gzip-compressed paths file, with --prefix), the
network's faults from a server that makes them, records selected in a
CDXJ index and fetched by byte range, and workers that share no disk with
the client, two runs on their one scheduler."""
import gzip
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import zlib

import pytest
from conftest import scan
from test_crawl import CRAWL, parts, stop, wait_for

FILES = ["crawl.warc.gz", "crawl-plain.warc", "crawl.warc.zst"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_crawl(out, *arguments, cwd, wait=True):
    process = subprocess.Popen([*CRAWL, "-o", str(out), *arguments], cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
    if not wait:
        return process
    try:
        _, stderr = process.communicate(timeout=600)
    finally:
        stop(process)
    return process.returncode, stderr.decode()


def named(lines, name):
    """korvel-cli's JSON lines with "file" made `name`, as korvel-crawl names a URL."""
    return [{**json.loads(line), "file": name} for line in lines.splitlines()]


@pytest.fixture(scope="module")
def nginx(warcs, tmp_path_factory):
    """nginx serving the archives on 127.0.0.1: its base URL."""
    if not shutil.which("nginx") and not os.path.exists("/usr/sbin/nginx"):
        pytest.skip("nginx is missing")
    folder, _ = warcs
    prefix = tmp_path_factory.mktemp("nginx")
    port = free_port()
    user = "user root root;" if os.geteuid() == 0 else ""
    (prefix / "nginx.conf").write_text(f"""
{user}
worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
events {{}}
http {{
  access_log {prefix}/access.log;
  client_body_temp_path {prefix};
  proxy_temp_path {prefix};
  fastcgi_temp_path {prefix};
  uwsgi_temp_path {prefix};
  scgi_temp_path {prefix};
  server {{
    listen 127.0.0.1:{port};
    root {folder};
  }}
}}
""")
    server = subprocess.Popen(["/usr/sbin/nginx", "-p", str(prefix), "-c", str(prefix / "nginx.conf"), "-g",
                               "daemon off;"], stderr=subprocess.PIPE)
    url = f"http://127.0.0.1:{port}/"

    def answers():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            assert server.poll() is None, server.stderr.read().decode()
            return False

    wait_for(answers, 60)
    yield url
    server.terminate()
    server.wait()


class Faults(http.server.ThreadingHTTPServer):
    """Serves the archives with the network's faults, by the path's first part:
    /cut/F      the first answer is cut half way; Range is honoured after
    /cut-200/F  the first answer is cut half way; Range is ignored after (200, the whole file)
    /busy/F     503 twice, then the file
    /slow/F     the first answer sends its headers, then nothing
    /down/F     503 always
    /gone/F     404;  /private/F  403
    /hold/F     answers once `release` is set"""
    daemon_threads = True

    def __init__(self, folder):
        super().__init__(("127.0.0.1", 0), FaultHandler)
        self.folder = folder
        self.requests = {}  # path: the Range header of each request
        self.release = threading.Event()
        self.lock = threading.Lock()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}/"


class FaultHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *_):
        pass

    def do_GET(self):  # noqa: N802  (the name http.server calls)
        server = self.server
        fault, _, name = self.path.lstrip("/").partition("/")
        with server.lock:
            seen = server.requests.setdefault(self.path, [])
            seen.append(self.headers.get("Range"))
            count = len(seen)
        data = (server.folder / name).read_bytes()
        if fault == "gone":
            return self.send_error(404)
        if fault == "private":
            return self.send_error(403)
        if fault == "down" or (fault == "busy" and count <= 2):
            return self.send_error(503)
        if fault == "hold":
            server.release.wait(300)
        ranged = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range") or "")
        if ranged and fault not in ("cut-200",):
            start = int(ranged.group(1))
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{len(data) - 1}/{len(data)}")
            body = data[start:]
        else:
            self.send_response(200)
            body = data
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if fault in ("cut", "cut-200") and count == 1:
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if fault == "slow" and count == 1:
            server.release.wait(30)  # longer than the run's --timeout
            return
        self.wfile.write(body)


@pytest.fixture()
def faults(warcs):
    folder, _ = warcs
    server = Faults(folder)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server
    server.release.set()
    server.shutdown()


def test_urls_in_a_gzip_compressed_list_with_a_prefix_scan_as_local_files(cli, warcs, nginx, tmp_path):
    folder, _ = warcs
    (tmp_path / "warc.paths.gz").write_bytes(gzip.compress("".join(f"{name}\n" for name in FILES).encode()))
    status, stderr = run_crawl(tmp_path / "out", "-w", "2", "-l", "warc.paths.gz", "--prefix", nginx, cwd=tmp_path)
    assert status == 0, stderr
    summary, found = parts(tmp_path / "out")
    assert sorted(found) == sorted(nginx + name for name in FILES)
    for name in FILES:
        assert named(found[nginx + name], nginx + name) == named(scan(cli, "--json", name, cwd=folder)[1],
                                                                  nginx + name), name
    assert summary["failures"] == []


@pytest.mark.parametrize("fault, ranges", [
    ("cut", [None, "bytes={half}-"]),        # resumed from the byte reached
    ("cut-200", [None, "bytes={half}-"]),    # answered whole: the bytes scanned are skipped
    ("busy", [None, None, None]),             # tried again after each 503
    ("slow", [None, None]),                   # tried again after the time-out
])
def test_network_faults_are_read_through_with_no_link_lost_or_twice(cli, warcs, faults, tmp_path, fault, ranges):
    folder, _ = warcs
    name = "crawl.warc.gz"
    url = f"{faults.url}{fault}/{name}"
    status, stderr = run_crawl(tmp_path / "out", "-w", "1", "--timeout", "2", url, cwd=tmp_path)
    assert status == 0, stderr
    _, found = parts(tmp_path / "out")
    assert named(found[url], url) == named(scan(cli, "--json", name, cwd=folder)[1], url)
    half = str(((folder / name).stat().st_size) // 2)
    assert faults.requests[f"/{fault}/{name}"] == [r and r.format(half=half) for r in ranges]


def test_a_refused_file_is_a_failure_with_its_status_and_the_others_finish(cli, warcs, faults, tmp_path):
    folder, _ = warcs
    good = f"{faults.url}ok/crawl-plain.warc"
    inputs = [f"{faults.url}gone/crawl.warc.gz", f"{faults.url}private/crawl.warc.gz", f"{faults.url}down/crawl.warc.gz",
              good]
    status, stderr = run_crawl(tmp_path / "out", "-w", "2", "--retries", "2", *inputs, cwd=tmp_path)
    assert status == 1, stderr
    summary, found = parts(tmp_path / "out")
    assert named(found[good], good) == named(scan(cli, "--json", "crawl-plain.warc", cwd=folder)[1], good)
    failures = {failure["file"]: failure for failure in summary["failures"]}
    assert sorted(failures) == sorted(inputs[:3])
    assert [failures[url].get("status") for url in inputs[:3]] == [404, 403, 503]
    assert "tried 3 times" in failures[inputs[2]]["messages"][0]
    assert faults.requests["/down/crawl.warc.gz"] == [None] * 3


def members(data):
    """The offset and length of each gzip member (each a record, as wget writes them)."""
    found, at = [], 0
    while at < len(data):
        inflater = zlib.decompressobj(31)
        inflater.decompress(data[at:])
        size = len(data) - at - len(inflater.unused_data)
        found.append((at, size))
        at += size
    return found


def cdxj(data, filename):
    """A CDXJ index of a web archive: its response records, their languages in turn zho, eng, zho,eng."""
    lines, languages = [], ["zho", "eng", "zho,eng"]
    for offset, length in members(data):
        record = gzip.decompress(data[offset:offset + length])
        if b"WARC-Type: response" not in record[:600]:
            continue
        url = re.search(rb"WARC-Target-URI: <?([^>\r\n]*)", record).group(1).decode()
        status = int(record.split(b"\r\n\r\n", 1)[1].split(b" ", 2)[1])
        fields = {"url": url, "mime": "text/html", "status": str(status), "filename": filename, "offset": str(offset),
                  "length": str(length), "languages": languages[len(lines) % 3]}
        lines.append(f"com,example)/{len(lines)} 20261214000000 {json.dumps(fields)}\n")
    return "".join(lines)


def test_records_that_the_index_selects_are_fetched_by_range_and_scanned(cli, warcs, nginx, tmp_path):
    folder, _ = warcs
    index = cdxj((folder / "crawl.warc.gz").read_bytes(), "crawl.warc.gz")
    (tmp_path / "index.cdxj.gz").write_bytes(gzip.compress(index.encode()))
    status, stderr = run_crawl(tmp_path / "out", "-w", "2", "--index", "index.cdxj.gz", "--prefix", nginx,
                               "--filter", "languages=zho", "--filter", "status=200", cwd=tmp_path)
    assert status == 0, stderr
    wanted = {json.loads(line.split(" ", 2)[2])["url"] for line in index.splitlines()
              if "zho" in line.split(" ", 2)[2] and '"status": "200"' in line}
    assert wanted
    url = nginx + "crawl.warc.gz"
    expected = [line for line in named(scan(cli, "--json", "crawl.warc.gz", cwd=folder)[1], url)
                if line["page"] in wanted]
    summary, _ = parts(tmp_path / "out")
    got = [json.loads(line) for entry in summary["parts"]
           for line in (tmp_path / "out" / "parts" / entry["part"]).read_bytes().splitlines()]
    assert got == expected
    assert summary["links"] == len(expected) and summary["records"] == len(wanted)


def test_a_list_line_that_is_no_utf8_and_an_output_folder_that_cannot_be_made(tmp_path):
    (tmp_path / "list").write_bytes(b"caf\xe9.warc\n")
    status, stderr = run_crawl(tmp_path / "out", "-w", "1", "-l", "list", cwd=tmp_path)
    assert status == 1, stderr
    assert "Traceback" not in stderr and "caf\ufffd.warc: cannot read it" in stderr, stderr
    (tmp_path / "file").write_text("")
    status, stderr = run_crawl(tmp_path / "file" / "out", "-w", "1", "x", cwd=tmp_path)
    assert status == 2 and "Traceback" not in stderr, stderr
    assert "cannot make the output folder" in stderr


def test_an_output_folder_that_fills_stops_the_run_as_an_output_error(warcs, tmp_path):
    if subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "true"], capture_output=True).returncode:
        pytest.skip("no mount namespace here")
    folder, _ = warcs
    out = tmp_path / "out"
    out.mkdir()
    # OUT a tmpfs of one page, in a mount namespace of korvel-crawl's own.
    script = f"mount -t tmpfs -o size=4k none '{out}' && exec \"$@\""
    result = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh", *CRAWL,
                             "-w", "1", "-o", str(out), *FILES], cwd=folder, capture_output=True, timeout=600)
    stderr = result.stderr.decode()
    assert result.returncode == 2, stderr
    assert "No space left on device; the run stops" in stderr and "cannot read it" not in stderr, stderr
    assert "Traceback" not in stderr


def in_own_namespace(command, hidden):
    """`command` in a mount namespace of its own where the folder `hidden` is an empty tmpfs."""
    script = f"mount -t tmpfs none '{hidden}' && exec \"$@\""
    return ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh", *command]


def test_workers_that_share_no_disk_and_two_runs_on_one_scheduler(cli, warcs, faults, tmp_path):
    if subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "true"], capture_output=True).returncode:
        pytest.skip("no mount namespace here")
    folder, _ = warcs
    port = free_port()
    # The workers import korvel from where korvel-crawl is, as its own processes do.
    python_path = os.pathsep.join(filter(None, [os.path.dirname(os.environ["KORVEL_CRAWL"]),
                                                os.environ.get("PYTHONPATH")]))
    environment = {**os.environ, "DASK_LOGGING__DISTRIBUTED": "warning", "PYTHONPATH": python_path}
    cluster = [subprocess.Popen(["dask", "scheduler", "--host", "127.0.0.1", "--port", str(port), "--dashboard-address",
                                 ":0", "--scheduler-file", str(tmp_path / "scheduler.json")], env=environment,
                                stderr=subprocess.DEVNULL, start_new_session=True)]
    try:
        wait_for(lambda: (tmp_path / "scheduler.json").exists())
        for _ in range(2):
            worker = ["dask", "worker", f"tcp://127.0.0.1:{port}", "--nthreads", "1", "--no-dashboard",
                      "--local-directory", "/tmp"]
            cluster.append(subprocess.Popen(in_own_namespace(worker, tmp_path), env=environment,
                                            stderr=subprocess.DEVNULL, start_new_session=True))
        held = f"{faults.url}hold/crawl.warc.zst"
        urls = [f"{faults.url}ok/{name}" for name in ("crawl.warc.gz", "crawl-plain.warc")]
        first = run_crawl(tmp_path / "first", "--scheduler-file", str(tmp_path / "scheduler.json"), held, *urls,
                          cwd=tmp_path, wait=False)
        try:
            wait_for(lambda: len(list((tmp_path / "first" / "parts").glob("*.jsonl"))) == 2)
            # A second run of the same files while the first still holds its tasks.
            status, stderr = run_crawl(tmp_path / "second", "--scheduler-file", str(tmp_path / "scheduler.json"),
                                       *urls, cwd=tmp_path)
            assert status == 0, stderr
            faults.release.set()
            _, stderr = first.communicate(timeout=600)
            assert first.returncode == 0, stderr.decode()
        finally:
            stop(first)
        for out, inputs in (("first", [held, *urls]), ("second", urls)):
            _, found = parts(tmp_path / out)
            assert sorted(found) == sorted(inputs)
            for url in inputs:
                name = url.rsplit("/", 1)[1]
                assert named(found[url], url) == named(scan(cli, "--json", name, cwd=folder)[1], url), (out, url)
    finally:
        for process in cluster:
            stop(process)


if __name__ == "__main__":
    sys.exit(pytest.main([__file__]))
