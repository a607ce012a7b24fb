#pragma once

// Building maps with the GDAL plug-in in the plug-in's tests: agent files in
// a temporary directory, the map that TERVASpatialAgent::createMap makes of
// them, queries over it and the attribute values of its members.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TERVADataItem.h"
#include "TERVALayer.h"
#include "TERVALayerMap.h"
#include "TERVALayerQuery.h"
#include "TERVAMap.h"
#include "TERVAPlugInLoader.h"
#include "TERVASession.h"
#include "TERVASpOCol.h"
#include "TERVASpatialAgent.h"
#include "TERVASpatialQueryResult.h"
#include "TERVASpoTType.h"
#include "TestSupport.h"

namespace terva_test {

using namespace TERVAPP_3_12_0;

// An agent file of format "gdal" with the records given; `headerTags` are
// further header lines ("projection:EPSG:4326\n").
inline std::string agentText(const std::string& records, const std::string& headerTags = "") {
    return "Version:1.0\nformat:gdal\nrootdir:.\ntitle:test map\n" + headerTags + "\n" + records;
}

// A record block: layer name, extra tag lines, directory and files.
inline std::string record(const std::string& name, const std::string& directory,
                          const std::vector<std::string>& files, const std::string& tags = "") {
    std::string text = "LayerName:" + name + "\n" + tags + "\tdirectory:" + directory + "\n";
    for (const std::string& file : files) text += "\t\tFile:" + file + "\n";
    return text + "\n";
}

// A map built by the plug-in from an agent file in `dir`.
struct Built {
    long agentStatus = 0;
    long status = 0;
    std::string detail;
    TERVASpoTType<TERVAMap> map;
    TERVASpOCol objects;

    TERVALayerMap& layerMap() const { return dynamic_cast<TERVALayerMap&>(*map); }
};

inline Built build(const TempDir& dir, const std::string& records,
                   const std::string& headerTags = "") {
    writeFile(dir.file("test.agent"), agentText(records, headerTags));
    TERVASpatialAgent agent(dir.file("test.agent").c_str());
    Built built;
    built.agentStatus = agent.getStatus();
    if (built.agentStatus != 0) return built;
    built.map = agent.createMap(TERVASession(), built.objects, built.status);
    built.detail = TERVAPlugInLoader::statusDetail(built.status);
    return built;
}

// The layer named `name` among the objects the factory handed out.
inline const TERVALayer* layerNamed(const TERVASpOCol& objects, const std::string& name) {
    for (const TERVASpoType& object : objects) {
        const auto* layer = dynamic_cast<const TERVALayer*>(object.ptr());
        if (layer != nullptr && name == layer->getLayerName().c_str()) return layer;
    }
    return nullptr;
}

inline std::vector<TERVAObjectId> query(TERVAMap& map, const std::vector<std::string>& layers,
                                        const TERVACover& cover, long& status) {
    TERVALayerQuery query(map);
    for (const std::string& layer : layers) EXPECT_EQ(0, query.appendPredicate(layer.c_str()));
    const TERVAType<TERVAQueryResult> result =
        query.execute(status, false, TERVAQuery::INDEXED, &cover);
    std::vector<TERVAObjectId> ids;
    if (result == nullptr) return ids;
    for (const TERVAObjectId& id : dynamic_cast<TERVASpatialQueryResult&>(*result).getIds())
        ids.push_back(id);
    return ids;
}

inline double numberOf(const TERVASpatialObject& object, const char* name) {
    bool found = false;
    long status = 0;
    const TERVAType<TERVADataItem> value = object.getAttribute(name, found, status);
    const auto* number = dynamic_cast<const TERVANumberItem*>(value.ptr());
    return found && status == 0 && number != nullptr ? number->getValue() : -1.0;
}

inline std::string textOf(const TERVASpatialObject& object, const char* name) {
    bool found = false;
    long status = 0;
    const TERVAType<TERVADataItem> value = object.getAttribute(name, found, status);
    if (!found) return "(not found)";
    if (status != 0) return "(failed)";
    if (value == nullptr) return "(no value)";
    const auto* text = dynamic_cast<const TERVATextItem*>(value.ptr());
    return text != nullptr ? text->getText().c_str() : "(a number)";
}

}  // namespace terva_test
