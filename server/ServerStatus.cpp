/*
 * Turns the map server's status codes into fixed sentences; the texts are literals, so callers
 * never free them, but must test for null before making a std::string.
 */
#include "ServerStatus.h"

namespace terva_server {

const char* serverStatusText(long status) {
    switch (status) {
        case kServerCannotListen:
            return "the server cannot listen on that address and port";
        case kServerUnknownCrs:
            return "the map's coordinate system is unknown to PROJ";
        case kServerNoLeaflet:
            return "Leaflet (libjs-leaflet) is not installed: the web page shows no map";
        case kServerDuplicateName:
            return "two served agent files have the same name";
        default:
            return nullptr;
    }
}

}  // namespace terva_server
