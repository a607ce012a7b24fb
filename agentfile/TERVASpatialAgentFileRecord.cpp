#include "TERVASpatialAgentFileRecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVABlockText.h"
#include "agentfile/TERVADirectorySearch.h"
#include "agentfile/TERVAMemoryAdvice.h"
#include "agentfile/TERVAOrderedWriter.h"
#include "agentfile/TERVARecordStorage.h"
#include "agentfile/TERVAStatusCodes.h"
#include "agentfile/TERVATagLine.h"

namespace TERVAPP_3_12_0 {

using agentfile::ownedCopy;
using agentfile::OwnedString;
using agentfile::toLowerInPlace;
using agentfile::trimCopy;
using tagInfo = TERVASpatialAgent::tagInfo;

namespace {

// A lower-cased copy of a tag name (null for a null name).
OwnedString loweredCopy(const char* tagName) {
    OwnedString lowered = ownedCopy(tagName);
    toLowerInPlace(lowered.get());
    return lowered;
}

bool isReserved(const OwnedString& loweredName) {
    return loweredName && loweredName.get() == agentfile::kDirectoryTag;
}

// The string after `s` in a run of NUL-terminated strings.
const char* after(const char* s) { return s + std::strlen(s) + 1; }

}  // namespace

// ---- Storage --------------------------------------------------------------

TERVASpatialAgentFileRecord::Details::~Details() {
    clearPairs();
    clearFiles();
    dropTagView();
}

void TERVASpatialAgentFileRecord::Details::clearPairs() {
    for (Pair& pair : pairs) {
        if (pair.ownsName) delete[] pair.name;
        if (pair.ownsValue) delete[] pair.value;
    }
    pairs.clear();
}

void TERVASpatialAgentFileRecord::Details::clearFiles() {
    if (filesOwned)
        for (char* name : files) delete[] name;
    files.resize(0);
    filesOwned = false;
}

void TERVASpatialAgentFileRecord::Details::dropTagView() {
    // Only called by changes of the record, which nobody reads meanwhile.
    if (TERVAArray<tagInfo*>* view = tagView.exchange(nullptr, std::memory_order_acq_rel)) {
        for (tagInfo* pair : *view) delete pair;
        delete view;
    }
}

void TERVASpatialAgentFileRecord::Content::clear() {
    pairText.size = 0;
    pairCount = 0;
    text.size = 0;
    root = relative = full = Span();
    files.clear();
}

std::size_t TERVASpatialAgentFileRecord::Content::textSize() const {
    std::size_t size = pairText.size;
    for (const Span& name : files) size += name.length + 1;
    return size;
}

void* TERVASpatialAgentFileRecord::operator new[](std::size_t size) {
    return agentfile::allocateFilledWhole(size);
}

void TERVASpatialAgentFileRecord::operator delete[](void* block) noexcept {
    agentfile::releaseFilledWhole(block);
}

void TERVASpatialAgentFileRecord::Content::writeText(char* out) const {
    if (pairText.size > 0) std::memcpy(out, pairText.data.get(), pairText.size);
    out += pairText.size;
    for (const Span& name : files) {
        std::memcpy(out, text.at(name), name.length);
        out[name.length] = '\0';
        out += name.length + 1;
    }
}

const char* TERVASpatialAgentFileRecord::Content::copyTo(const Span& span, char*& next) const {
    if (span.isNull()) return nullptr;
    char* at = next;
    std::memcpy(at, text.at(span), span.length);
    at[span.length] = '\0';
    next += span.length + 1;
    return at;
}

void TERVASpatialAgentFileRecord::Text::grow(std::size_t more) {
    const std::size_t wanted = std::max(size + more, capacity < 256 ? 256 : capacity * 2);
    std::unique_ptr<char[]> grown(new char[wanted]);
    if (size > 0) std::memcpy(grown.get(), data.get(), size);
    data = std::move(grown);
    capacity = wanted;
}

TERVASpatialAgentFileRecord::Span TERVASpatialAgentFileRecord::Text::addJoined(
    const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    reserve(aLength + 1 + bLength + 1);
    const Span span{size, aLength + 1 + bLength};
    char* at = data.get() + size;
    std::memcpy(at, a, aLength);
    at[aLength] = '\\';
    std::memcpy(at + aLength + 1, b, bLength);
    at[span.length] = '\0';
    size += span.length + 1;
    return span;
}

TERVASpatialAgentFileRecord::Span TERVASpatialAgentFileRecord::Text::add(const char* s) {
    return s != nullptr ? add(s, std::strlen(s)) : Span();
}

template <typename Visit>
void TERVASpatialAgentFileRecord::forEachPair(Visit&& visit) const {
    const Details* details = details_.load(std::memory_order_acquire);
    if (details != nullptr && details->pairsChanged) {
        for (std::size_t i = 0; i < details->pairs.size(); ++i)
            if (!visit(static_cast<unsigned int>(i), details->pairs[i].name,
                       details->pairs[i].value))
                return;
        return;
    }
    char* at = text_;
    for (unsigned int i = 0; i < pairCount_; ++i) {
        char* name = at;
        char* value = const_cast<char*>(after(name));
        at = const_cast<char*>(after(value));
        if (!visit(i, name, value)) return;
    }
}

template <typename Visit>
void TERVASpatialAgentFileRecord::forEachFile(Visit&& visit) const {
    if (const Details* details = details_.load(std::memory_order_acquire)) {
        for (char* name : details->files)
            if (!visit(name)) return;
        return;
    }
    // The names follow the pairs as the text holds them.
    const char* at = text_;
    for (unsigned int i = 0; i < pairCount_; ++i) at = after(after(at));
    for (unsigned int i = 0; i < fileCount_; ++i) {
        char* name = const_cast<char*>(at);
        at = after(at);
        if (!visit(name)) return;
    }
}

TERVASpatialAgentFileRecord::Details& TERVASpatialAgentFileRecord::details() const {
    if (Details* made = details_.load(std::memory_order_acquire)) return *made;
    std::unique_ptr<Details> made(new Details);
    made->files.reserve(fileCount_);
    forEachFile([&made](char* name) {
        made->files.append(name);
        return true;
    });
    // Readers on several threads may race to make the details; the first
    // one stored wins and the others are dropped.
    Details* expected = nullptr;
    if (details_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected;
}

const TERVASpatialAgentFileRecord::Directories& TERVASpatialAgentFileRecord::directories() const {
    static const Directories none;
    const Directories* entry = directoriesEntry();
    return entry != nullptr ? *entry : none;
}

void TERVASpatialAgentFileRecord::pack(const Content& content) {
    // Where the relative and the root directory lie when they share the
    // full directory's bytes: its tail, or all of it.
    const Span& full = content.full;
    const auto within = [&full](const Span& part) {
        return !part.isNull() && !full.isNull() && part.offset >= full.offset &&
               part.offset + part.length == full.offset + full.length;
    };
    const bool rootShared = within(content.root) && content.root.offset == full.offset;
    const bool relativeShared = within(content.relative);
    const bool hasDirectories =
        !full.isNull() || !content.root.isNull() || !content.relative.isNull();

    std::size_t directoryBytes = 0;
    const auto room = [&directoryBytes](const Span& span) {
        if (!span.isNull()) directoryBytes += span.length + 1;
    };
    room(full);
    if (!rootShared) room(content.root);
    if (!relativeShared) room(content.relative);

    // The arena: the text, then (aligned) the directories' entry and their
    // strings.
    const std::size_t textSize = content.textSize();
    const std::size_t align = alignof(Directories);
    const std::size_t entryAt = (textSize + align - 1) / align * align;
    const std::size_t size =
        hasDirectories ? entryAt + sizeof(Directories) + directoryBytes : textSize;
    if (size == 0) return;
    char* const arena = new char[size];
    text_ = arena;
    addFlags(Flags::kOwnsText);
    content.writeText(arena);
    pairCount_ = static_cast<unsigned int>(content.pairCount);
    fileCount_ = static_cast<unsigned int>(content.files.size());
    if (!hasDirectories) return;

    Directories* entry = new (arena + entryAt) Directories;
    char* next = arena + entryAt + sizeof(Directories);
    const auto place = [&next, &content](const Span& span) { return content.copyTo(span, next); };
    entry->full = place(full);
    entry->root = rootShared ? entry->full : place(content.root);
    entry->relative = relativeShared ? entry->full + (content.relative.offset - full.offset)
                                     : place(content.relative);
    setDirectoriesEntry(entry);
}

void TERVASpatialAgentFileRecord::adopt(char* text, std::size_t pairCount, std::size_t fileCount,
                                        const Directories* directories) {
    text_ = text;
    pairCount_ = static_cast<unsigned int>(pairCount);
    fileCount_ = static_cast<unsigned int>(fileCount);
    setDirectoriesEntry(directories);
}

void TERVASpatialAgentFileRecord::contentOf(const TERVASpatialAgentFileRecord& other,
                                            Content& content) {
    content.clear();
    other.forEachPair([&content](unsigned int, const char* name, const char* value) {
        content.pairText.add(name);
        content.pairText.add(value);
        ++content.pairCount;
        return true;
    });
    Text& text = content.text;
    const Directories& directories = other.directories();
    content.full = text.add(directories.full);
    // Directories that are the same text as the full one, or its tail, are
    // laid out inside it again.
    const std::size_t fullLength = directories.full ? std::strlen(directories.full) : 0;
    if (const char* relative = directories.relative) {
        const std::size_t length = std::strlen(relative);
        if (directories.full != nullptr && length <= fullLength &&
            std::memcmp(directories.full + fullLength - length, relative, length) == 0) {
            content.relative.offset = content.full.offset + fullLength - length;
            content.relative.length = length;
        } else {
            content.relative = text.add(relative);
        }
    }
    if (directories.root != nullptr && directories.full != nullptr &&
        std::strcmp(directories.root, directories.full) == 0) {
        content.root = content.full;
    } else {
        content.root = text.add(directories.root);
    }
    other.forEachFile([&content](const char* name) {
        content.files.push_back(content.text.add(name));
        return true;
    });
}

std::vector<TERVASpatialAgentFileRecord::Pair>& TERVASpatialAgentFileRecord::changeablePairs() {
    Details& made = details();
    made.dropTagView();
    if (!made.pairsChanged) {
        made.pairs.reserve(pairCount_ + 1);
        forEachPair([&made](unsigned int, char* name, char* value) {
            made.pairs.push_back(Pair{name, value, false, false});
            return true;
        });
        made.pairsChanged = true;
    }
    return made.pairs;
}

const TERVAArray<tagInfo*>& TERVASpatialAgentFileRecord::getTags() const {
    Details& made = details();
    if (TERVAArray<tagInfo*>* view = made.tagView.load(std::memory_order_acquire)) return *view;
    std::unique_ptr<TERVAArray<tagInfo*>> view(new TERVAArray<tagInfo*>);
    view->reserve(pairCount_);
    try {
        forEachPair([&view](unsigned int, const char* name, const char* value) {
            std::unique_ptr<tagInfo> pair(new tagInfo);
            pair->setTag(name, value);
            view->append(pair.release());
            return true;
        });
    } catch (...) {
        for (tagInfo* pair : *view) delete pair;
        throw;
    }
    TERVAArray<tagInfo*>* expected = nullptr;
    if (made.tagView.compare_exchange_strong(expected, view.get(), std::memory_order_acq_rel))
        return *view.release();
    for (tagInfo* pair : *view) delete pair;
    return *expected;
}

void TERVASpatialAgentFileRecord::visitTags(TagVisitor visit, void* context) const {
    forEachPair([visit, context](unsigned int, const char* name, const char* value) {
        return visit(context, name, value);
    });
}

// ---- Construction, copying, destruction -----------------------------------

TERVASpatialAgentFileRecord::TERVASpatialAgentFileRecord() = default;

// Delegating to the default constructor makes the record complete before the
// body runs, so the destructor releases whatever was copied if an allocation
// fails half-way.
TERVASpatialAgentFileRecord::TERVASpatialAgentFileRecord(const TERVASpatialAgentFileRecord& other)
    : TERVASpatialAgentFileRecord() {
    Content content;
    contentOf(other, content);
    pack(content);
    addFlags(other.flags() & Flags::kWildcardUsed);
    if (const char* pattern = other.getWildcardPattern()) details().wildcardPattern = pattern;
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
    // This record's contents go first; the swap then leaves `other` with
    // none, as a default record.
    clear();
    swapContents(other);
    other.setStatus(0);
    return *this;
}

TERVASpatialAgentFileRecord::~TERVASpatialAgentFileRecord() { clear(); }

void TERVASpatialAgentFileRecord::clear() {
    // A change of the record, which nobody reads meanwhile.
    delete details_.load(std::memory_order_relaxed);
    details_.store(nullptr, std::memory_order_relaxed);
    if (flags() & Flags::kOwnsDirectories)
        delete[] reinterpret_cast<const char*>(directoriesEntry());
    if (flags() & Flags::kOwnsText) delete[] text_;
    text_ = nullptr;
    pairCount_ = fileCount_ = 0;
    directoriesAndFlags_ = 0;
}

void TERVASpatialAgentFileRecord::swapContents(TERVASpatialAgentFileRecord& other) noexcept {
    std::swap(text_, other.text_);
    std::swap(pairCount_, other.pairCount_);
    std::swap(fileCount_, other.fileCount_);
    std::swap(directoriesAndFlags_, other.directoriesAndFlags_);
    // Swapping is a change of both records, so nobody reads them meanwhile.
    Details* mine = details_.load(std::memory_order_relaxed);
    Details* theirs = other.details_.load(std::memory_order_relaxed);
    if (mine != nullptr || theirs != nullptr) {
        details_.store(theirs, std::memory_order_relaxed);
        other.details_.store(mine, std::memory_order_relaxed);
    }
}

// ---- Tags -----------------------------------------------------------------

long TERVASpatialAgentFileRecord::indexOf(const char* loweredName) const {
    long found = -1;
    forEachPair([&found, loweredName](unsigned int i, const char* name, const char*) {
        if (std::strcmp(name, loweredName) != 0) return true;
        found = static_cast<long>(i);
        return false;
    });
    return found;
}

const char* TERVASpatialAgentFileRecord::valueOf(const char* loweredName) const {
    const char* found = nullptr;
    forEachPair([&found, loweredName](unsigned int, const char* name, const char* value) {
        if (std::strcmp(name, loweredName) != 0) return true;
        found = value;
        return false;
    });
    return found;
}

long TERVASpatialAgentFileRecord::appendTag(const char* tagName, const char* tagValue) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return TERVAStatus::DIRECTORY_TAG_RESERVED;
    OwnedString name(trimCopy(lowered.get()));
    OwnedString value(trimCopy(tagValue));
    if (!name || !value) return TERVAStatus::EMPTY_TAG;
    std::vector<Pair>& pairs = changeablePairs();
    pairs.reserve(pairs.size() + 1);
    pairs.push_back(Pair{name.release(), value.release(), true, true});
    return 0;
}

const char* TERVASpatialAgentFileRecord::getTag(const char* tagName) const {
    if (tagName == nullptr) return nullptr;
    // The stored names are lower-cased: each is compared with `tagName`
    // lower-cased as it goes, so that a look-up makes no copy.
    const std::string_view wanted(tagName);
    if (agentfile::equalsIgnoringCase(wanted, agentfile::kDirectoryTag)) return directories().full;
    const char* found = nullptr;
    forEachPair([&found, wanted](unsigned int, const char* name, const char* value) {
        if (!agentfile::equalsIgnoringCase(wanted, name)) return true;
        found = value;
        return false;
    });
    return found;
}

long TERVASpatialAgentFileRecord::changeTag(const char* tagName, const char* tagValue) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return TERVAStatus::DIRECTORY_TAG_NOT_CHANGED;
    const long index = lowered ? indexOf(lowered.get()) : -1;
    if (index < 0) return appendTag(tagName, tagValue);
    // The pair was found by its name, which is therefore the lowered name
    // already; only the value changes.
    OwnedString value(trimCopy(tagValue));
    if (!value) return TERVAStatus::EMPTY_TAG;
    Pair& pair = changeablePairs()[static_cast<std::size_t>(index)];
    if (pair.ownsValue) delete[] pair.value;
    pair.value = value.release();
    pair.ownsValue = true;
    return 0;
}

