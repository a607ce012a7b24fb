// Drawing maps with TERVAMapRenderer beside the floor of Cairo alone
// drawing the same shapes: the rings and points already projected to
// pixels, read once into memory, filled and stroked with the same styles on
// an image surface of the same size. Both sides stop at the pixel buffer:
// no PNG encoding in the timing.
//
//   BM_RenderCountries   Natural Earth's countries (python3-geopandas, as
//                        fetched by scripts/fetch-testdata) at 1024 x 512
//   BM_RenderTownTiles   the example town's vector layers in 256 x 256
//                        tiles, 16 tiles in turn
//   BM_RenderPoints      one layer of N points (a disc each) at 1024 x 1024
//
// The maps are built once per process by the GDAL plug-in (the plug-in of
// the build tree, TERVA_GDAL_PLUGIN), as an application builds them.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TERVAGeometry.h"
#include "TERVALayerQuery.h"
#include "TERVAMapRenderer.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialQueryResult.h"
#include "TERVAVectorDisplayAttributes.h"
#include "bench_data.h"
#include "bench_timing.h"

using namespace TERVAPP_3_12_0;
using terva_bench::Clock;
using terva_bench::PairTiming;
using terva_bench::secondsBetween;

namespace {

// ---- Maps -------------------------------------------------------------------------

struct BuiltMap {
    // Members are destroyed in reverse order, so the map goes first, then the object collection,
    // and the agent that made them last. Keep this order of declaration.
    std::unique_ptr<TERVASpatialAgent> agent;
    TERVASpOCol objects;
    TERVASpoTType<TERVAMap> map;
};

// The static's initialiser runs once per process and keeps its outcome, so a failed load is not
// tried again. Failure prints a message on every call but does not stop the caller; buildMap goes
// on to its own status checks.
void loadPlugIn() {
    static const bool loaded = [] {
        GDALAllRegister();
        TERVAPlugInLoader loader;
        return loader.load(TERVA_GDAL_PLUGIN) == 0;
    }();
    if (!loaded) std::fprintf(stderr, "cannot load %s\n", TERVA_GDAL_PLUGIN);
}

// The map of an agent file with one vector layer "shapes" of `file`.
std::unique_ptr<BuiltMap> buildMap(const std::string& agentPath) {
    loadPlugIn();
    auto built = std::make_unique<BuiltMap>();
    built->agent = std::make_unique<TERVASpatialAgent>(agentPath.c_str());
    long status = built->agent->getStatus();
    // Runs only when the agent file was read with status 0. After a failure there the map stays
    // null, and the check below turns either case into a null result for the caller.
    if (status == 0) built->map = built->agent->createMap(TERVASession(), built->objects, status);
    if (status != 0 || built->map == nullptr) return nullptr;
    return built;
}

// Writes a one-layer agent file into the scratch directory and returns its path. The agent file is
// named after the data file, so "points10000.gpkg" gives "points10000.gpkg.agent", and the same
// data file name overwrites the earlier agent file.
std::string oneLayerAgent(const std::string& directory, const std::string& file) {
    const std::string path = terva_bench::scratch().file(file + ".agent");
    FILE* out = std::fopen(path.c_str(), "w");
    // The layer name "shapes" is what BM_RenderCountries and BM_RenderPoints ask for by name, so a
    // change here has to be made there too.
    std::fprintf(out,
                 "Version:1.0\nformat:gdal\nrootdir:.\n\nLayerName:shapes\n\tdirectory:%s\n"
                 "\t\tFile:%s\n",
                 directory.c_str(), file.c_str());
    std::fclose(out);
    return path;
}

// Built on the first call and kept until the process ends. A null result is kept as well, and
// renderBesideFloor then reports it as an error on every run.
BuiltMap* countriesMap() {
    static const std::unique_ptr<BuiltMap> map = [] {
        const std::string folder =
            std::string(TERVA_TESTDATA_DIR) +
            "/python3-geopandas/usr/lib/python3/dist-packages/geopandas/datasets/"
            "naturalearth_lowres";
        return buildMap(oneLayerAgent(folder, "naturalearth_lowres.shp"));
    }();
    return map.get();
}

BuiltMap* townMap() {
    static const std::unique_ptr<BuiltMap> map =
        buildMap(std::string(TERVA_SOURCE_DIR) + "/examples/town.agent");
    return map.get();
}

// A GeoPackage of `count` points spread pseudo-randomly over 0..1000.
BuiltMap* pointsMap(long count) {
    // One map per count, since the benchmark library may call a job several times while it settles
    // the number of iterations. A slot is filled only after the data is written, so a failed write
    // leaves it null and the next call tries again.
    static std::map<long, std::unique_ptr<BuiltMap>> maps;
    std::unique_ptr<BuiltMap>& slot = maps[count];
    if (slot) return slot.get();
    const std::string name = "points" + std::to_string(count) + ".gpkg";
    const std::string path = terva_bench::scratch().file(name);
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRSpatialReference reference;
    reference.importFromEPSG(3857);
    OGRLayer* layer = dataset->CreateLayer("points", &reference, wkbPoint, nullptr);
    // Seeding with the count makes the points repeatable: the same count gives the same sequence
    // on each run with the same standard library.
    std::mt19937_64 random(count);
    std::uniform_real_distribution<double> place(0.0, 1000.0);
    // One transaction around all the inserts spares a commit per point, which would dominate the
    // set-up at a million points. The flag short-circuits: after the first failure no further
    // feature is written and the commit is skipped.
    bool written = layer->StartTransaction() == OGRERR_NONE;
    for (long i = 0; i < count; ++i) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        OGRPoint point(place(random), place(random));
        // SetGeometry stores a copy, so the point may live on the stack.
        feature->SetGeometry(&point);
        written = written && layer->CreateFeature(feature.get()) == OGRERR_NONE;
    }
    written = written && layer->CommitTransaction() == OGRERR_NONE;
    // Closes the dataset, which writes out what is still pending. It has to happen before buildMap
    // opens the same file by its path.
    dataset.reset();
    if (!written) return nullptr;
    slot = buildMap(oneLayerAgent(terva_bench::scratch().path(), name));
    return slot.get();
}

