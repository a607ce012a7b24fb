#include "TERVASpatialAgentFileRecord.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "TERVAAgentFileText.h"
#include "TERVARecordNames.h"

namespace TERVAPP_3_12_0 {

using agentfile::copyString;
using agentfile::OwnedString;
using agentfile::ownedCopy;
using agentfile::toLowerInPlace;
using tagInfo = TERVASpatialAgent::tagInfo;

namespace {

const char kReservedName[] = "directory";

// A lower-cased copy of a tag name (null for a null name).
OwnedString loweredCopy(const char* tagName) {
    OwnedString lowered = ownedCopy(tagName);
    toLowerInPlace(lowered.get());
    return lowered;
}

bool isReserved(const OwnedString& loweredName) {
    return loweredName && std::strcmp(loweredName.get(), kReservedName) == 0;
}

// root + one backslash + relative, as a new string.
OwnedString joinDirectory(const char* root, const char* relative) {
    const size_t rootLength = std::strlen(root);
    const size_t relativeLength = std::strlen(relative);
    OwnedString joined(new char[rootLength + 1 + relativeLength + 1]);
    std::memcpy(joined.get(), root, rootLength);
    joined[rootLength] = '\\';
    std::memcpy(joined.get() + rootLength + 1, relative, relativeLength + 1);
    return joined;
}

}  // namespace

// ---- Construction, copying, destruction -----------------------------------

TERVASpatialAgentFileRecord::TERVASpatialAgentFileRecord() = default;

// Delegating to the default constructor makes the record complete before the
// body runs, so the destructor releases whatever was copied if an allocation
// fails half-way.
TERVASpatialAgentFileRecord::TERVASpatialAgentFileRecord(const TERVASpatialAgentFileRecord& other)
    : TERVASpatialAgentFileRecord() {
    tags_.reserve(other.tags_.getCount());
    for (const tagInfo* pair : other.tags_) tags_.append(new tagInfo(*pair));
    files_.reserve(other.files_.getCount());
    for (const char* name : other.files_) files_.append(copyString(name));
    rootDir_.reset(copyString(other.rootDir_.get()));
    relativeDir_.reset(copyString(other.relativeDir_.get()));
    fullDir_.reset(copyString(other.fullDir_.get()));
    wildcardUsed_ = other.wildcardUsed_;
}

TERVASpatialAgentFileRecord& TERVASpatialAgentFileRecord::operator=(
    const TERVASpatialAgentFileRecord& other) {
    if (this == &other) return *this;
    // Copy first, then swap: this record is untouched if copying fails, and
    // its old contents go with the temporary.
    TERVASpatialAgentFileRecord copy(other);
    swapContents(copy);
    return *this;
}

TERVASpatialAgentFileRecord::TERVASpatialAgentFileRecord(
    TERVASpatialAgentFileRecord&& other) noexcept
    : TERVASpatialAgentFileRecord() {
    swapContents(other);
    setStatus(other.getStatus());
    other.setStatus(0);
}

TERVASpatialAgentFileRecord& TERVASpatialAgentFileRecord::operator=(
    TERVASpatialAgentFileRecord&& other) noexcept {
    if (this == &other) return *this;
    TERVASpatialAgentFileRecord taken(std::move(other));
    swapContents(taken);
    setStatus(taken.getStatus());
    return *this;
}

TERVASpatialAgentFileRecord::~TERVASpatialAgentFileRecord() {
    clearTags();
    clearFiles();
}

void TERVASpatialAgentFileRecord::swapContents(TERVASpatialAgentFileRecord& other) noexcept {
    std::swap(tags_, other.tags_);
    std::swap(files_, other.files_);
    std::swap(rootDir_, other.rootDir_);
    std::swap(relativeDir_, other.relativeDir_);
    std::swap(fullDir_, other.fullDir_);
    std::swap(wildcardUsed_, other.wildcardUsed_);
}

void TERVASpatialAgentFileRecord::clearTags() {
    for (tagInfo* pair : tags_) delete pair;
    tags_.resize(0);
}

void TERVASpatialAgentFileRecord::clearFiles() {
    for (char* name : files_) delete[] name;
    files_.resize(0);
}

// ---- Tags -----------------------------------------------------------------

long TERVASpatialAgentFileRecord::indexOf(const char* loweredName) const {
    for (unsigned int i = 0; i < tags_.getCount(); ++i)
        if (std::strcmp(tags_[i]->getTag(), loweredName) == 0) return static_cast<long>(i);
    return -1;
}

long TERVASpatialAgentFileRecord::appendTag(const char* tagName, const char* tagValue) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return 108870;
    std::unique_ptr<tagInfo> pair(new tagInfo);
    const long status = pair->setTag(lowered.get(), tagValue);
    if (status != 0) return status;
    tags_.append(pair.get());
    pair.release();
    return 0;
}

const char* TERVASpatialAgentFileRecord::getTag(const char* tagName) const {
    const OwnedString lowered = loweredCopy(tagName);
    if (!lowered) return nullptr;
    if (isReserved(lowered)) return fullDir_.get();
    const long index = indexOf(lowered.get());
    return index < 0 ? nullptr : tags_[static_cast<unsigned int>(index)]->getValue();
}

long TERVASpatialAgentFileRecord::changeTag(const char* tagName, const char* tagValue) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return 108878;
    const long index = lowered ? indexOf(lowered.get()) : -1;
    if (index < 0) return appendTag(tagName, tagValue);
    return tags_[static_cast<unsigned int>(index)]->setTag(lowered.get(), tagValue);
}