long TERVASpatialAgentFileRecord::removeTag(const char* tagName) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return TERVAStatus::DIRECTORY_TAG_NOT_REMOVED;
    const long found = lowered ? indexOf(lowered.get()) : -1;
    if (found < 0) return 0;
    std::vector<Pair>& pairs = changeablePairs();
    Pair& pair = pairs[static_cast<std::size_t>(found)];
    if (pair.ownsName) delete[] pair.name;
    if (pair.ownsValue) delete[] pair.value;
    pairs.erase(pairs.begin() + found);
    return 0;
}

TERVAArray<char*> TERVASpatialAgentFileRecord::getRecordTags() const {
    // Copies are made into owning holders first, so none leaks if one
    // allocation fails; only then are they handed over to the array.
    std::vector<OwnedString> copies;
    forEachPair([&copies](unsigned int, const char* name, const char*) {
        copies.push_back(ownedCopy(name));
        return true;
    });
    TERVAArray<char*> names;
    names.reserve(static_cast<unsigned int>(copies.size()));
    for (OwnedString& name : copies) names.append(name.release());
    return names;
}

// ---- Directories ----------------------------------------------------------

const char* TERVASpatialAgentFileRecord::getRootDirectory() const { return directories().root; }
const char* TERVASpatialAgentFileRecord::getRelativeDir() const { return directories().relative; }
const char* TERVASpatialAgentFileRecord::getFullDir() const { return directories().full; }

