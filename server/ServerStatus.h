#pragma once

// The status codes of the map server ("agentfile serve"), with their texts.

namespace terva_server {

// The address cannot be listened on: no IP address, a port in use, or an
// address of no interface of this machine.
constexpr long kServerCannotListen = 109200;
// A map's coordinate system is unknown to PROJ: it cannot be offered in the
// service's coordinate systems.
constexpr long kServerUnknownCrs = 109201;
// Leaflet's files (Debian's libjs-leaflet) are not installed: the web map
// page cannot show a map (the service itself works).
constexpr long kServerNoLeaflet = 109202;
// Two agent files of the same name (stem) are served: their layer names
// would be the same.
constexpr long kServerDuplicateName = 109203;

// A short sentence for one of the codes above; null for any other code.
const char* serverStatusText(long status);

}  // namespace terva_server
