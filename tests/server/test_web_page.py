"""The web map page in headless Chromium through Selenium: the page loads
Leaflet from the server, the map appears (the screenshot's pixel inside the
bakery has the colour that GetMap draws there), and a click on the bakery
opens a popup naming it.

The browser stays on this machine: no background networking, updates or
sync, and a dead proxy (127.0.0.1:9) for everything but loopback; Selenium
is given Debian's chromedriver so that it never looks for a driver
elsewhere."""
import io
import os
import tempfile
import time
import unittest

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from serverfixture import Server

CHROMEDRIVER = "/usr/bin/chromedriver"
# The bakery, in EPSG:3857 metres (inside the building, away from its edges).
BAKERY = (660.0, 540.0)
METRES_PER_DEGREE = 111319.49079327357


def browser_options(profile):
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--proxy-server=127.0.0.1:9", "--window-size=800,600",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    options.binary_location = "/usr/bin/chromium"
    return options


class WebPageTest(unittest.TestCase):
    def test_map_appears_and_a_click_names_the_feature(self):
        with Server() as server, tempfile.TemporaryDirectory() as profile:
            if not server.offers_getmap():
                self.skipTest("this server draws no maps")
            driver = webdriver.Chrome(service=DriverService(executable_path=CHROMEDRIVER),
                                      options=browser_options(profile))
            try:
                driver.set_page_load_timeout(60)
                driver.get(server.base + "/")
                wait = WebDriverWait(driver, 60)
                wait.until(lambda d: d.execute_script(
                    "return window.agentfileMap !== undefined"))
                # The layer switcher: only the buildings stay on.
                for label in driver.find_elements(
                        By.CSS_SELECTOR, ".leaflet-control-layers-overlays label"):
                    if not label.text.strip().endswith(": buildings"):
                        label.find_element(By.TAG_NAME, "input").click()
                self.assertEqual(driver.execute_script(
                    "var n = 0; window.agentfileMap.eachLayer(function (l) {"
                    " if (l.wmsName) n++; }); return n;"), 1)
                # Zoom to the bakery's surroundings and wait for every tile.
                driver.execute_script(
                    "window.agentfileMap.setView([arguments[0], arguments[1]], 18,"
                    " {animate: false});",
                    BAKERY[1] / METRES_PER_DEGREE, BAKERY[0] / METRES_PER_DEGREE)
                wait.until(lambda d: d.execute_script(
                    "var tiles = document.querySelectorAll('.leaflet-tile');"
                    "return tiles.length > 0 && Array.prototype.every.call(tiles,"
                    " function (t) { return t.complete &&"
                    " t.classList.contains('leaflet-tile-loaded'); });"))
                time.sleep(0.5)  # the tiles' fade-in
                x, y = driver.execute_script(
                    "var p = window.agentfileMap.latLngToContainerPoint("
                    "[arguments[0], arguments[1]]); return [Math.round(p.x), Math.round(p.y)];",
                    BAKERY[1] / METRES_PER_DEGREE, BAKERY[0] / METRES_PER_DEGREE)
                screenshot = Image.open(io.BytesIO(driver.get_screenshot_as_png()))
                ratio = screenshot.size[0] / driver.execute_script("return window.innerWidth")
                shown = screenshot.convert("RGB").getpixel((int(x * ratio), int(y * ratio)))

                # The colour GetMap draws there for the view the browser shows,
                # over the page's white background.
                box, width, height = driver.execute_script(
                    "var m = window.agentfileMap, b = m.getBounds(), s = m.getSize();"
                    "var sw = m.options.crs.project(b.getSouthWest()),"
                    " ne = m.options.crs.project(b.getNorthEast());"
                    "return [[sw.x, sw.y, ne.x, ne.y].join(','), s.x, s.y];")
                status, kind, body = server.get(
                    "/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=town:buildings"
                    "&STYLES=&CRS=EPSG:3857&BBOX=%s&WIDTH=%d&HEIGHT=%d"
                    "&FORMAT=image/png&TRANSPARENT=FALSE" % (box, width, height))
                self.assertEqual(status, 200)
                expected = Image.open(io.BytesIO(body)).convert("RGB").getpixel((x, y))
                self.assertNotEqual(expected, (255, 255, 255))
                for got, want in zip(shown, expected):
                    self.assertLessEqual(abs(got - want), 12, (shown, expected))

                # A click on the bakery: a popup that names it.
                map_element = driver.find_element(By.ID, "map")
                size = map_element.size
                ActionChains(driver).move_to_element_with_offset(
                    map_element, x - size["width"] // 2, y - size["height"] // 2).click().perform()
                # The popup is shown before the answer fills it: wait for its text.
                popup = wait.until(lambda d: [e for e in d.find_elements(By.ID, "feature-popup")
                                              if e.text])
                self.assertIn("Bakery", popup[0].text)
                self.assertIn("town:buildings", popup[0].text)
                self.assertTrue(map_element.is_displayed())
                errors = [entry for entry in driver.get_log("browser")
                          if entry.get("level") == "SEVERE"]
                self.assertEqual(errors, [])
            finally:
                driver.quit()
            self.assertTrue(any("GET /leaflet/leaflet.js 200" in line for line in server.log()))


if __name__ == "__main__":
    unittest.main()
