// A plug-in for the loader's tests whose registration fails with a code of
// its own (and registers nothing).

extern "C" {

__attribute__((visibility("default"))) long terva_plugin_register(void) { return 777001; }

__attribute__((visibility("default"))) const char* terva_plugin_status_text(long status) {
    return status == 777001 ? "the failing plug-in needs a licence" : nullptr;
}

}  // extern "C"