void TERVASpatialAgentFileRecord::setDirectories(const char* root, const char* relative,
                                                 const char* full) {
    // One block: the entry, then the strings (the full one joined from root
    // and relative when `full` is null and both are given).
    const std::size_t rootLength = root ? std::strlen(root) : 0;
    const std::size_t relativeLength = relative ? std::strlen(relative) : 0;
    const std::size_t fullLength =
        full ? std::strlen(full) : (relative ? rootLength + 1 + relativeLength : rootLength);
    const std::size_t size = sizeof(Directories) + (root ? rootLength + 1 : 0) +
                             (relative ? relativeLength + 1 : 0) + fullLength + 1;
    char* const block = new char[size];
    Directories* entry = new (block) Directories;
    char* next = block + sizeof(Directories);
    const auto place = [&next](const char* s, std::size_t length) -> const char* {
        char* at = next;
        std::memcpy(at, s, length);
        at[length] = '\0';
        next += length + 1;
        return at;
    };
    if (root != nullptr) entry->root = place(root, rootLength);
    if (relative != nullptr) entry->relative = place(relative, relativeLength);
    if (full != nullptr) {
        entry->full = place(full, fullLength);
    } else if (relative != nullptr) {
        char* at = next;
        std::memcpy(at, root, rootLength);
        at[rootLength] = '\\';
        std::memcpy(at + rootLength + 1, relative, relativeLength + 1);
        entry->full = at;
    } else {
        entry->full = place(root, rootLength);
    }
    if (flags() & Flags::kOwnsDirectories)
        delete[] reinterpret_cast<const char*>(directoriesEntry());
    setDirectoriesEntry(entry);
    addFlags(Flags::kOwnsDirectories);
}