long TERVASpatialAgentFileRecord::removeTag(const char* tagName) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return 108887;
    const long found = lowered ? indexOf(lowered.get()) : -1;
    if (found < 0) return 0;
    const unsigned int index = static_cast<unsigned int>(found);
    delete tags_[index];
    const unsigned int count = tags_.getCount();
    for (unsigned int i = index + 1; i < count; ++i) tags_[i - 1] = tags_[i];
    tags_.resize(count - 1);
    return 0;
}

TERVAArray<char*> TERVASpatialAgentFileRecord::getRecordTags() const {
    // Copies are made into owning holders first, so none leaks if one
    // allocation fails; only then are they handed over to the array.
    NameList copies;
    copies.names.reserve(tags_.getCount());
    for (const tagInfo* pair : tags_) copies.names.push_back(ownedCopy(pair->getTag()));
    TERVAArray<char*> names;
    names.reserve(static_cast<unsigned int>(copies.names.size()));
    for (OwnedString& name : copies.names) names.append(name.release());
    return names;
}

// ---- Directories ----------------------------------------------------------

long TERVASpatialAgentFileRecord::setDirAbsolute(const char* directory) {
    if (directory == nullptr) return 108872;
    OwnedString full = ownedCopy(directory);
    rootDir_.reset();
    relativeDir_.reset();
    fullDir_ = std::move(full);
    return 0;
}

long TERVASpatialAgentFileRecord::setDirRelative(const char* rootDirectory,
                                                 const char* relativeDirectory) {
    if (rootDirectory == nullptr) return 108872;
    OwnedString root = ownedCopy(rootDirectory);
    OwnedString relative = ownedCopy(relativeDirectory);
    OwnedString full = relative ? joinDirectory(rootDirectory, relativeDirectory)
                                : ownedCopy(rootDirectory);
    rootDir_ = std::move(root);
    relativeDir_ = std::move(relative);
    fullDir_ = std::move(full);
    return 0;
}

// ---- Files ----------------------------------------------------------------

const TERVAArray<char*>& TERVASpatialAgentFileRecord::getFileList(long& status) const {
    status = 0;
    return files_;
}

void TERVASpatialAgentFileRecord::setFileList(TERVAArray<char*>& fileNames) {
    if (fileNames.getCount() == 0) return;
    for (const char* name : fileNames)
        if (name == nullptr) return;
    NameList copies;
    copies.names.reserve(fileNames.getCount());
    for (const char* name : fileNames) copies.names.push_back(ownedCopy(name));
    adoptFileList(copies);
}

void TERVASpatialAgentFileRecord::adoptFileList(NameList& names) {
    // Make room before anything is released, so that a failed allocation
    // leaves the old list as it was.
    TERVAArray<char*> adopted;
    adopted.reserve(static_cast<unsigned int>(names.names.size()));
    for (OwnedString& name : names.names) adopted.append(name.release());
    names.names.clear();
    clearFiles();
    files_ = std::move(adopted);
}

// ---- Writing and ordering -------------------------------------------------

long TERVASpatialAgentFileRecord::write(FILE* file) {
    const char* layerName = getTag("layername");
    if (layerName == nullptr) return 108879;
    if (files_.getCount() == 0) return 108871;
    if (fullDir_ == nullptr) return 108872;

    std::fputs("LayerName:", file);
    std::fputs(layerName, file);
    std::fputc('\n', file);
    for (const tagInfo* pair : tags_) {
        if (std::strcmp(pair->getTag(), "layername") == 0) continue;
        std::fputc('\t', file);
        std::fputs(pair->getTag(), file);
        // A pair named "file" or "directory" (read from "File :x") would read
        // back as a File or directory line; a blank before the colon keeps it
        // an ordinary tag (trimmed away again when it is read).
        if (std::strcmp(pair->getTag(), "file") == 0 ||
            std::strcmp(pair->getTag(), "directory") == 0)
            std::fputc(' ', file);
        std::fputc(':', file);
        std::fputs(pair->getValue(), file);
        std::fputc('\n', file);
    }
    const char* directoryLine = fullDir_.get();
    if (rootDir_ != nullptr) directoryLine = relativeDir_ ? relativeDir_.get() : "ROOTDIR";
    std::fputs("\tdirectory:", file);
    std::fputs(directoryLine, file);
    std::fputc('\n', file);
    for (const char* name : files_) {
        // "File:" alone reads back as an error; a blank reads back as the
        // empty name.
        std::fputs(*name != '\0' ? "\t\tFile:" : "\t\tFile: ", file);
        std::fputs(name, file);
        std::fputc('\n', file);
    }
    std::fputc('\n', file);
    return 0;
}

long TERVASpatialAgentFileRecord::reorderRecords(const TERVAArray<const char*>& layerNames,
                                                 TERVAArray<TERVASpatialAgentFileRecord>& records) {
    if (layerNames.getCount() != records.getCount()) return 108889;

    // The records are looked up in an unchanged copy, so that moving one
    // never loses another that is still to be placed. The index keeps, for
    // each layer name, the first record that carries it.
    const TERVAArray<TERVASpatialAgentFileRecord> original(records);
    std::unordered_map<std::string_view, unsigned int> firstWithName;
    firstWithName.reserve(original.getCount());
    for (unsigned int i = 0; i < original.getCount(); ++i) {
        const char* name = original[i].getTag("layername");
        if (name != nullptr) firstWithName.emplace(name, i);
    }

    for (unsigned int i = 0; i < layerNames.getCount(); ++i) {
        if (layerNames[i] == nullptr) continue;
        const auto found = firstWithName.find(layerNames[i]);
        if (found != firstWithName.end()) records[i] = original[found->second];
    }
    return 0;
}

}  // namespace TERVAPP_3_12_0