// ---- The floor: Cairo alone -------------------------------------------------------

// One shape in pixels: rings (closed) of a polygon, one line string, or a
// point as a single pair.
struct PixelShape {
    // Decides how drawFloor treats the parts: a POINT becomes a filled disc, a POLYGON is closed,
    // filled and stroked, and anything else is stroked as an open line.
    TERVAGeometry::GEOMTYPE type;
    std::vector<std::vector<double>> parts;  // x0, y0, x1, y1 ... per ring
};

// The members of every vector layer of `map` that meet `cover`, in pixels
// of a width x height picture, with each layer's look, as the renderer
// draws them.
struct PixelLayer {
    // Keeps its default values when the layer has no vector display attributes on the map.
    TERVAVectorDisplayAttributes look;
    std::vector<PixelShape> shapes;
};

// Queries each named layer for the cover, then converts every geometry found to pixel coordinates.
// The result follows the order of `layers`, which is also the order drawFloor paints in.
// renderBesideFloor calls this before its timed loop, and shapeCount uses it merely to count.
std::vector<PixelLayer> project(TERVAMap& map, const TERVACover& cover, unsigned int width,
                                unsigned int height, const std::vector<std::string>& layers) {
    // Pixels per map unit, separately for each axis. The world cover at 1024 x 512 gives 1024 /
    // 360 and 512 / 180, both about 2.84; a town tile of 250 x 200 units at 256 x 256 gives 1.024
    // across and 1.28 down. The cover must have a width and height above zero.
    const double sx = width / (cover.getMaxX() - cover.getMinX());
    const double sy = height / (cover.getMaxY() - cover.getMinY());
    std::vector<PixelLayer> out;
    std::vector<double> xy;
    for (const std::string& name : layers) {
        PixelLayer layer;
        if (const auto* look =
                dynamic_cast<const TERVAVectorDisplayAttributes*>(map.getDispAtts(name.c_str())))
            layer.look = *look;
        TERVALayerQuery query(map);
        query.appendPredicate(name.c_str());
        long status = 0;
        const TERVAType<TERVAQueryResult> result =
            query.execute(status, true, TERVAQuery::INDEXED, &cover);
        // A result of another class, or none, gives a null pointer here and so a layer without
        // shapes.
        const auto* ids = dynamic_cast<const TERVASpatialQueryResult*>(result.ptr());
        std::vector<TERVAObjectId> sorted;
        if (ids != nullptr) sorted.assign(ids->getIds().begin(), ids->getIds().end());
        // Sorting by id fixes the drawing order whatever order the query returns, which matters
        // where shapes overlap.
        std::sort(sorted.begin(), sorted.end());
        for (const TERVAObjectId& id : sorted) {
            const TERVASpoType object = map.getObject(id, status);
            const TERVAType<TERVAGeometry> geometry = object->getGeometry(status);
            PixelShape shape{geometry->getType(), {}};
            // Takes x and y in turn, so the input must have an even length. The y axis is turned
            // over because pixel rows count downwards: with the world cover, latitude 90 lands on
            // row 0 and latitude -90 on 512.
            const auto toPixels = [&](const std::vector<double>& in) {
                std::vector<double> px(in.size());
                for (std::size_t i = 0; i < in.size(); i += 2) {
                    px[i] = (in[i] - cover.getMinX()) * sx;
                    px[i + 1] = (cover.getMaxY() - in[i + 1]) * sy;
                }
                return px;
            };
            if (const auto* point = dynamic_cast<const TERVAPointGeometry*>(geometry.ptr())) {
                shape.parts.push_back(toPixels({point->getX(), point->getY()}));
            } else if (const auto* line =
                           dynamic_cast<const TERVALineStringGeometry*>(geometry.ptr())) {
                line->getXY(xy);
                shape.parts.push_back(toPixels(xy));
            } else if (const auto* polygon =
                           dynamic_cast<const TERVAPolygonGeometry*>(geometry.ptr())) {
                // Ring 0 comes in addition to the holes, hence the <=: a polygon without holes
                // runs the loop once, one with two holes three times. `xy` is a reused buffer, and
                // toPixels returns a new vector, so each part keeps its own values.
                for (unsigned int ring = 0; ring <= polygon->getHoleCount(); ++ring) {
                    polygon->getRingXY(ring, xy);
                    shape.parts.push_back(toPixels(xy));
                }
            }
            layer.shapes.push_back(std::move(shape));
        }
        out.push_back(std::move(layer));
    }
    return out;
}