long TERVASpatialAgentFileRecord::setDirAbsolute(const char* directory) {
    if (directory == nullptr) return TERVAStatus::LAYER_WITHOUT_DIRECTORY;
    setDirectories(nullptr, nullptr, directory);
    return 0;
}

long TERVASpatialAgentFileRecord::setDirRelative(const char* rootDirectory,
                                                 const char* relativeDirectory) {
    if (rootDirectory == nullptr) return TERVAStatus::LAYER_WITHOUT_DIRECTORY;
    setDirectories(rootDirectory, relativeDirectory, nullptr);
    return 0;
}

// ---- Files ----------------------------------------------------------------

const TERVAArray<char*>& TERVASpatialAgentFileRecord::getFileList(long& status) const {
    status = 0;
    return details().files;
}

void TERVASpatialAgentFileRecord::visitFiles(FileVisitor visit, void* context) const {
    forEachFile([visit, context](const char* name) { return visit(context, name); });
}

void TERVASpatialAgentFileRecord::visitMeasured(MeasuredPairVisitor visitPair,
                                                MeasuredFileVisitor visitFile,
                                                void* context) const {
    // The walk of forEachPair and forEachFile, each string measured once:
    // where one ends, the next begins.
    const auto measured = [](const char* text) { return MeasuredString{text, std::strlen(text)}; };
    const Details* details = details_.load(std::memory_order_acquire);
    const char* at = text_;
    if (details != nullptr && details->pairsChanged) {
        if (visitPair != nullptr)
            for (const Pair& pair : details->pairs)
                if (!visitPair(context, measured(pair.name), measured(pair.value))) return;
    } else if (visitPair != nullptr || details == nullptr) {
        for (unsigned int i = 0; i < pairCount_; ++i) {
            const MeasuredString name = measured(at);
            const MeasuredString value = measured(name.text + name.length + 1);
            at = value.text + value.length + 1;
            if (visitPair != nullptr && !visitPair(context, name, value)) return;
        }
    }
    if (visitFile == nullptr) return;
    if (details != nullptr) {
        for (const char* name : details->files)
            if (!visitFile(context, measured(name))) return;
        return;
    }
    for (unsigned int i = 0; i < fileCount_; ++i) {
        const MeasuredString name = measured(at);
        at = name.text + name.length + 1;
        if (!visitFile(context, name)) return;
    }
}

