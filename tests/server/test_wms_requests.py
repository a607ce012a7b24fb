"""The service answering malformed, hostile and ordinary requests, through
plain HTTP: every exception code, axis order, size limits, paths outside
the page, a slow client, and a reload on SIGHUP."""
import os
import shutil
import signal
import socket
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

from serverfixture import SOURCE_DIR, Server

OGC = "{http://www.opengis.net/ogc}"
WMS = "{http://www.opengis.net/wms}"

MAP_130 = ("/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=town&STYLES=&CRS=EPSG:3857"
           "&BBOX=0,0,1000,800&WIDTH=100&HEIGHT=80&FORMAT=image/png")
INFO_130 = ("/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetFeatureInfo&LAYERS=town&STYLES="
            "&CRS=EPSG:3857&BBOX=600,480,720,600&WIDTH=120&HEIGHT=120&I=60&J=60"
            "&QUERY_LAYERS=town:buildings&INFO_FORMAT=application/json")


def exception_code(body):
    """The code of the one exception of a report (None: no code), or False
    when the body is no report."""
    try:
        root = ElementTree.fromstring(body)
    except ElementTree.ParseError:
        return False
    if root.tag not in (OGC + "ServiceExceptionReport", "ServiceExceptionReport"):
        return False
    exceptions = list(root)
    return exceptions[0].get("code") if len(exceptions) == 1 else False


def replace(path, **changes):
    """path with the named parameters replaced (None drops one)."""
    base, query = path.split("?", 1)
    items = [item.split("=", 1) for item in query.split("&")]
    out = []
    for name, value in items:
        if name in changes:
            if changes[name] is None:
                continue
            value = changes.pop(name)
        out.append("%s=%s" % (name, value))
    out += ["%s=%s" % pair for pair in changes.items() if pair[1] is not None]
    return base + "?" + "&".join(out)


