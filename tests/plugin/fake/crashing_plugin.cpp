// A plug-in for the tool's tests whose registration takes the process down,
// as a broken plug-in can: no status reports that.

#include <cstdlib>

extern "C" __attribute__((visibility("default"))) long terva_plugin_register(void) { std::abort(); }
