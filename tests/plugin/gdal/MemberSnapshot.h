#pragma once

// What a layer of the GDAL plug-in answers, in a form that two kinds of
// layer (read into memory, or staying in their source) can be compared by:
// each member found by a query as (layer number, feature number, part), its
// cover and every attribute value as text.

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "GdalMapBuild.h"
#include "TERVAArray.h"
#include "TERVADBAttributes.h"
#include "plugins/gdal/GdalIds.h"

namespace terva_test {

using namespace TERVAPP_3_12_0;

struct MemberKey {
    unsigned long long layer, feature, part;
    bool operator==(const MemberKey& o) const {
        return std::tie(layer, feature, part) == std::tie(o.layer, o.feature, o.part);
    }
    bool operator<(const MemberKey& o) const {
        return std::tie(layer, feature, part) < std::tie(o.layer, o.feature, o.part);
    }
};

inline MemberKey keyOf(const TERVAObjectId& id) {
    namespace ids = terva_gdal::ids;
    return {ids::layerOf(id.getValue()), ids::featureOf(id.getValue()),
            ids::partFieldOf(id.getValue())};
}

// One member: its place, cover and attributes ("name=value" each, the
// layer's described attributes, then FID).
struct Member {
    unsigned long long feature = 0, part = 0;
    std::string text;
    bool operator==(const Member& o) const {
        return feature == o.feature && part == o.part && text == o.text;
    }
    bool operator<(const Member& o) const {
        return std::tie(feature, part) < std::tie(o.feature, o.part);
    }
};

inline std::string valueText(const TERVASpatialObject& object, const char* name) {
    bool found = false;
    long status = 0;
    const TERVAType<TERVADataItem> value = object.getAttribute(name, found, status);
    if (!found) return "(not found)";
    if (status != 0) return "(failed " + std::to_string(status) + ")";
    if (value == nullptr) return "(no value)";
    if (const auto* number = dynamic_cast<const TERVANumberItem*>(value.ptr())) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", number->getValue());
        return text;
    }
    const auto* text = dynamic_cast<const TERVATextItem*>(value.ptr());
    return text != nullptr ? text->getText().c_str() : "(other)";
}

inline std::string coverText(const TERVACover* cover) {
    if (cover == nullptr) return "(none)";
    char text[160];
    std::snprintf(text, sizeof text, "%.9g %.9g %.9g %.9g", cover->getMinX(), cover->getMinY(),
                  cover->getMaxX(), cover->getMaxY());
    return text;
}

// The names of the attributes that map's layer `name` describes (the map's
// look-up by name, so on one thread).
inline std::vector<std::string> describedAttributes(TERVAMap& map, const std::string& name,
                                                    long& status) {
    TERVAArray<TERVAMetaAttribute> attributes;
    status =
        dynamic_cast<TERVALayerMap&>(map).getAttribInfo(TERVAUString(name.c_str()), attributes);
    std::vector<std::string> names;
    for (const TERVAMetaAttribute& attribute : attributes)
        names.push_back(attribute.getName().c_str());
    return names;
}

// The members of layer `name` that a layer query of `map` finds in `cover`,
// sorted by (feature, part), each fetched by id from the map, with the
// attributes named. `status` is the first failure (query or fetch). Safe
// from several threads at once on one map.
inline std::vector<Member> snapshot(TERVAMap& map, const std::string& name,
                                    const std::vector<std::string>& attributes,
                                    const TERVACover& cover, long& status) {
    status = 0;
    std::vector<Member> members;
    const std::vector<TERVAObjectId> found = query(map, {name}, cover, status);
    if (status != 0) return members;
    for (const TERVAObjectId& id : found) {
        const TERVASpoType object = map.getObject(id, status);
        if (status != 0) return members;
        const MemberKey key = keyOf(id);
        Member member{key.feature, key.part, ""};
        if (object == nullptr) {
            member.text = "(missing)";
        } else {
            member.text = coverText(object->getCover());
            for (const std::string& attribute : attributes)
                member.text += " " + attribute + "=" + valueText(*object, attribute.c_str());
            member.text += " FID=" + valueText(*object, "FID");
        }
        members.push_back(std::move(member));
    }
    std::sort(members.begin(), members.end());
    return members;
}

inline std::vector<Member> snapshot(TERVAMap& map, const std::string& name, const TERVACover& cover,
                                    long& status) {
    const std::vector<std::string> attributes = describedAttributes(map, name, status);
    if (status != 0) return {};
    return snapshot(map, name, attributes, cover, status);
}

}  // namespace terva_test
