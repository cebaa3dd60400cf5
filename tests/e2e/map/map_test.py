"""zuvdigi map on the sample files and on fixtures around the 180th meridian
and a pole: the GeoJSON read back with Debian's python3-geojson and checked
here against the rules files themselves (RFC 7946: positions, winding, the
cut at the antimeridian; every circle point at its radius by the haversine
formula), and the SVG rendered in headless Chromium, whose pixels must show
the pass and drop colours where the areas are and the background far from
them.

Run as: ZUVDIGI=... ZUV_SOURCE_DIR=... python3 map_test.py [geojson|svg]
"""
import collections
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

ZUVDIGI = os.environ["ZUVDIGI"]
SOURCE = os.environ["ZUV_SOURCE_DIR"]
CHROMIUM = os.environ.get("ZUV_CHROMIUM", "chromium")
EXAMPLES = os.path.join(SOURCE, "examples")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
STATION_CFG = os.path.join(EXAMPLES, "station.cfg")
FILTERS = os.path.join(EXAMPLES, "filters.rules")
DATELINE_CFG = os.path.join(FIXTURES, "dateline.cfg")
DATELINE = os.path.join(FIXTURES, "dateline.rules")
POLAR = os.path.join(FIXTURES, "polar.rules")

EARTH_MI = 3958.8
TYPE_WORDS = {"destin": "destin", "dst": "destin", "source": "source", "src": "source", "circle": "circle",
              "compass": "compass", "rectangle": "rectangle", "sector": "sector", "digi": "digi"}
AREA_TYPES = {"circle", "rectangle", "sector"}

# The colours the picture states in its legend.
BACKGROUND = (0xF7, 0xF5, 0xEF)
PASS = (0x1A, 0x98, 0x50)
DROP = (0xD7, 0x30, 0x27)


def haversine(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    a = (math.sin((p2 - p1) / 2) ** 2 +
         math.cos(p1) * math.cos(p2) * math.sin(math.radians(lon2 - lon1) / 2) ** 2)
    return 2 * EARTH_MI * math.asin(min(1.0, math.sqrt(a)))


def bearing(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dl = math.radians(lon2 - lon1)
    y = math.sin(dl) * math.cos(p2)
    x = math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl)
    return math.degrees(math.atan2(y, x)) % 360


MapFile = collections.namedtuple("MapFile", "rules stdout data read")


def run_map(out_dir, out_name, rules, config=None):
    out = os.path.join(out_dir, out_name)
    args = [ZUVDIGI, "map"] + (["--config", config] if config else []) + [rules, "-o", out]
    done = subprocess.run(args, capture_output=True, text=True)
    return done, out


def rings_of(geometry):
    if geometry["type"] == "Polygon":
        return [geometry["coordinates"]]
    if geometry["type"] == "MultiPolygon":
        return geometry["coordinates"]
    raise AssertionError("not an area: " + geometry["type"])


def twice_area(ring):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ring, ring[1:]))


def is_border_corner(position):
    return abs(position[0]) == 180 and abs(position[1]) == 90


