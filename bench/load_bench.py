#!/usr/bin/env python3
"""Load and fault figures of the headless service on the benchmark-size company.

    bench/load_bench.py [build-folder] [--soak SECONDS] [--only NAME ...]

Writes the company with qzdemo --scale bench into a temporary folder, starts qzwebserver
--headless there on a free port and prints, scenario by scenario, each figure with its target:

  mixed      64 clients x 50 requests of every kind (listings, sums, errors, refusals, wrong
             bodies): replies other than expected, p50/p99
  idle       1,000 connections that send nothing: descriptors, threads and memory they cost, and
             the time of a normal request beside them
  trickle    100 clients sending one byte per 100 ms beside normal traffic
  unread     10 clients asking for the largest listing and reading nothing: peak memory, and the
             time until it is released
  garbage    30 s of garbage, endless folded headers and overlong lines: the process alive and a
             normal request served after
  soak       resident memory over a 5-minute soak of mixed traffic

Every scenario ends by checking that the process is still alive. The machine's load (uptime) is
printed first: other programs on it move every figure.
"""

import argparse
import asyncio
import os
import random
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1024 * 1024


# --- The service ---------------------------------------------------------------------------------

class Service:
    def __init__(self, build, folder):
        self.folder = folder
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        with open(os.path.join(folder, "Velkor.INI"), "wb") as f:
            f.write(("[MSSQL]\r\nSunucu=sqlite:%s\r\nFirma=BENCH\r\n[WebServis]\r\nPort=%d\r\n"
                     % (folder, self.port)).encode())
        self.log = open(os.path.join(folder, "service.log"), "wb")
        self.process = subprocess.Popen(
            [os.path.join(build, "bin", "qzwebserver"), "--headless", "--no-lookup"],
            cwd=folder, stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(200):
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("the service did not start; see " + self.log.name)

    def status(self, field):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def rss(self):
        return self.status("VmRSS") * 1024

    def threads(self):
        return self.status("Threads")

    def descriptors(self):
        return len(os.listdir("/proc/%d/fd" % self.process.pid))

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()


# --- Clients -------------------------------------------------------------------------------------

def get(target):
    return ("GET %s HTTP/1.1\r\nHost: bench\r\n\r\n" % target).encode()


async def exchange(port, request, half_close=False, timeout=120):
    """Sends the bytes, reads until the server closes; (status or None, body bytes, seconds)."""
    start = time.monotonic()
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    try:
        writer.write(request)
        await writer.drain()
        if half_close:
            writer.write_eof()
        data = await asyncio.wait_for(reader.read(), timeout)
    except (ConnectionError, asyncio.TimeoutError):
        data = b""
    finally:
        writer.close()
    elapsed = time.monotonic() - start
    if not data.startswith(b"HTTP/1.1 "):
        return None, b"", elapsed
    head, _, body = data.partition(b"\r\n\r\n")
    return int(head[9:12]), body, elapsed


# Every kind of request, with what the server must answer (None: closed without a reply).
MIXED = [
    (get("/stok?ara=G%C3%BCbre"), 200, False),
    (get("/cari?ara=Kuruyemi%C5%9F%20ve"), 200, False),
    (get("/user?ara=P01"), 200, False),
    (get("/topla?a=1&b=2"), 200, False),
    (get("/"), 200, False),
    (get("/abc/def"), 200, False),
    (get("/stok"), 200, False),
    (get("/topla?a=x&b=1"), 500, False),
    (get("/stok?ara=%zz"), 500, False),
    (get("/cari?ara=%E7"), 500, False),
    (b"GET /stok?ara=x HTTP/1.1\r\n\r\n", 400, False),
    (b"POST / HTTP/1.1\r\nHost: b\r\n\r\nara=1", 411, True),
    (b"GET / HTTP/1.1\r\nHost: b\r\nExpect: nonsense\r\n\r\n", 417, False),
    (b"POST / HTTP/1.1\r\nHost: b\r\nTransfer-Encoding: gzip\r\n\r\nxx", 400, False),
    (b"POST /cari?ara=Ltd HTTP/1.1\r\nHost: b\r\nContent-Length: 3\r\n\r\nabc", 200, False),
    # Wrong bodies: shorter than announced, chunks that are none.
    (b"POST /cari?ara=Ltd HTTP/1.1\r\nHost: b\r\nContent-Length: 10\r\n\r\nabc", None, True),
    (b"POST /user HTTP/1.1\r\nHost: b\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", None, True),
    (b"GET\r\nHost: b\r\n\r\n", None, True),
]


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def alive_line(service):
    return "process alive" if service.alive() else "PROCESS ENDED (exit %s)" % service.process.poll()


POOL_LIMIT = b"Maximum number of concurrent connections exceeded.  Please try again later"


async def scenario_mixed(service):
    unexpected = 0
    pool_limited = 0
    times = []

    async def client(c):
        nonlocal unexpected, pool_limited
        for i in range(50):
            request, status, half = MIXED[(c * 7 + i) % len(MIXED)]
            got, body, elapsed = await exchange(service.port, request, half)
            times.append(elapsed)
            if got == 500 and body == POOL_LIMIT:
                pool_limited += 1  # more than 32 requests in their handlers at once
            elif got != status:
                unexpected += 1

    start = time.monotonic()
    await asyncio.gather(*(client(c) for c in range(64)))
    wall = time.monotonic() - start
    print("mixed:   64 clients x 50 requests: %d replies, %d other than expected (target 0), "
          "%d pool-limit replies (more than 32 handlers at once); p50 %s, p99 %s; %.0f requests/s; "
          "%s"
          % (len(times), unexpected, pool_limited, ms(percentile(times, 50)),
             ms(percentile(times, 99)), len(times) / wall, alive_line(service)))


async def normal_times(service, count):
    times = []
    for _ in range(count):
        status, _, elapsed = await exchange(service.port, get("/"))
        if status == 200:
            times.append(elapsed)
    return times


async def scenario_idle(service):
    await asyncio.sleep(1)
    fds, threads, rss = service.descriptors(), service.threads(), service.rss()
    alone = await normal_times(service, 20)
    held = []
    for _ in range(1000):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", service.port))
        except BlockingIOError:
            pass
        held.append(s)
    for _ in range(200):
        if service.descriptors() >= fds + 1000:
            break
        await asyncio.sleep(0.05)
    await asyncio.sleep(1)
    fds2, threads2, rss2 = service.descriptors(), service.threads(), service.rss()
    beside = await normal_times(service, 20)
    for s in held:
        s.close()
    print("idle:    1,000 idle connections: +%d descriptors (target at most +1,000), +%d threads, "
          "+%.1f MiB (target at most 64 MiB); a normal request %s alone, %s beside them; %s"
          % (fds2 - fds, threads2 - threads, (rss2 - rss) / MIB,
             ms(statistics.median(alone)), ms(statistics.median(beside)), alive_line(service)))


async def scenario_trickle(service):
    request = (b"GET /?slow HTTP/1.1\r\nHost: bench\r\nX-Padding: " + b"p" * 60 + b"\r\n\r\n")
    answered = 0

    async def slow():
        nonlocal answered
        reader, writer = await asyncio.open_connection("127.0.0.1", service.port)
        for i in range(len(request)):
            writer.write(request[i:i + 1])
            await writer.drain()
            await asyncio.sleep(0.1)
        data = await reader.read()
        writer.close()
        answered += data.startswith(b"HTTP/1.1 200")

    times = []
    done = False

    async def normal():
        while not done:
            status, _, elapsed = await exchange(service.port, get("/topla?a=1&b=2"))
            if status == 200:
                times.append(elapsed)

    slow_clients = [asyncio.ensure_future(slow()) for _ in range(100)]
    normal_clients = [asyncio.ensure_future(normal()) for _ in range(8)]
    await asyncio.gather(*slow_clients)
    done = True
    await asyncio.gather(*normal_clients)
    print("trickle: 100 clients at one byte per 100 ms (%.1f s each), all answered: %d of 100; "
          "beside them %d normal requests, p50 %s, p99 %s; %s"
          % (len(request) * 0.1, answered, len(times), ms(percentile(times, 50)),
             ms(percentile(times, 99)), alive_line(service)))


async def scenario_unread(service):
    # The reply's size, read once whole.
    status, body, elapsed = await exchange(service.port, get("/stok?ara="), timeout=300)
    reply = len(body)
    await asyncio.sleep(2)
    base = service.rss()
    sockets = []
    for _ in range(10):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(("127.0.0.1", service.port))
        s.sendall(get("/stok?ara="))
        sockets.append(s)
    start = time.monotonic()
    peak, peak_at, released_at = base, start, None
    while time.monotonic() - start < 240:
        rss = service.rss()
        if rss > peak:
            peak, peak_at = rss, time.monotonic()
        if peak - base > reply and rss - base < reply // 2:
            released_at = time.monotonic()
            break
        await asyncio.sleep(0.25)
    for s in sockets:
        s.close()
    released = ("released %.1f s after the peak (target within 61 s of a reply stalling)"
                % (released_at - peak_at)) if released_at else "NOT released within 240 s"
    print("unread:  10 clients of /stok?ara= (every card, %.1f MiB, %.1f s to read whole) that read "
          "nothing: peak +%.1f MiB = %.2f x the reply (target at most 10 x); %s; %s"
          % (reply / MIB, elapsed, (peak - base) / MIB, (peak - base) / reply, released,
             alive_line(service)))


async def scenario_garbage(service, seconds=30):
    rng = random.Random(5)
    end = time.monotonic() + seconds
    connections = 0

    def attack():
        kind = rng.randrange(6)
        if kind == 0:
            return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 4096)))
        if kind == 1:  # a header folded without end
            return b"GET / HTTP/1.1\r\nHost: b\r\nX: a\r\n" + b" folded\r\n" * 200000
        if kind == 2:  # a line over the limit
            return b"GET /" + b"a" * 100000 + b" HTTP/1.1\r\n\r\n"
        if kind == 3:  # more header lines than allowed
            return b"GET / HTTP/1.1\r\nHost: b\r\n" + b"X-Many: 1\r\n" * 2000 + b"\r\n"
        if kind == 4:  # control bytes and high bytes in a request line
            return b"GET /stok?ara=\x1b[2J\x00\xff\x85 HTTP/1.1\r\nHost: \x1b\r\n\r\n"
        return b"POST / HTTP/1.1\r\nHost: b\r\nContent-Length: 99999999999999999999\r\n\r\n"

    async def client():
        nonlocal connections
        while time.monotonic() < end:
            payload = attack()
            try:
                reader, writer = await asyncio.open_connection("127.0.0.1", service.port)
                writer.write(payload)
                await asyncio.wait_for(writer.drain(), 10)
                await asyncio.wait_for(reader.read(65536), 10)
                writer.close()
            except (ConnectionError, asyncio.TimeoutError, OSError):
                pass
            connections += 1

    rss = service.rss()
    await asyncio.gather(*(client() for _ in range(16)))
    status, _, elapsed = await exchange(service.port, get("/stok?ara=G%C3%BCbre"))
    print("garbage: %d s of garbage, endless folded headers, overlong lines (%d connections): %s; "
          "then /stok?ara=Gübre gave %s in %s; resident memory %+.1f MiB"
          % (seconds, connections, alive_line(service), status, ms(elapsed),
             (service.rss() - rss) / MIB))


