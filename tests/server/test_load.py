"""A bounded load test on loopback: 2,000 GetMap and GetFeatureInfo
requests from 32 concurrent clients against "agentfile serve
examples/town.agent". Every answer must be right (each request's answer is
the same as the first one of its kind), and the server's resident memory
at the end within 10 % of what it was after the warm-up. Throughput and
latencies are printed (and written to $TERVA_LOAD_REPORT when set) for
BENCHMARKS.md; they are not pass/fail."""
import http.client
import json
import os
import threading
import time
import unittest

from serverfixture import Server

CLIENTS = 32
REQUESTS = 2000
WARM_UP = 200

# Tiles of 256 x 256 pixels over the town, and clicks on known features.
TILES = ["/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=town&STYLES=&CRS=EPSG:3857"
         "&BBOX=%d,%d,%d,%d&WIDTH=256&HEIGHT=256&FORMAT=image/png&TRANSPARENT=TRUE"
         % (x, y, x + 250, y + 250) for x in (0, 250, 500, 750) for y in (0, 250, 500)]
CLICKS = ["/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetFeatureInfo&LAYERS=town&STYLES="
          "&CRS=EPSG:3857&BBOX=0,0,1000,800&WIDTH=1000&HEIGHT=800&I=%d&J=%d"
          "&QUERY_LAYERS=town:roads,town:buildings,town:places&INFO_FORMAT=application/json"
          "&FEATURE_COUNT=5" % (i, j) for i, j in ((660, 260), (150, 400), (500, 400), (900, 50))]


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


class LoadTest(unittest.TestCase):
    def test_many_concurrent_requests(self):
        with Server(extra=["--quiet", "--threads", "4"]) as server:
            paths = [TILES[(k // 2) % len(TILES)] if k % 2 == 0 else CLICKS[(k // 2) % len(CLICKS)]
                     for k in range(REQUESTS)]
            reference = {}
            for path in set(paths):
                status, kind, body = server.get(path)
                self.assertEqual(status, 200)
                self.assertIn(kind.split(";")[0], ("image/png", "application/json"), body[:200])
                reference[path] = body
            self.assertIn(b'"name":"Bakery"', reference[CLICKS[0]])

            lock = threading.Lock()
            next_index = [0]
            latencies = []
            failures = []
            rss_after_warm_up = [None]

            def client():
                connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
                while True:
                    with lock:
                        index = next_index[0]
                        if index >= len(paths):
                            break
                        next_index[0] += 1
                        if index == WARM_UP:
                            rss_after_warm_up[0] = resident_kib(server.process.pid)
                    path = paths[index]
                    started = time.perf_counter()
                    try:
                        connection.request("GET", path)
                        answer = connection.getresponse()
                        body = answer.read()
                        ok = answer.status == 200 and body == reference[path]
                    except (OSError, http.client.HTTPException) as error:
                        ok = False
                        body = str(error).encode()
                        connection.close()
                        connection = http.client.HTTPConnection("127.0.0.1", server.port,
                                                                timeout=60)
                    elapsed = time.perf_counter() - started
                    with lock:
                        latencies.append(elapsed)
                        if not ok:
                            failures.append((path, body[:200]))
                connection.close()

            started = time.perf_counter()
            threads = [threading.Thread(target=client) for _ in range(CLIENTS)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(timeout=600)
            wall = time.perf_counter() - started
            rss_end = resident_kib(server.process.pid)

            self.assertFalse(any(thread.is_alive() for thread in threads))
            self.assertEqual(failures, [])
            self.assertEqual(len(latencies), REQUESTS)
            latencies.sort()
            report = {
                "requests": REQUESTS, "clients": CLIENTS, "server_threads": 4,
                "seconds": round(wall, 3),
                "requests_per_second": round(REQUESTS / wall, 1),
                "p50_ms": round(1000 * latencies[len(latencies) // 2], 2),
                "p99_ms": round(1000 * latencies[int(len(latencies) * 0.99)], 2),
                "rss_after_warm_up_kib": rss_after_warm_up[0], "rss_end_kib": rss_end,
            }
            print(json.dumps(report))
            if os.environ.get("TERVA_LOAD_REPORT"):
                with open(os.environ["TERVA_LOAD_REPORT"], "w") as out:
                    json.dump(report, out, indent=2)
            self.assertLessEqual(rss_end, rss_after_warm_up[0] * 1.10, report)
            # Still answering; --quiet kept the requests out of the log.
            self.assertEqual(server.get(CLICKS[0])[2], reference[CLICKS[0]])
            self.assertFalse([line for line in server.log() if line.startswith("GET ")])


if __name__ == "__main__":
    unittest.main()