class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The town, and a copy of it served as a second map, "village".
        cls.folder = tempfile.TemporaryDirectory()
        shutil.copytree(os.path.join(SOURCE_DIR, "examples", "town"),
                        os.path.join(cls.folder.name, "town"))
        village = os.path.join(cls.folder.name, "village.agent")
        shutil.copy(os.path.join(SOURCE_DIR, "examples", "town.agent"), village)
        cls.server = Server(files=[os.path.join(SOURCE_DIR, "examples", "town.agent"), village],
                            extra=["--timeout", "2", "--threads", "4"])

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.folder.cleanup()

    def assertAnswering(self):
        status, kind, body = self.server.get("/wms?SERVICE=WMS&REQUEST=GetCapabilities")
        self.assertEqual(status, 200)
        self.assertIn(b"<Name>town:buildings</Name>", body)
        self.assertIn(b"<Name>village:buildings</Name>", body)

    def test_every_exception_code(self):
        cases = [
            # (request, code)
            (replace(INFO_130, INFO_FORMAT="application/vnd.ogc.gml"), "InvalidFormat"),
            (replace(INFO_130, LAYERS="town:roads"), "LayerNotDefined"),
            (replace(INFO_130, QUERY_LAYERS="town:heights", LAYERS="town"),
             "LayerNotQueryable"),
            (replace(INFO_130, I="120"), "InvalidPoint"),
            (replace(INFO_130, J="-1"), "InvalidPoint"),
            (replace(INFO_130, VERSION="1.1.1", I=None, J=None, X="5", Y="500", CRS=None,
                     SRS="EPSG:3857"), "InvalidPoint"),
            (replace(INFO_130, FEATURE_COUNT="0"), "InvalidParameterValue"),
            ("/wms?SERVICE=WMS&REQUEST=GetCapabilities&UPDATESEQUENCE=1",
             "CurrentUpdateSequence"),
            ("/wms?SERVICE=WMS&REQUEST=GetCapabilities&UPDATESEQUENCE=99",
             "InvalidUpdateSequence"),
            ("/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetLegendGraphic",
             "OperationNotSupported"),
            ("/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=getmap", "OperationNotSupported"),
            ("/wms?SERVICE=WMS&VERSION=1.3.0", "MissingParameterValue"),
            ("/wms?SERVICE=WMS&REQUEST=GetFeatureInfo", "MissingParameterValue"),
            (replace(INFO_130, QUERY_LAYERS=None), "MissingParameterValue"),
            (replace(INFO_130, INFO_FORMAT=None), "MissingParameterValue"),
            (INFO_130 + "&X=%zz", "InvalidParameterValue"),
        ]
        # The map part, which GetMap and GetFeatureInfo share.
        map_part = [
            (dict(CRS="EPSG:32632"), "InvalidCRS"),
            (dict(VERSION="1.1.1", CRS=None, SRS="EPSG:2154"), "InvalidSRS"),
            (dict(LAYERS="town:rivers"), "LayerNotDefined"),
            (dict(LAYERS="town:roads,village:roads"), "InvalidParameterValue"),
            (dict(STYLES="fancy"), "StyleNotDefined"),
            (dict(STYLES=",,"), "InvalidParameterValue"),
            (dict(BBOX=None), "MissingParameterValue"),
            (dict(CRS=None), "MissingParameterValue"),
            (dict(WIDTH="0"), "InvalidParameterValue"),
            (dict(WIDTH="4097"), "InvalidParameterValue"),
            (dict(HEIGHT="99999999999999999999"), "InvalidParameterValue"),
            (dict(BBOX="nan,0,1000,800"), "InvalidParameterValue"),
            (dict(BBOX="1000,0,0,800"), "InvalidParameterValue"),
            (dict(BBOX="0,0,1e999,800"), "InvalidParameterValue"),
            (dict(BBOX="0,0,1000"), "InvalidParameterValue"),
            (dict(TRANSPARENT="yes"), "InvalidParameterValue"),
            (dict(BGCOLOR="red"), "InvalidParameterValue"),
            (dict(SERVICE="WFS"), "InvalidParameterValue"),
            (dict(VERSION="2.0.0"), "InvalidParameterValue"),
        ]
        bases = [INFO_130]
        if self.server.offers_getmap():
            bases.append(MAP_130)
            cases += [(replace(MAP_130, FORMAT="image/gif"), "InvalidFormat"),
                      (replace(MAP_130, EXCEPTIONS="nonsense"), "InvalidParameterValue")]
        for base in bases:
            cases += [(replace(base, **changes), code) for changes, code in map_part]
        for path, code in cases:
            with self.subTest(path=path):
                status, kind, body = self.server.get(path)
                self.assertEqual(status, 200)
                self.assertIn("xml", kind)
                self.assertEqual(exception_code(body), code, body[:300])
        self.assertAnswering()

    def test_getmap_answers(self):
        if not self.server.offers_getmap():
            self.skipTest("this server draws no maps")
        png = b"\x89PNG\r\n\x1a\n"
        lonlat = "0,0,0.009,0.0072"
        cases = [
            # (request, content type, what the body begins with or holds)
            (MAP_130, "image/png", png),
            (replace(MAP_130, FORMAT="image/svg%2Bxml"), "image/svg+xml", b"<svg"),
            # A "+" in a query is a blank: "image/svg xml" is no format.
            (replace(MAP_130, FORMAT="image/svg+xml"), "text/xml; charset=utf-8", b"InvalidFormat"),
            (replace(MAP_130, LAYERS="town:nowhere", EXCEPTIONS="BLANK"), "image/png", png),
            (replace(MAP_130, VERSION="1.1.1", CRS=None, SRS="EPSG:3857",
                     EXCEPTIONS="application/vnd.ogc.se_xml"), "image/png", png),
        ]
        for path, kind, start in cases:
            with self.subTest(path=path):
                status, content_type, body = self.server.get(path)
                self.assertEqual(content_type, kind, body[:200])
                self.assertIn(start, body[:400])
        # Capabilities in a format not offered: XML, as the standard says.
        status, content_type, body = self.server.get(
            "/wms?SERVICE=WMS&REQUEST=GetCapabilities&FORMAT=image/png")
        self.assertIn(b"<WMS_Capabilities", body)
        # The empty picture of EXCEPTIONS=BLANK has the size asked for:
        # the PNG header's width and height.
        body = self.server.get(replace(MAP_130, LAYERS="town:nowhere", EXCEPTIONS="BLANK"))[2]
        self.assertEqual((int.from_bytes(body[16:20], "big"), int.from_bytes(body[20:24], "big")),
                         (100, 80))
        # 1.1.1's EPSG:4326 is x/y: the same picture as 1.3.0's CRS:84.
        v111 = self.server.get(replace(MAP_130, VERSION="1.1.1", CRS=None, SRS="EPSG:4326",
                                       BBOX=lonlat))[2]
        v130 = self.server.get(replace(MAP_130, CRS="CRS:84", BBOX=lonlat))[2]
        self.assertEqual(v111, v130)

    def test_parameter_names_in_any_case(self):
        base, query = INFO_130.split("?")
        for fold in (str.lower, str.title):
            with self.subTest(fold=fold.__name__):
                folded = "&".join(fold(item.split("=")[0]) + "=" + item.split("=")[1]
                                  for item in query.split("&"))
                status, kind, body = self.server.get(base + "?" + folded)
                self.assertIn(b'"Bakery"', body)

    def test_axis_order(self):
        # The same square around the bakery (x 660, y 540 in EPSG:3857) in
        # the three ways of writing it: 1.3.0 EPSG:4326 latitude first,
        # CRS:84 longitude first, and 1.1.1 EPSG:4326 always x/y.
        lon0, lon1 = 0.00588, 0.00598   # about x 655 ... 665
        lat0, lat1 = 0.00480, 0.00490   # about y 534 ... 545
        cases = [
            ("1.3.0", "CRS", "EPSG:4326", (lat0, lon0, lat1, lon1), "I", "J"),
            ("1.3.0", "CRS", "CRS:84", (lon0, lat0, lon1, lat1), "I", "J"),
            ("1.1.1", "SRS", "EPSG:4326", (lon0, lat0, lon1, lat1), "X", "Y"),
        ]
        for version, crs_name, crs, box, i, j in cases:
            with self.subTest(version=version, crs=crs):
                path = ("/wms?SERVICE=WMS&VERSION=%s&REQUEST=GetFeatureInfo&LAYERS=town:buildings"
                        "&QUERY_LAYERS=town:buildings&STYLES=&%s=%s&BBOX=%s&WIDTH=50&HEIGHT=50"
                        "&%s=25&%s=25&INFO_FORMAT=application/json"
                        % (version, crs_name, crs, ",".join(map(repr, box)), i, j))
                status, kind, body = self.server.get(path)
                self.assertIn(b'"Bakery"', body)
                # The other order names a place far from the town.
                wrong = path.replace(",".join(map(repr, box)),
                                     ",".join(map(repr, (box[1], box[0], box[3], box[2]))))
                status, kind, body = self.server.get(wrong)
                self.assertNotIn(b'"Bakery"', body)

    def test_feature_info_formats(self):
        cases = [
            ("application/json", b'"layer":"town:buildings"'),
            ("text/plain", b"name = Bakery"),
            ("text/html", b"<td>Bakery</td>"),
        ]
        for info_format, expected in cases:
            with self.subTest(format=info_format):
                status, kind, body = self.server.get(replace(INFO_130, INFO_FORMAT=info_format))
                self.assertTrue(kind.startswith(info_format), kind)
                self.assertIn(expected, body)
        # A map's name in QUERY_LAYERS: its layers that can be queried.
        body = self.server.get(replace(INFO_130, QUERY_LAYERS="town"))[2]
        self.assertIn(b'"Bakery"', body)
        # FEATURE_COUNT: the road and the building under the bakery's
        # corner, the upper layer first.
        status, kind, body = self.server.get(
            replace(INFO_130, QUERY_LAYERS="town:roads,town:buildings", FEATURE_COUNT="1"))
        self.assertEqual(body.count(b'"type":"Feature"'), 1)
        self.assertIn(b"town:buildings", body)

    def test_oversized_and_malformed_http(self):
        cases = [
            ("GET /wms?" + "A" * 100000 + " HTTP/1.1\r\nHost: x\r\n\r\n", b" 431 "),
            ("GET / HTTP/1.1\r\nHost: x\r\n" + "X-Long: " + "b" * 20000 + "\r\n\r\n", b" 431 "),
            ("POST /wms HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", b" 405 "),
            ("NONSENSE\r\n\r\n", b" 400 "),
        ]
        for request, expected in cases:
            with self.subTest(request=request[:40]):
                with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
                    s.sendall(request.encode())
                    answer = s.recv(4096)
                self.assertIn(expected, answer.split(b"\r\n")[0] + b" ")
        self.assertAnswering()

    def test_paths_outside_the_page(self):
        cases = ["/../../../../etc/passwd", "/leaflet/../../../../etc/passwd",
                 "/leaflet/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
                 "/leaflet/..%2f..%2f..%2fetc%2fpasswd", "/leaflet/%252e%252e/etc/passwd",
                 "/leaflet//etc/passwd", "/leaflet/images/../../../../../etc/passwd",
                 "/leaflet/.", "/leaflet/", "/leaflet/%00", "/leaflet/leaflet.js%00.png",
                 "/etc/passwd", "//etc/passwd"]
        for path in cases:
            with self.subTest(path=path):
                with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
                    s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                               % path).encode())
                    answer = b""
                    while True:
                        chunk = s.recv(65536)
                        if not chunk:
                            break
                        answer += chunk
                self.assertIn(b" 404 ", answer.split(b"\r\n")[0] + b" ")
                self.assertNotIn(b"root:", answer)
        for path, kind in [("/", "text/html"), ("/map.js", "text/javascript"),
                           ("/leaflet/leaflet.js", "text/javascript"),
                           ("/leaflet/leaflet.css", "text/css"),
                           ("/leaflet/images/layers.png", "image/png")]:
            with self.subTest(path=path):
                status, content_type, body = self.server.get(path)
                self.assertEqual(status, 200)
                self.assertTrue(content_type.startswith(kind))
        # One log line a request: method, path (no query), status, bytes, ms.
        self.server.wait_for_log(r"^GET /leaflet/%2e%2e/%2e%2e/%2e%2e/etc/passwd 404 10 \d+\.\d$")
        with open("/usr/share/javascript/leaflet/leaflet.js", "rb") as installed:
            self.assertEqual(self.server.get("/leaflet/leaflet.js")[2], installed.read())

    def test_slow_client_is_cut_off(self):
        # With --timeout 2, headers sent one byte a second: the deadline
        # covers the whole request, so the server closes within 3 s.
        request = b"GET /wms?SERVICE=WMS&REQUEST=GetCapabilities HTTP/1.1\r\nHost: x\r\n\r\n"
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as s:
            started = time.monotonic()
            closed = None
            for byte in request:
                try:
                    s.sendall(bytes([byte]))
                except (BrokenPipeError, ConnectionResetError):
                    closed = time.monotonic()
                    break
                s.settimeout(1.0)
                try:
                    if s.recv(1024) == b"":
                        closed = time.monotonic()
                        break
                except socket.timeout:
                    pass
                except ConnectionResetError:
                    closed = time.monotonic()
                    break
                if time.monotonic() - started > 6:
                    break
            self.assertIsNotNone(closed, "the slow client was not cut off")
            self.assertLess(closed - started, 3.5)
        self.assertAnswering()


