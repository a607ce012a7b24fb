#pragma once

#include <memory>

#include "TERVALayerExport.h"
#include "TERVAObject.h"
#include "TERVAUString.h"

namespace TERVAPP_3_12_0 {

class TERVAMap;
class TERVASession;
class TERVASpOCol;
class TERVASpatialAgentFileInterface;
class TERVADBConnection;
class TERVADBAttributes;
class TERVAFileImage;
class TERVAImageGeoHeader;
class TERVACoordSystem;
template <typename T>
class TERVASpoTType;
template <typename T>
class TERVAType;

// The entry point for an application that holds the path of an agent file
// and wants a map.
//
// The agent loads the file, keeps the data format named by the header's
// "format" tag, and on request asks the data-type plug-in registered under
// that format to build the map. Plug-ins register their map factories with
// addDataTypePlugIn before any map of their format is asked for; the library
// registers nothing on its own account.
//
// Not thread-safe. The plug-in registry is process-wide and takes no lock:
// registrations must not overlap each other or createMap on other threads.
//
// Defined in agent/: the agent and the plug-in registry in
// TERVASpatialAgent.cpp, registerDatabaseCallbacks in
// TERVADatabaseCallbacks.cpp, registerImageCallbacks in TERVAImageLayers.cpp.
class TERVALAYER_EXPORT TERVASpatialAgent : public TERVAObject {
public:
    // One tag/value pair of the agent file, shared by its header and its
    // records.
    //
    // Both strings are owned heap copies. After a successful setTag both are
    // non-empty and carry no leading or trailing whitespace (the C locale's
    // set: blank, tab, LF, VT, FF, CR). The pair does not lower-case
    // anything: the header and the record lower-case names before they call
    // setTag.
    class TERVALAYER_EXPORT tagInfo {
    public:
        // Both strings null.
        tagInfo();
        // Deep copy of both strings (null stays null).
        tagInfo(const tagInfo& other);
        tagInfo& operator=(const tagInfo& other);
        ~tagInfo();

        // Trims copies of both texts and stores them, releasing the old
        // ones. Returns 0, or 100001 when either text is null, empty or
        // whitespace only; the pair then keeps its previous strings.
        long setTag(const char* tagName, const char* tagValue);

        // The stored strings, owned by the pair; null before the first
        // successful setTag. Valid until the next successful setTag or the
        // pair's destruction.
        const char* getTag() const { return tag_.get(); }
        const char* getValue() const { return value_.get(); }

    private:
        std::unique_ptr<char[]> tag_;
        std::unique_ptr<char[]> value_;
    };

    // A data-type plug-in's map factory. It receives the caller's session
    // and object collection unchanged, the agent's loaded file and the
    // caller's status variable, and returns a handle to the map it built
    // (empty when it built none). What it stores in `status` is what the
    // caller of createMap sees.
    using MapFactory = TERVASpoTType<TERVAMap> (*)(const TERVASession& session,
                                                   TERVASpOCol& objects,
                                                   const TERVASpatialAgentFileInterface& agentFile,
                                                   long& status);

    // Loads the agent file `fileName` and takes its format. The status is 0,
    // the file's loading status (108853: cannot be opened; a header or
    // record reader code: malformed), or 108851 (the header has no "format"
    // tag), or TERVAHostStatus::OUT_OF_MEMORY (209010) when memory ran out
    // while loading. A failed agent keeps its file name and its loaded file.
    explicit TERVASpatialAgent(const char* fileName);
    TERVASpatialAgent(const TERVASpatialAgent&) = delete;
    TERVASpatialAgent& operator=(const TERVASpatialAgent&) = delete;
    ~TERVASpatialAgent() override;

    // The file name as given to the constructor.
    const TERVAUString& getFileName() const { return fileName_; }

    // The header's "format" value (its case kept), or null when the file
    // failed to load or has no such tag. Owned by the agent.
    const char* getFormat() const { return format_.get(); }

    // The loaded agent file (also when loading failed). An agent whose
    // status is TERVAHostStatus::OUT_OF_MEMORY (209010: memory ran out while
    // loading) hands out an interface without header or records.
    const TERVASpatialAgentFileInterface& getFileInterface() const;

    // Builds a map through the factory first registered under the agent's
    // format (compared byte for byte, case-sensitive) and returns its handle;
    // `status` is what the factory set. 108852 and an empty handle when no
    // plug-in is registered under the format. On an agent whose own status
    // is not 0 no factory is called: the result is an empty handle and the
    // agent's status. Each call runs the factory anew.
    TERVASpoTType<TERVAMap> createMap(const TERVASession& session, TERVASpOCol& objects,
                                      long& status);

    // Registers a map factory under `formatName` at the end of the
    // process-wide registry; no check for an existing entry, so the factory
    // registered first for a name builds every map. Names are kept whole,
    // whatever their length. A null name or factory is ignored; so is a
    // registration that finds no memory (the plug-in loader then reports
    // the library as having registered nothing).
    static void addDataTypePlugIn(const char* formatName, MapFactory factory);

    // Forward to TERVASpatialAgentFileInterface::registerDatabaseCallbacks
    // and ::registerImageCallbacks; the same registries.
    static void registerDatabaseCallbacks(
        const char* name,
        TERVAType<TERVADBConnection> (*connectionGetter)(const char*, const char*, const char*,
                                                         long&),
        TERVAType<TERVADBAttributes> (*attributeGetter)(const char*, const char*, const char*,
                                                        const char*, const TERVADBConnection&,
                                                        long&));
    static void registerImageCallbacks(const char* formatName,
                                       void (*opener)(const char*, TERVAImageGeoHeader*&,
                                                      TERVAFileImage*&, const TERVACoordSystem*));

private:
    TERVAUString fileName_;
    std::unique_ptr<char[]> format_;
    std::unique_ptr<TERVASpatialAgentFileInterface> fileInterface_;
};

}  // namespace TERVAPP_3_12_0