class GeoJsonMap(unittest.TestCase):
    """The GeoJSON of a rules file and a configuration."""

    cases = {"sample": (FILTERS, STATION_CFG), "dateline": (DATELINE, DATELINE_CFG), "polar": (POLAR, None)}

    @classmethod
    def setUpClass(cls):
        import geojson
        cls.geojson = geojson
        cls.folder = tempfile.TemporaryDirectory()
        cls.maps = {}
        for name, (rules, config) in cls.cases.items():
            done, out = run_map(cls.folder.name, name + ".geojson", rules, config)
            if done.returncode != 0:
                raise AssertionError("zuvdigi map %s: status %d\n%s%s" % (name, done.returncode, done.stdout,
                                                                           done.stderr))
            with open(out, encoding="utf-8") as f:
                text = f.read()
            cls.maps[name] = MapFile(rules, done.stdout, json.loads(text), geojson.loads(text))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def features(self, m, kind=None):
        return [f for f in m.data["features"] if kind is None or f["properties"].get("type") == kind]

    def test_valid_for_python_geojson(self):
        for name, m in self.maps.items():
            with self.subTest(map=name):
                self.assertIsInstance(m.read, self.geojson.FeatureCollection)
                self.assertTrue(m.read.is_valid, m.read.errors())
                for feature in m.read["features"]:
                    self.assertIsInstance(feature, self.geojson.Feature)

    def test_every_rule_with_its_line_action_type_and_text(self):
        for name, m in self.maps.items():
            with self.subTest(map=name):
                with open(m.rules, encoding="utf-8") as f:
                    lines = f.read().split("\n")
                rule_lines = [n + 1 for n, line in enumerate(lines)
                              if line.split() and line.split()[0] in ("pass", "drop")
                              and line.split()[1] not in ("pass", "drop", "implicit")]
                features = [f for f in m.data["features"] if "rule" in f["properties"]]
                self.assertEqual([f["properties"]["rule"] for f in features], list(range(1, len(rule_lines) + 1)))
                self.assertEqual([f["properties"]["line"] for f in features], rule_lines)
                for f in features:
                    p = f["properties"]
                    text = lines[p["line"] - 1]
                    self.assertEqual(p["text"], text)
                    self.assertEqual(p["action"], text.split()[0])
                    self.assertEqual(p["type"], TYPE_WORDS[text.split()[1]])
                    if f["geometry"] is None:
                        self.assertEqual(p["off_map"], "no station position: give --config"
                                         if p["type"] == "sector" else "no position")
                        self.assertIn(p["type"], ("destin", "source", "digi", "sector"))
                    elif p["type"] in AREA_TYPES:
                        self.assertIn(f["geometry"]["type"], ("Polygon", "MultiPolygon"))
                    else:
                        self.assertEqual((p["type"], f["geometry"]["type"]), ("compass", "Point"))
                shown = sum(1 for f in features if f["geometry"] is not None)
                self.assertIn("Map written to ", m.stdout)
                self.assertIn(": %d of %d rules on the map\n" % (shown, len(features)), m.stdout)

    def test_station_is_the_configured_position(self):
        expected = {"sample": ("N0CALL-7", 39 + 44 / 60 + 30 / 3600, -(104 + 59 / 60 + 30 / 3600)),
                    "dateline": ("N0CALL", -17.5, 179.9)}
        for name, m in self.maps.items():
            with self.subTest(map=name):
                stations = self.features(m, "station")
                if name not in expected:
                    self.assertEqual(stations, [])
                    continue
                self.assertEqual(len(stations), 1)
                call, lat, lon = expected[name]
                self.assertEqual(stations[0]["properties"]["call"], call)
                got_lon, got_lat = stations[0]["geometry"]["coordinates"]
                self.assertAlmostEqual(got_lat, lat, delta=1e-4)
                self.assertAlmostEqual(got_lon, lon, delta=1e-4)

    def test_positions_and_winding_follow_rfc_7946(self):
        for name, m in self.maps.items():
            with self.subTest(map=name):
                for f in m.data["features"]:
                    if f["geometry"] is None or f["geometry"]["type"] == "Point":
                        continue
                    rule = f["properties"]["rule"]
                    for polygon in rings_of(f["geometry"]):
                        for n, ring in enumerate(polygon):
                            self.assertGreaterEqual(len(ring), 4)
                            self.assertEqual(ring[0], ring[-1])
                            for lon, lat in ring:
                                self.assertTrue(-180 <= lon <= 180 and -90 <= lat <= 90, (lon, lat))
                            # Right-hand rule: outer rings counter-clockwise, holes clockwise.
                            self.assertEqual(twice_area(ring) > 0, n == 0, rule)
                            # No edge takes the long way round: the antimeridian is a cut. Only
                            # along a pole's line does an edge run from one side to the other.
                            for a, b in zip(ring, ring[1:]):
                                if abs(b[0] - a[0]) > 180:
                                    self.assertTrue(abs(a[1]) == abs(b[1]) == 90, (rule, a, b))

    def test_circle_points_lie_at_the_radius(self):
        for name, m in self.maps.items():
            with self.subTest(map=name):
                for f in self.features(m, "circle"):
                    p = f["properties"]
                    on_circle = 0
                    for polygon in rings_of(f["geometry"]):
                        for lon, lat in polygon[0]:
                            if is_border_corner((lon, lat)):
                                continue
                            d = haversine(p["latitude"], p["longitude"], lat, lon)
                            self.assertAlmostEqual(d / p["radius_mi"], 1.0, delta=0.001, msg=(lon, lat))
                            on_circle += 1
                    self.assertGreaterEqual(on_circle, 64)

    def test_sector_points_lie_in_its_wedge(self):
        for name, m in self.maps.items():
            with self.subTest(map=name):
                for f in self.features(m, "sector"):
                    p = f["properties"]
                    if f["geometry"] is None:
                        continue
                    lon0, lat0 = p["station"]
                    outer = p["drawn_to_mi"] if p["open"] else p["outer_range_mi"]
                    self.assertEqual(p["open"], p["outer_range_mi"] == 0)
                    sweep = (p["angle2"] - p["angle1"]) % 360 or 360
                    for polygon in rings_of(f["geometry"]):
                        for lon, lat in polygon[0]:
                            d = haversine(lat0, lon0, lat, lon)
                            self.assertLessEqual(d, outer * 1.001)
                            self.assertGreaterEqual(d, p["inner_range_mi"] * 0.999)
                            if d > 0.01:
                                turn = (bearing(lat0, lon0, lat, lon) - p["angle1"]) % 360
                                self.assertTrue(turn <= sweep + 0.01 or turn >= 359.99, (lon, lat, turn))

    def test_rectangle_is_the_box_between_its_corners(self):
        for name, m in self.maps.items():
            with self.subTest(map=name):
                for f in self.features(m, "rectangle"):
                    p = f["properties"]
                    ring = rings_of(f["geometry"])[0][0]
                    self.assertEqual(min(q[1] for q in ring), min(p["latitude1"], p["latitude2"]))
                    self.assertEqual(max(q[1] for q in ring), max(p["latitude1"], p["latitude2"]))
                    self.assertEqual(min(q[0] for q in ring), min(p["longitude1"], p["longitude2"]))
                    self.assertEqual(max(q[0] for q in ring), max(p["longitude1"], p["longitude2"]))

    def test_shapes_across_the_antimeridian_are_cut_there(self):
        rules = {f["properties"]["rule"]: f for f in self.maps["dateline"].data["features"] if "rule" in f["properties"]}
        for rule in (1, 2):  # the circle and the sector
            with self.subTest(rule=rule):
                parts = rules[rule]["geometry"]["coordinates"]
                self.assertEqual(rules[rule]["geometry"]["type"], "MultiPolygon")
                self.assertEqual(len(parts), 2)
                edges = sorted(180 if max(q[0] for q in part[0]) == 180 else -180 for part in parts)
                self.assertEqual(edges, [-180, 180])
                for part in parts:
                    self.assertTrue(all(q[0] > 0 for q in part[0]) or all(q[0] < 0 for q in part[0]))

    def test_shapes_around_a_pole_are_closed_along_its_line(self):
        rules = {f["properties"]["rule"]: f for f in self.maps["polar"].data["features"] if "rule" in f["properties"]}
        for rule, pole in ((1, 90), (2, -90)):
            with self.subTest(rule=rule):
                geometry = rules[rule]["geometry"]
                self.assertEqual(geometry["type"], "Polygon")
                self.assertIn([180, pole], geometry["coordinates"][0])
                self.assertIn([-180, pole], geometry["coordinates"][0])


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG without interlacing, as rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, step)])
        previous = line
    return rows