async def scenario_soak(service, seconds):
    samples = []
    end = time.monotonic() + seconds
    done = False
    count = 0

    async def client(c):
        nonlocal count
        i = c
        while not done:
            request, _, half = MIXED[i % len(MIXED)]
            await exchange(service.port, request, half)
            count += 1
            i += 1

    clients = [asyncio.ensure_future(client(c)) for c in range(16)]
    while time.monotonic() < end:
        samples.append((time.monotonic(), service.rss()))
        await asyncio.sleep(10)
    samples.append((time.monotonic(), service.rss()))
    done = True
    await asyncio.gather(*clients)
    start = samples[0][0]
    # Growth after the first minute, when every buffer and thread the load needs exists.
    warm = [rss for at, rss in samples if at - start >= 60] or [samples[-1][1]]
    print("soak:    %d s of mixed traffic from 16 clients (%d requests): resident memory %.1f MiB at "
          "the start, %.1f MiB after the first minute, %.1f MiB at the end, at most %.1f MiB; growth "
          "after the first minute %+.1f MiB (target under 5 MiB); %s"
          % (seconds, count, samples[0][1] / MIB, warm[0] / MIB, samples[-1][1] / MIB,
             max(rss for _, rss in samples) / MIB, (samples[-1][1] - warm[0]) / MIB,
             alive_line(service)))