unsigned int TERVASpatialAgentFileRecord::getFileCount() const {
    if (const Details* made = details_.load(std::memory_order_acquire))
        return made->files.getCount();
    return fileCount_;
}

bool TERVASpatialAgentFileRecord::wasWcUsed() const {
    return (flags() & Flags::kWildcardUsed) != 0;
}

const char* TERVASpatialAgentFileRecord::getWildcardPattern() const {
    const Details* made = details_.load(std::memory_order_acquire);
    return made != nullptr && !made->wildcardPattern.empty() ? made->wildcardPattern.c_str()
                                                             : nullptr;
}

void TERVASpatialAgentFileRecord::setFileList(TERVAArray<char*>& fileNames) {
    if (fileNames.getCount() == 0) return;
    for (const char* name : fileNames)
        if (name == nullptr) return;
    // Everything is made before anything is released, so that a failed
    // allocation leaves the old list as it was.
    std::vector<OwnedString> copies;
    copies.reserve(fileNames.getCount());
    for (const char* name : fileNames) copies.push_back(ownedCopy(name));
    TERVAArray<char*> adopted;
    adopted.reserve(static_cast<unsigned int>(copies.size()));
    Details& made = details();
    for (OwnedString& name : copies) adopted.append(name.release());
    made.clearFiles();
    made.files = std::move(adopted);
    made.filesOwned = true;
    made.wildcardPattern.clear();
}