class ReloadTest(unittest.TestCase):
    def test_sighup_reloads_and_a_broken_file_keeps_the_old_map(self):
        with tempfile.TemporaryDirectory() as folder:
            shutil.copytree(os.path.join(SOURCE_DIR, "examples", "town"),
                            os.path.join(folder, "town"))
            agent = os.path.join(folder, "town.agent")
            with open(os.path.join(SOURCE_DIR, "examples", "town.agent")) as source:
                original = source.read()
            with open(agent, "w") as out:
                out.write(original)
            with Server(files=[agent]) as server:
                def reload(text, logged):
                    """Rewrites the file, sends SIGHUP, waits for the log line;
                    the capabilities then."""
                    if text is not None:
                        with open(agent, "w") as out:
                            out.write(text)
                        server.signal(signal.SIGHUP)
                        server.wait_for_log(logged)
                    return server.get("/wms?SERVICE=WMS&REQUEST=GetCapabilities")[2]

                capabilities = reload(None, None)
                self.assertIn(b"<Name>town:places</Name>", capabilities)
                self.assertNotIn(b"<Name>town:spots</Name>", capabilities)

                capabilities = reload(original.replace("LayerName:places", "LayerName:spots"),
                                      r"reloaded 1 of the maps")
                self.assertIn(b"<Name>town:spots</Name>", capabilities)
                self.assertIn(b'updateSequence="2"', capabilities)

                capabilities = reload(original.replace("LayerName:places", "LayerName places"),
                                      r"reloaded 0 of the maps")
                self.assertTrue(any("town.agent" in line and "108909" in line
                                    for line in server.log()), server.log())
                self.assertTrue(any("the map served before stays" in line
                                    for line in server.log()))
                self.assertIn(b"<Name>town:spots</Name>", capabilities)
                self.assertIn(b'updateSequence="2"', capabilities)