SCENARIOS = ["mixed", "idle", "trickle", "unread", "garbage", "soak"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--soak", type=int, default=300, help="seconds of the soak")
    parser.add_argument("--only", nargs="*", choices=SCENARIOS, help="scenarios to run")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    for program in ("qzwebserver", "qzdemo"):
        if not os.access(os.path.join(build, "bin", program), os.X_OK):
            raise SystemExit("missing: %s/bin/%s (build it first)" % (build, program))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    print("load:", subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
    folder = tempfile.mkdtemp(prefix="qz-load.")
    try:
        print("writing the benchmark-size company ...", flush=True)
        subprocess.run([os.path.join(build, "bin", "qzdemo"), "--scale", "bench", "--company",
                        "BENCH", "--out", folder], check=True, stdout=subprocess.DEVNULL)
        service = Service(build, folder)
        print("service: port %d, idle: %d descriptors, %d threads, %.1f MiB"
              % (service.port, service.descriptors(), service.threads(), service.rss() / MIB),
              flush=True)
        try:
            for name in args.only or SCENARIOS:
                if not service.alive():
                    print("%s: skipped, the process has ended" % name)
                    continue
                if name == "soak":
                    asyncio.run(scenario_soak(service, args.soak))
                else:
                    asyncio.run(globals()["scenario_" + name](service))
                sys.stdout.flush()
        finally:
            service.stop()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
