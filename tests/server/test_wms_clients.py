"""Clients that nobody here wrote, against "agentfile serve
examples/town.agent": OWSLib (python3-owslib) and GDAL's WMS driver
(gdal-bin). The town is in EPSG:3857, 1000 x 800 m from (0, 0)."""
import io
import json
import os
import subprocess
import tempfile
import unittest

from owslib.wms import WebMapService
from PIL import Image

from serverfixture import mismatched_share, PLUGIN, TOOL, TOWN, Server

GDAL_ENVIRONMENT = dict(os.environ, GDAL_HTTP_TIMEOUT="30", CPL_DEBUG="OFF",
                        GDAL_DISABLE_READDIR_ON_OPEN="EMPTY_DIR")

# Pixels in the town's pictures (EPSG:3857, 0,0,1000,800 at 1 m a pixel)
# whose colours are known: inside the bakery (a building), and a corner
# where nothing lies.
BAKERY = (660, 800 - 540)
EMPTY = (995, 5)


class ClientsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.url = cls.server.base + "/wms"

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def render(self, folder, cover, size, layers=()):
        out = os.path.join(folder, "render.png")
        command = [TOOL, "render", TOWN, "-o", out, "--cover", cover, "--size", size,
                   "--plugin", PLUGIN]
        for layer in layers:
            command += ["--layer", layer]
        subprocess.run(command, check=True, timeout=60, stdout=subprocess.DEVNULL)
        return Image.open(out)

    # -- OWSLib --------------------------------------------------------------
    def test_owslib_contents_boxes_and_scales(self):
        for version in ("1.3.0", "1.1.1"):
            with self.subTest(version=version):
                wms = WebMapService(self.url, version=version, timeout=30)
                self.assertEqual(wms.identification.type, "WMS" if version == "1.3.0"
                                 else "OGC:WMS")
                names = list(wms.contents)
                self.assertEqual(names, ["town", "town:roads", "town:buildings", "town:places",
                                         "town:heights"])
                buildings = wms["town:buildings"]
                self.assertTrue(buildings.queryable)
                self.assertFalse(wms["town:heights"].queryable)
                self.assertIn("EPSG:3857", buildings.crsOptions)
                self.assertIn("EPSG:4326", buildings.crsOptions)
                west, south, east, north = buildings.boundingBoxWGS84
                self.assertAlmostEqual(west, 100 / 111319.49079327357, places=7)
                self.assertAlmostEqual(east, 820 / 111319.49079327357, places=7)
                self.assertAlmostEqual(south, 0.0017966, places=6)
                self.assertAlmostEqual(north, 0.0062882, places=6)
                if version == "1.3.0":
                    boxes = {box[4]: box[:4] for box in buildings.crs_list}
                    self.assertEqual(boxes["EPSG:3857"], (100.0, 200.0, 820.0, 700.0))
                    # The EPSG:4326 box is written latitude first; OWSLib
                    # reads it back to x/y.
                    for got, want in zip(boxes["EPSG:4326"], (west, south, east, north)):
                        self.assertAlmostEqual(got, want, places=12)
                    self.assertEqual(buildings.max_scale_denominator.text, "25000")
                    self.assertIsNone(wms["town:places"].max_scale_denominator)
                else:
                    self.assertEqual(buildings.boundingBox, (100.0, 200.0, 820.0, 700.0,
                                                             "EPSG:3857"))
                    self.assertAlmostEqual(float(buildings.scaleHint["max"]),
                                           25000 * 0.00028 * 2 ** 0.5, places=6)
                ops = [op.name for op in wms.operations]
                self.assertIn("GetFeatureInfo", ops)
                if self.server.offers_getmap():
                    self.assertIn("image/png", wms.getOperationByName("GetMap").formatOptions)

    def test_owslib_getmap(self):
        if not self.server.offers_getmap():
            self.skipTest("this server draws no maps")
        wms = WebMapService(self.url, version="1.3.0", timeout=30)
        answer = wms.getmap(layers=["town:buildings"], styles=[""], srs="EPSG:3857",
                            bbox=(0, 0, 1000, 800), size=(1000, 800), format="image/png",
                            transparent=True)
        picture = Image.open(io.BytesIO(answer.read())).convert("RGBA")
        self.assertEqual(picture.size, (1000, 800))
        # The buildings' fill is half transparent by default.
        self.assertGreater(picture.getpixel(BAKERY)[3], 100)
        self.assertEqual(picture.getpixel(EMPTY)[3], 0)

    def test_owslib_getfeatureinfo(self):
        wms = WebMapService(self.url, version="1.3.0", timeout=30)
        info = wms.getfeatureinfo(layers=["town:buildings", "town:places"], styles=["", ""],
                                  srs="EPSG:3857", bbox=(0, 0, 1000, 800), size=(1000, 800),
                                  format="image/png", query_layers=["town:buildings"],
                                  info_format="application/json", xy=BAKERY,
                                  feature_count=3)
        features = json.loads(info.read())["features"]
        self.assertEqual([(f["layer"], f["properties"]["name"]) for f in features],
                         [("town:buildings", "Bakery")])

    # -- GDAL's WMS driver ---------------------------------------------------
    def gdal(self, *arguments):
        return subprocess.run(list(arguments), check=True, timeout=120, capture_output=True,
                              text=True, env=GDAL_ENVIRONMENT).stdout

    def test_gdalinfo_lists_the_layers(self):
        # GDAL's driver wants GetMap among the operations.
        if not self.server.offers_getmap():
            self.skipTest("this server draws no maps")
        out = self.gdal("gdalinfo", "WMS:" + self.url + "?SERVICE=WMS&VERSION=1.3.0"
                        "&REQUEST=GetCapabilities")
        for name in ("town:roads", "town:buildings", "town:places", "town:heights"):
            self.assertIn("LAYERS=" + name, out.replace("%3A", ":"))
        self.assertIn("Example Town", out)

    def test_gdal_translate_matches_agentfile_render(self):
        # A window of the map, 400 x 320 pixels, through the WMS driver and
        # through the renderer directly: the same picture.
        if not self.server.offers_getmap():
            self.skipTest("this server draws no maps")
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "wms.png")
            source = ("WMS:" + self.url + "?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap"
                      "&LAYERS=town:roads,town:buildings&CRS=EPSG:3857&BBOX=0,0,1000,800"
                      "&FORMAT=image/png&TRANSPARENT=TRUE")
            self.gdal("gdal_translate", "-q", "-of", "PNG", "-projwin", "200", "600", "700",
                      "200", "-outsize", "400", "320", source, out)
            served = Image.open(out)
            drawn = self.render(folder, "200,200,700,600", "400x320",
                                ["roads", "buildings"])
            self.assertEqual(served.size, drawn.size)
            self.assertLess(mismatched_share(served, drawn), 0.02)


if __name__ == "__main__":
    unittest.main()