std::vector<std::string> TERVASpatialAgentFileRecord::getFilePaths() const {
    std::vector<std::string> paths;
    if (const char* pattern = getWildcardPattern()) {
        // The search splits the pattern at its last separator, too.
        const std::string wildcard = pattern;
        const std::size_t cut = wildcard.find_last_of("/\\");
        const std::string prefix = agentfile::platformPath(wildcard.substr(0, cut + 1));
        for (agentfile::DirectorySearch search(pattern); search.next();)
            paths.push_back(prefix + search.name());
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    const char* full = directories().full;
    const bool asTheyStand = full == nullptr || full == agentfile::kNotApplicableText;
    std::string directory = asTheyStand ? std::string() : agentfile::platformPath(full);
    if (!directory.empty() && directory.back() != agentfile::platformSeparator())
        directory += agentfile::platformSeparator();
    paths.reserve(getFileCount());
    forEachFile([&paths, &directory](const char* name) {
        paths.push_back(directory + name);
        return true;
    });
    return paths;
}

// ---- Writing and ordering -------------------------------------------------

namespace {

// Whether `name` is the short lower-case `word`; a plain loop is cheaper
// than measuring `name` first.
bool isWord(const char* name, std::string_view word) {
    for (char c : word)
        if (*name++ != c) return false;
    return *name == '\0';
}

// The text of a block's directory line: relative to the root directory
// when there is one.
const char* directoryLineText(const char* root, const char* relative, const char* full) {
    if (root == nullptr) return full;
    return relative ? relative : agentfile::kRootDirText.data();
}

}  // namespace

long TERVASpatialAgentFileRecord::composeBlock(BlockText& block) const {
    // The pairs come from the changed array or from the record's text. In
    // the text, each string starts after the NUL of the one before, which
    // the copy of that string finds: the text is walked once, and the file
    // names are where the pairs end.
    const Details* details = details_.load(std::memory_order_acquire);
    const Pair* changed = nullptr;
    std::size_t pairCount = pairCount_;
    if (details != nullptr && details->pairsChanged) {
        changed = details->pairs.data();
        pairCount = details->pairs.size();
    }
    constexpr std::size_t kLayerNameSize = agentfile::kLayerNameTag.size() + 1;

    // The first pair named "layername", whose value is written first.
    std::size_t layerIndex = 0;
    const char* layerName = nullptr;
    for (const char* at = text_; layerIndex < pairCount; ++layerIndex) {
        const char* name = changed ? changed[layerIndex].name : at;
        if (isWord(name, agentfile::kLayerNameTag)) {
            layerName = changed ? changed[layerIndex].value : name + kLayerNameSize;
            break;
        }
        if (!changed) at = after(after(at));
    }
    if (layerName == nullptr) return TERVAStatus::LAYER_WITHOUT_NAME;
    if ((details != nullptr ? details->files.getCount() : fileCount_) == 0)
        return TERVAStatus::LAYER_WITHOUT_FILES;
    const Directories& directories = this->directories();
    if (directories.full == nullptr) return TERVAStatus::LAYER_WITHOUT_DIRECTORY;
    constexpr long kRefused = TERVAStatus::NOT_WRITABLE_AS_LINE;

    const char* const layerEnd = block.appendLine(agentfile::kLayerNameLine, layerName, false);
    if (layerEnd == nullptr) return kRefused;
    const char* at = text_;
    for (std::size_t i = 0; i < pairCount; ++i) {
        const char* name = changed ? changed[i].name : at;
        if (i == layerIndex) {  // written above
            at = layerEnd;
            continue;
        }
        if (isWord(name, agentfile::kLayerNameTag)) {
            // Never repeated; checked as every other pair.
            at = BlockText::checkLineText(changed ? changed[i].value : name + kLayerNameSize);
            if (at == nullptr) return kRefused;
            continue;
        }
        // A pair named "file" or "directory" (read from "File :x") would read
        // back as a File or directory line; a blank before the colon keeps it
        // an ordinary tag (trimmed away again when it is read).
        const bool blank =
            isWord(name, agentfile::kFileTag) || isWord(name, agentfile::kDirectoryTag);
        at = block.appendPair(name, changed ? changed[i].value : nullptr, blank);
        if (at == nullptr) return kRefused;
    }

    if (block.appendLine(
            agentfile::kDirectoryLine,
            directoryLineText(directories.root, directories.relative, directories.full),
            true) == nullptr)
        return kRefused;

    // "File:" alone reads back as an error; a blank reads back as the empty
    // name. Returns the byte after the name's NUL, or null.
    const auto appendFile = [&block](const char* name) {
        return block.appendLine(*name != '\0' ? agentfile::kFileLine : agentfile::kEmptyFileLine,
                                name, true);
    };
    if (details != nullptr) {
        for (const char* name : details->files)
            if (appendFile(name) == nullptr) return kRefused;
    } else {
        for (unsigned int i = 0; i < fileCount_; ++i)
            if ((at = appendFile(at)) == nullptr) return kRefused;
    }
    block.append('\n');
    return 0;
}

long TERVASpatialAgentFileRecord::checkWrite() const {
    // A text the loader laid out came from the file's lines: each string is
    // one line, the file names are trimmed and a "layername" pair is there.
    // Only what composeBlock() checks besides, in its order, can refuse it.
    if (!(flags() & Flags::kOwnsText) && text_ != nullptr &&
        details_.load(std::memory_order_acquire) == nullptr) {
        if (fileCount_ == 0) return TERVAStatus::LAYER_WITHOUT_FILES;
        const Directories& directories = this->directories();
        if (directories.full == nullptr) return TERVAStatus::LAYER_WITHOUT_DIRECTORY;
        const char* line =
            directoryLineText(directories.root, directories.relative, directories.full);
        return BlockText::checkLineText(line) != nullptr && agentfile::isTrimmed(line)
                   ? 0
                   : TERVAStatus::NOT_WRITABLE_AS_LINE;
    }
    BlockText checking(false);
    return composeBlock(checking);
}

long TERVASpatialAgentFileRecord::BlockText::writeAll(
    const TERVAArray<TERVASpatialAgentFileRecord>& records, FILE* file) {
    // Pieces of 8192 blocks: a piece is composed while those before it are
    // written, on up to three threads besides this one, which writes.
    constexpr std::size_t kPieceRecords = 8192;
    const std::size_t count = records.getCount();
    const std::size_t pieces = (count + kPieceRecords - 1) / kPieceRecords;
    const unsigned workers = agentfile::workersFor(pieces);
    return agentfile::writeInOrder(
        file, pieces, workers, [] { return std::unique_ptr<BlockText>(new BlockText(true)); },
        [&records, count](std::size_t piece, BlockText& blocks) {
            const std::size_t end = std::min(count, (piece + 1) * kPieceRecords);
            for (std::size_t i = piece * kPieceRecords; i < end; ++i) {
                const long status = records[static_cast<unsigned int>(i)].composeBlock(blocks);
                if (status != 0) return status;
            }
            return 0L;
        });
}

long TERVASpatialAgentFileRecord::write(FILE* file) {
    BlockText block(true);
    const long status = composeBlock(block);
    if (status != 0) return status;
    block.flushTo(file);
    return 0;
}

long TERVASpatialAgentFileRecord::reorderRecords(const TERVAArray<const char*>& layerNames,
                                                 TERVAArray<TERVASpatialAgentFileRecord>& records) {
    if (layerNames.getCount() != records.getCount()) return TERVAStatus::NAMES_AND_RECORDS_DIFFER;

    // The records are looked up in an unchanged copy, so that moving one
    // never loses another that is still to be placed. The index keeps, for
    // each layer name, the first record that carries it.
    const TERVAArray<TERVASpatialAgentFileRecord> original(records);
    std::unordered_map<std::string_view, unsigned int> firstWithName;
    firstWithName.reserve(original.getCount());
    for (unsigned int i = 0; i < original.getCount(); ++i) {
        const char* name = original[i].valueOf(agentfile::kLayerNameTag.data());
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