// Cairo wants components from 0 to 1, so the colour bytes are divided by 255, while the alpha is
// passed on unscaled.
void colour(cairo_t* cr, const TERVARGBColour& c) {
    unsigned char r, g, b;
    c.getRGBc(r, g, b);
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, c.getAlpha());
}

// Draws the layers on a new image surface and returns a pixel of it, so
// that nothing is optimised away.
unsigned char drawFloor(const std::vector<PixelLayer>& layers, unsigned int width,
                        unsigned int height) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    cairo_t* cr = cairo_create(surface);
    // With the even-odd rule, a hole inside its outer ring stays empty whichever way the rings
    // wind, provided all rings of a polygon are in one path when it is filled.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const PixelLayer& layer : layers) {
        const TERVAVectorDisplayAttributes& look = layer.look;
        // No transformation is set on the context, so the pen width counts directly in pixels.
        cairo_set_line_width(cr, look.getPenWidth());
        cairo_set_line_join(cr, look.getJoinStyle() == TERVAPen::JOINROUND ? CAIRO_LINE_JOIN_ROUND
                                                                           : CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr, look.getCapStyle() == TERVAPen::CAPROUND ? CAIRO_LINE_CAP_ROUND
                                                                        : CAIRO_LINE_CAP_BUTT);
        for (const PixelShape& shape : layer.shapes) {
            if (shape.type == TERVAGeometry::POINT) {
                // The point size is a diameter, hence the half. The disc takes the pen colour and
                // has no outline; cairo_fill also clears the path, so the next shape starts
                // afresh.
                cairo_arc(cr, shape.parts[0][0], shape.parts[0][1], look.getPointSize() / 2, 0,
                          2 * M_PI);
                colour(cr, look.getPenColour());
                cairo_fill(cr);
                continue;
            }
            // Gathers all parts into one path before painting, as the fill rule above requires.
            // Each part needs at least one coordinate pair.
            for (const std::vector<double>& part : shape.parts) {
                cairo_move_to(cr, part[0], part[1]);
                for (std::size_t i = 2; i < part.size(); i += 2)
                    cairo_line_to(cr, part[i], part[i + 1]);
                // Closing joins the last corner to the first with the line join; an open line
                // string gets caps at its ends instead.
                if (shape.type == TERVAGeometry::POLYGON) cairo_close_path(cr);
            }
            if (shape.type == TERVAGeometry::POLYGON) {
                colour(cr, look.getBrushColour());
                // Preserves the path for the stroke that follows, which paints the outline over
                // the fill and then clears the path.
                cairo_fill_preserve(cr);
            }
            colour(cr, look.getPenColour());
            cairo_stroke(cr);
        }
    }
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char kept = cairo_image_surface_get_data(surface)[0];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return kept;
}

// ---- The jobs ---------------------------------------------------------------------

