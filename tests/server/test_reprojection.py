"""A map in EPSG:4326 asked for in EPSG:3857 (what Leaflet asks for): the
server draws it in EPSG:3857 (every vertex projected, images warped),
which matches gdalwarp of the picture drawn in the map's own CRS, and is
not the map-CRS picture stretched to the window."""
import io
import json
import os
import subprocess
import tempfile
import unittest

from PIL import Image

from serverfixture import mismatched_share, Server

WGS84_PRJ = ('GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],'
             'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]]')

# The window in EPSG:4326 (longitude first) and the same lon/lat range in
# EPSG:3857 metres.
GEO_BOX = (-40.0, -10.0, 40.0, 65.0)
MERCATOR_BOX = (-4452779.631730943, -1118889.9748579594, 4452779.631730943, 9690622.08325397)


def write_fixture(folder):
    """Shapes and a checkered raster in EPSG:4326, and their agent file."""
    features = [
        {"type": "Feature", "properties": {"name": "block"},
         "geometry": {"type": "Polygon", "coordinates": [
             [[-30, 0], [30, 0], [30, 55], [-30, 55], [-30, 0]]]}},
        {"type": "Feature", "properties": {"name": "diagonal"},
         "geometry": {"type": "LineString", "coordinates": [[-38, -8], [38, 62]]}},
    ]
    with open(os.path.join(folder, "shapes.geojson"), "w") as out:
        json.dump({"type": "FeatureCollection", "features": features}, out)
    # 8 x 6 cells of 5 degrees from (-20, 60) down to (20, 30).
    rows = ["%s" % " ".join("250" if (r + c) % 2 else "10" for c in range(8)) for r in range(6)]
    with open(os.path.join(folder, "checker.asc"), "w") as out:
        out.write("ncols 8\nnrows 6\nxllcorner -20\nyllcorner 30\ncellsize 5\n" +
                  "\n".join(rows) + "\n")
    with open(os.path.join(folder, "checker.prj"), "w") as out:
        out.write(WGS84_PRJ)
    agent = os.path.join(folder, "world.agent")
    with open(agent, "w") as out:
        out.write("Version:1.0\nformat:gdal\nrootdir:.\ntitle:Shapes\n"
                  "LayerName:shapes\n\tdirectory:.\n\t\tFile:shapes.geojson\n"
                  "LayerName:checker\n\tdirectory:.\n\t\tFile:checker.asc\n")
    return agent


class ReprojectionTest(unittest.TestCase):
    def test_mercator_window_over_a_geographic_map(self):
        with tempfile.TemporaryDirectory() as folder:
            agent = write_fixture(folder)
            with Server(files=[agent]) as server:
                if not server.offers_getmap():
                    self.skipTest("this server draws no maps")
                capabilities = server.get("/wms?SERVICE=WMS&REQUEST=GetCapabilities")[2]
                self.assertIn(b'<BoundingBox CRS="EPSG:4326"', capabilities)

                def get_map(crs, box, width, height):
                    status, kind, body = server.get(
                        "/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=world&STYLES="
                        "&CRS=%s&BBOX=%s&WIDTH=%d&HEIGHT=%d&FORMAT=image/png"
                        "&TRANSPARENT=FALSE" % (crs, ",".join(map(repr, box)), width, height))
                    self.assertEqual(kind, "image/png", body[:300])
                    return body

                # The map-CRS picture (CRS:84: longitude first), 0.05 degrees
                # a pixel, warped by gdalwarp into the Mercator window.
                source = os.path.join(folder, "geographic.png")
                with open(source, "wb") as out:
                    out.write(get_map("CRS:84", GEO_BOX, 1600, 1500))
                tif = os.path.join(folder, "geographic.tif")
                warped = os.path.join(folder, "warped.tif")
                subprocess.run(["gdal_translate", "-q", "-a_srs", "EPSG:4326", "-a_ullr",
                                str(GEO_BOX[0]), str(GEO_BOX[3]), str(GEO_BOX[2]),
                                str(GEO_BOX[1]), source, tif], check=True, timeout=60)
                subprocess.run(["gdalwarp", "-q", "-t_srs", "EPSG:3857", "-te",
                                *map(repr, MERCATOR_BOX), "-ts", "400", "480", "-r",
                                "bilinear", tif, warped], check=True, timeout=60)
                expected = Image.open(warped)

                served = Image.open(io.BytesIO(get_map("EPSG:3857", MERCATOR_BOX, 400, 480)))
                self.assertEqual(served.size, (400, 480))
                if os.environ.get("KEEP_PICTURES"):
                    served.save(os.environ["KEEP_PICTURES"] + "/served.png")
                    expected.save(os.environ["KEEP_PICTURES"] + "/expected.png")
                self.assertLess(mismatched_share(served, expected, 64), 0.02)

                # The map-CRS picture stretched to the window is another
                # picture: latitudes are spaced unevenly in Mercator.
                stretched = Image.open(io.BytesIO(get_map("CRS:84", GEO_BOX, 400, 480)))
                self.assertGreater(mismatched_share(stretched, expected, 64), 0.05)

                # 1.3.0's EPSG:4326 (latitude first) is the CRS:84 picture.
                swapped = (GEO_BOX[1], GEO_BOX[0], GEO_BOX[3], GEO_BOX[2])
                self.assertEqual(get_map("EPSG:4326", swapped, 400, 480),
                                 get_map("CRS:84", GEO_BOX, 400, 480))


if __name__ == "__main__":
    unittest.main()