class StartupTest(unittest.TestCase):
    def test_refusals(self):
        with tempfile.TemporaryDirectory() as folder:
            for sub in ("a", "b"):
                os.makedirs(os.path.join(folder, sub))
                shutil.copy(os.path.join(SOURCE_DIR, "examples", "town.agent"),
                            os.path.join(folder, sub, "town.agent"))
                shutil.copytree(os.path.join(SOURCE_DIR, "examples", "town"),
                                os.path.join(folder, sub, "town"))
            # A raster without a coordinate system (an ASCII grid without .prj).
            with open(os.path.join(folder, "grid.asc"), "w") as grid:
                grid.write("ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\n1 2\n3 4\n")
            with open(os.path.join(folder, "nocrs.agent"), "w") as agent:
                agent.write("Version:1.0\nformat:gdal\nrootdir:.\nLayerName:grid\n"
                            "\tdirectory:.\n\t\tFile:grid.asc\n")
            cases = [
                ([os.path.join(folder, "a", "town.agent"), os.path.join(folder, "b", "town.agent")],
                 [], "109203"),
                ([os.path.join(folder, "nocrs.agent")], [], "109201"),
                (None, ["--bind", "not-an-address"], "109200"),
                (None, ["--bind", "192.0.2.1"], "109200"),
            ]
            for files, extra, code in cases:
                with self.subTest(code=code, extra=extra):
                    with self.assertRaises(RuntimeError) as failure:
                        Server(files=files, extra=extra)
                    self.assertIn(code, str(failure.exception))

    def test_missing_leaflet_is_a_warning(self):
        with Server(extra=["--leaflet", "/nonexistent-leaflet"]) as server:
            self.assertTrue(any("109202" in line for line in server.log()))
            self.assertEqual(server.get("/leaflet/leaflet.js")[0], 404)
            self.assertEqual(server.get("/")[0], 200)


if __name__ == "__main__":
    unittest.main()