def share_of(pixel, colour):
    """How much of colour lies over the background in pixel, and how far the
    pixel lies from that mix: a half-transparent area, or two of them, gives
    a share between 0.4 and 1 and hardly any distance."""
    span = [c - b for c, b in zip(colour, BACKGROUND)]
    share = sum((p - b) * s for p, b, s in zip(pixel, BACKGROUND, span)) / sum(s * s for s in span)
    mix = [b + share * s for b, s in zip(BACKGROUND, span)]
    return share, math.dist(pixel, mix)


class SvgMap(unittest.TestCase):
    """The SVG, rendered in headless Chromium."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.pictures = {}
        for name, rules, config in (("sample", FILTERS, STATION_CFG), ("dateline", DATELINE, DATELINE_CFG),
                                    ("polar", POLAR, None)):
            done, out = run_map(cls.folder.name, name + ".svg", rules, config)
            if done.returncode != 0:
                raise AssertionError("zuvdigi map %s: status %d\n%s%s" % (name, done.returncode, done.stdout,
                                                                           done.stderr))
            root = ElementTree.parse(out).getroot()
            width, height = int(float(root.get("width"))), int(float(root.get("height")))
            png = os.path.join(cls.folder.name, name + ".png")
            subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                            "--no-first-run", "--disable-background-networking", "--disable-component-update",
                            "--disable-sync", "--user-data-dir=" + os.path.join(cls.folder.name, "profile-" + name),
                            "--force-device-scale-factor=1", "--hide-scrollbars",
                            "--window-size=%d,%d" % (width, height), "--screenshot=" + png, "file://" + out],
                           capture_output=True, check=True)
            cls.pictures[name] = (root, read_png(png), out)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def pixel(self, name, lat, lon):
        """The pixel at a place, by the projection the picture states."""
        root, rows, _ = self.pictures[name]
        centre = float(root.get("data-centre-lon"))
        mean = float(root.get("data-mean-lat"))
        scale = float(root.get("data-scale"))
        x0, y0 = (float(v) for v in root.get("data-origin").split())
        dlon = (lon - centre + 180) % 360 - 180
        x = x0 + dlon * scale * max(math.cos(math.radians(mean)), 0.05)
        y = y0 - lat * scale
        self.assertTrue(0 <= x < len(rows[0]) and 0 <= y < len(rows), (lat, lon, x, y))
        return rows[int(y)][int(x)]

    def assert_colour(self, name, lat, lon, colour):
        pixel = self.pixel(name, lat, lon)
        share, distance = share_of(pixel, colour)
        self.assertTrue(0.4 <= share <= 1.02 and distance < 16, (name, lat, lon, pixel, share, distance))

    def assert_background(self, name, lat, lon):
        pixel = self.pixel(name, lat, lon)
        self.assertLess(math.dist(pixel, BACKGROUND), 6, (name, lat, lon, pixel))

    def test_the_centre_of_a_pass_circle_has_the_pass_colour(self):
        self.assert_colour("sample", 39.75, -105, PASS)  # pass circle 25 39d 45m, -105d
        self.assert_colour("polar", 89.5, 10, PASS)      # the circle around the north pole

    def test_drop_areas_have_the_drop_colour_on_both_sides_of_180(self):
        self.assert_colour("dateline", -16.5, 179.8, DROP)
        self.assert_colour("dateline", -16.5, -179.75, DROP)  # the same circle, east of the antimeridian
        self.assert_colour("dateline", -17.5, -179.5, DROP)   # the sector, east of it
        self.assert_colour("polar", -80, -60, DROP)           # around the south pole

    def test_far_from_every_shape_is_background(self):
        self.assert_background("sample", 41.25, -103.25)
        self.assert_background("sample", 39.35, -103.25)
        self.assert_background("sample", 41.25, -106.1)
        self.assert_background("dateline", -16.2, -179.3)
        self.assert_background("polar", 55, 100)

    def test_the_view_fits_the_shapes_and_does_not_cut_them_at_180(self):
        root, rows, _ = self.pictures["sample"]
        # Every corner of the rectangle and the far end of the open sector are inside the picture.
        for lat, lon in ((40, -106), (39.5, -104.5), (40, -104.5), (39.5, -106)):
            self.pixel("sample", lat, lon)
        # Shapes across the antimeridian are drawn whole, in a view a few degrees wide around it.
        root, rows, _ = self.pictures["dateline"]
        scale = float(root.get("data-scale"))
        mean = float(root.get("data-mean-lat"))
        self.assertLess(len(rows[0]) / (scale * math.cos(math.radians(mean))), 5)
        self.assertGreater(abs(float(root.get("data-centre-lon"))), 179)

    def test_legend_says_how_the_rules_are_read(self):
        root, _, path = self.pictures["sample"]
        texts = " ".join("".join(t.itertext()) for t in root.iter("{http://www.w3.org/2000/svg}text"))
        self.assertIn("not on the map (no position): destin (rule 1), source (rules 2, 3), digi (rules 9, 10).", texts)
        self.assertIn("compass:", texts)
        self.assertIn("sector:", texts)
        self.assertIn("clockwise", texts)
        labels = {"".join(t.itertext()) for t in root.iter("{http://www.w3.org/2000/svg}text")}
        for number in ("4", "5", "6", "7", "8"):
            self.assertIn(number, labels)

    def test_needs_no_network(self):
        for name, (_, _, path) in self.pictures.items():
            with open(path, encoding="utf-8") as f:
                text = f.read()
            self.assertEqual(text.count("http"), 1, name)  # the SVG namespace alone
            self.assertNotIn("href", text, name)
            self.assertNotIn("<image", text, name)


if __name__ == "__main__":
    suites = {"geojson": GeoJsonMap, "svg": SvgMap}
    chosen = sys.argv[1:] or list(suites)
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(suites[c]) for c in chosen)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
