/*
 * Holds one tag as an owned name and value; copies duplicate both texts, so no two objects share a
 * buffer, and setTag replaces the pair together.
 */
#include "TERVASpatialAgent.h"
#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVAStatusCodes.h"

namespace TERVAPP_3_12_0 {

using agentfile::copyString;
using agentfile::OwnedString;
using agentfile::trimCopy;

TERVASpatialAgent::tagInfo::tagInfo() = default;

TERVASpatialAgent::tagInfo::tagInfo(const tagInfo& other)
    : tag_(copyString(other.tag_.get())), value_(copyString(other.value_.get())) {}

TERVASpatialAgent::tagInfo& TERVASpatialAgent::tagInfo::operator=(const tagInfo& other) {
    if (this != &other) {
        tag_.reset(copyString(other.tag_.get()));
        value_.reset(copyString(other.value_.get()));
    }
    return *this;
}

TERVASpatialAgent::tagInfo::~tagInfo() = default;

long TERVASpatialAgent::tagInfo::setTag(const char* tagName, const char* tagValue) {
    OwnedString tag(trimCopy(tagName));
    OwnedString value(trimCopy(tagValue));
    // Both trimmed copies are checked before either member changes, so a refused call leaves the
    // previous name and value in place.
    if (!tag || !value) return TERVAStatus::EMPTY_TAG;
    tag_ = std::move(tag);
    value_ = std::move(value);
    return 0;
}

}  // namespace TERVAPP_3_12_0
