// Builds the map of an agent file through the installed library and the
// plug-ins of its plug-in directory, draws it through the installed
// rendering library and prints the size of the PNG.
#include <cstdio>
#include <string>

#include "TERVAMapRenderer.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpatialAgent.h"

using namespace TERVAPP_3_12_0;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    TERVAPlugInLoader loader;
    loader.loadDefaultDirectories();
    TERVASpatialAgent agent(argv[1]);
    TERVASpOCol objects;
    long status = agent.getStatus();
    if (status != 0) return 1;
    const TERVASpoTType<TERVAMap> map = agent.createMap(TERVASession(), objects, status);
    if (status != 0 || map == nullptr || map->getCover() == nullptr) return 1;
    const TERVAMapRenderer renderer(*map, &objects);
    TERVARenderRequest request;
    request.cover = *map->getCover();
    request.width = 64;
    request.height = 64;
    std::string png;
    status = renderer.render(request, TERVAMapRenderer::PNG, png);
    if (status != 0) return 1;
    std::printf("png = %zu bytes\n", png.size());
    return 0;
}