// Renders each of `covers` in turn, beside the floor for the same cover.
void renderBesideFloor(benchmark::State& state, BuiltMap* built,
                       const std::vector<TERVACover>& covers, unsigned int width,
                       unsigned int height, const std::vector<std::string>& layers,
                       double shapesPerPicture) {
    if (built == nullptr) {
        state.SkipWithError("the map cannot be built (is the test data fetched?)");
        return;
    }
    const TERVAMapRenderer renderer(*built->map, &built->objects);
    // Querying and projecting happen here, ahead of the timed loop, so the floor's time holds
    // nothing but Cairo's drawing.
    std::vector<std::vector<PixelLayer>> floors;
    for (const TERVACover& cover : covers)
        floors.push_back(project(*built->map, cover, width, height, layers));
    TERVARenderRequest request;
    request.width = width;
    request.height = height;
    request.layers = layers;
    PairTiming timing;
    std::size_t next = 0;
    unsigned long kept = 0;
    for (auto _ : state) {
        const std::size_t c = next++ % covers.size();
        request.cover = covers[c];
        // Each side goes first every other time, so that neither always
        // finds the caches as the other left them.
        long status = 0;
        double library = 0, floor = 0;
        for (int side = 0; side < 2; ++side) {
            const auto t0 = Clock::now();
            // `next` was already raised above. In the first iteration it is 1, so side 0 draws the
            // floor and side 1 renders; in the second it is 2 and the renderer goes first.
            if ((side == 0) == (next % 2 == 0)) {
                TERVARenderedImage image;
                status = renderer.render(request, image);
                library = secondsBetween(t0, Clock::now());
            } else {
                kept += drawFloor(floors[c], width, height);
                floor = secondsBetween(t0, Clock::now());
            }
        }
        // A failed iteration is left out of both sums. SkipWithError does not leave the loop by
        // itself, so the break is needed.
        if (status != 0) {
            state.SkipWithError("the renderer failed");
            break;
        }
        timing.library += library;
        timing.floor += floor;
        // The jobs are registered with UseManualTime, so this value alone becomes the benchmark's
        // time and the floor's share stays out of it.
        state.SetIterationTime(library);
    }
    benchmark::DoNotOptimize(kept);
    // The final 0 leaves out the bytes_per_s counter, as a picture has no input size to report.
    timing.report(state, "render_per_floor", shapesPerPicture, "shapes_per_s", 0);
}

// Counts members rather than rings, so a polygon with holes adds one. The picture size only scales
// coordinates and does not change the count. Without a map it returns 0, and renderBesideFloor
// then reports the error.
double shapeCount(BuiltMap* built, const TERVACover& cover, unsigned int width, unsigned int height,
                  const std::vector<std::string>& layers) {
    if (built == nullptr) return 0;
    double count = 0;
    for (const PixelLayer& layer : project(*built->map, cover, width, height, layers))
        count += static_cast<double>(layer.shapes.size());
    return count;
}

void BM_RenderCountries(benchmark::State& state) {
    BuiltMap* built = countriesMap();
    const TERVACover world(-180, -90, 180, 90);
    renderBesideFloor(state, built, {world}, 1024, 512, {"shapes"},
                      shapeCount(built, world, 1024, 512, {"shapes"}));
}
BENCHMARK(BM_RenderCountries)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RenderTownTiles(benchmark::State& state) {
    BuiltMap* built = townMap();
    // The floor paints in this order, so places end up over buildings, and buildings over roads.
    const std::vector<std::string> layers = {"roads", "buildings", "places"};
    std::vector<TERVACover> tiles;
    // Sixteen tiles of 250 x 200 units cover 0..1000 by 0..800, beginning with the lowest y. The
    // last one, row 3 and column 3, spans 750..1000 by 600..800.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            tiles.emplace_back(column * 250.0, row * 200.0, column * 250.0 + 250,
                               row * 200.0 + 200);
    // The timing report multiplies one figure by the number of iterations, so it gets the average
    // per tile. A shape that meets two tiles counts in both, as it is drawn in both.
    double shapes = 0;
    for (const TERVACover& tile : tiles) shapes += shapeCount(built, tile, 256, 256, layers);
    renderBesideFloor(state, built, tiles, 256, 256, layers, shapes / tiles.size());
}
BENCHMARK(BM_RenderTownTiles)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_RenderPoints(benchmark::State& state) {
    BuiltMap* built = pointsMap(state.range(0));
    const TERVACover all(0, 0, 1000, 1000);
    // The cover is the whole range the points are drawn from, so the count is known from the
    // argument and no shapeCount is needed.
    renderBesideFloor(state, built, {all}, 1024, 1024, {"shapes"},
                      static_cast<double>(state.range(0)));
    state.counters["points"] = static_cast<double>(state.range(0));
}
// Each argument is a point count with its own GeoPackage and map, built by pointsMap on first use
// and outside the measured time.
BENCHMARK(BM_RenderPoints)
    ->ArgName("points")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
