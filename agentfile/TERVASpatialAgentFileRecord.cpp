#include "TERVASpatialAgentFileRecord.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVABlockText.h"
#include "agentfile/TERVADirectorySearch.h"
#include "agentfile/TERVARecordNames.h"

namespace TERVAPP_3_12_0 {

using agentfile::isSpace;
using agentfile::ownedCopy;
using agentfile::OwnedString;
using agentfile::toLowerInPlace;
using agentfile::trimCopy;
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

// ---- Storage --------------------------------------------------------------

struct TERVASpatialAgentFileRecord::TagView {
    TERVAArray<tagInfo*> pairs;
    TagView() = default;
    TagView(const TagView&) = delete;
    TagView& operator=(const TagView&) = delete;
    ~TagView() {
        for (tagInfo* pair : pairs) delete pair;
    }
};

void TERVASpatialAgentFileRecord::Content::clear() {
    pairText.size = 0;
    pairCount = 0;
    text.size = 0;
    root = relative = full = Span();
    files.clear();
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

TERVASpatialAgentFileRecord::Span TERVASpatialAgentFileRecord::Text::addTrimmed(
    const char* s, std::size_t length) {
    const char* begin = s;
    const char* end = s + length;
    agentfile::trimRange(begin, end);
    if (begin == end) return Span();
    return add(begin, static_cast<std::size_t>(end - begin));
}

TERVASpatialAgentFileRecord::Span TERVASpatialAgentFileRecord::Text::addTrimmed(const char* s) {
    return s != nullptr ? addTrimmed(s, std::strlen(s)) : Span();
}

template <typename Visit>
void TERVASpatialAgentFileRecord::visitPairs(Visit&& visit) const {
    if (pairs_ != nullptr) {
        for (unsigned int i = 0; i < pairCount_; ++i)
            if (!visit(i, pairs_[i].name, pairs_[i].value)) return;
        return;
    }
    // Packed: name and value strings one after the other from the arena's
    // start.
    char* at = arena_.get();
    for (unsigned int i = 0; i < pairCount_; ++i) {
        char* name = at;
        at += std::strlen(at) + 1;
        char* value = at;
        at += std::strlen(at) + 1;
        if (!visit(i, name, value)) return;
    }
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

    std::size_t used = 0;  // bytes of the text that the fields refer to
    const auto room = [&used](const Span& span) {
        if (!span.isNull()) used += span.length + 1;
    };
    room(full);
    if (!rootShared) room(content.root);
    if (!relativeShared) room(content.relative);
    for (const Span& name : content.files) room(name);
    const std::size_t pairBytes = content.pairText.size;
    if (used == 0 && pairBytes == 0) return;

    // The pairs go first, as they are. A text that holds little else (as
    // the reader's normally does) is copied whole after them, and the fields
    // point at their offsets; any other is laid out string by string. Either
    // way each string ends in a NUL.
    const Text& text = content.text;
    const bool whole = text.size - used <= used / 8;
    arenaSize_ = pairBytes + (whole ? text.size : used);
    arena_.reset(new char[arenaSize_]);
    files_.reserve(static_cast<unsigned int>(content.files.size()));

    if (pairBytes > 0) std::memcpy(arena_.get(), content.pairText.data.get(), pairBytes);
    pairCount_ = static_cast<unsigned int>(content.pairCount);

    char* const strings = arena_.get() + pairBytes;
    if (whole && text.size > 0) std::memcpy(strings, text.data.get(), text.size);
    char* next = strings;
    const auto place = [whole, strings, &next, &text](const Span& span) -> char* {
        if (span.isNull()) return nullptr;
        if (whole) {
            char* at = strings + span.offset;
            at[span.length] = '\0';
            return at;
        }
        char* at = next;
        std::memcpy(at, text.at(span), span.length);
        at[span.length] = '\0';
        next += span.length + 1;
        return at;
    };
    fullDir_ = place(full);
    rootDir_ = rootShared ? fullDir_ : place(content.root);
    relativeDir_ = relativeShared ? fullDir_ + (content.relative.offset - full.offset)
                                  : place(content.relative);
    for (const Span& name : content.files) files_.append(place(name));
}

void TERVASpatialAgentFileRecord::contentOf(const TERVASpatialAgentFileRecord& other,
                                            Content& content) {
    content.clear();
    other.visitPairs([&content](unsigned int, const char* name, const char* value) {
        content.pairText.add(name);
        content.pairText.add(value);
        ++content.pairCount;
        return true;
    });
    Text& text = content.text;
    content.full = text.add(other.fullDir_);
    // Directories that are the same text as the full one, or its tail, are
    // laid out inside it again.
    const std::size_t fullLength = other.fullDir_ ? std::strlen(other.fullDir_) : 0;
    if (const char* relative = other.relativeDir_) {
        const std::size_t length = std::strlen(relative);
        if (other.fullDir_ != nullptr && length <= fullLength &&
            std::memcmp(other.fullDir_ + fullLength - length, relative, length) == 0) {
            content.relative.offset = content.full.offset + fullLength - length;
            content.relative.length = length;
        } else {
            content.relative = text.add(relative);
        }
    }
    if (other.rootDir_ != nullptr && other.fullDir_ != nullptr &&
        std::strcmp(other.rootDir_, other.fullDir_) == 0) {
        content.root = content.full;
    } else {
        content.root = text.add(other.rootDir_);
    }
    for (const char* name : other.files_) content.files.push_back(text.add(name));
}

void TERVASpatialAgentFileRecord::unpackPairs() {
    if (pairs_ != nullptr || pairCount_ == 0) return;
    const unsigned int capacity = pairCount_ < 4 ? 4 : pairCount_ + pairCount_ / 2;
    std::unique_ptr<Pair[]> unpacked(new Pair[capacity]);
    char* at = arena_.get();
    for (unsigned int i = 0; i < pairCount_; ++i) {
        unpacked[i].name = at;
        at += std::strlen(at) + 1;
        unpacked[i].value = at;
        at += std::strlen(at) + 1;
    }
    pairs_ = unpacked.release();
    pairCapacity_ = capacity;
}

bool TERVASpatialAgentFileRecord::inArena(const void* p) const {
    const char* at = static_cast<const char*>(p);
    return arena_ != nullptr && std::less_equal<const char*>()(arena_.get(), at) &&
           std::less<const char*>()(at, arena_.get() + arenaSize_);
}

void TERVASpatialAgentFileRecord::release(char* s) const {
    if (s != nullptr && !inArena(s)) delete[] s;
}

const TERVAArray<tagInfo*>& TERVASpatialAgentFileRecord::getTags() const {
    if (TagView* view = tagView_.load(std::memory_order_acquire)) return view->pairs;
    std::unique_ptr<TagView> made(new TagView);
    made->pairs.reserve(pairCount_);
    visitPairs([&made](unsigned int, const char* name, const char* value) {
        std::unique_ptr<tagInfo> pair(new tagInfo);
        pair->setTag(name, value);
        made->pairs.append(pair.release());
        return true;
    });
    // Readers on several threads may race to make the view; the first one
    // stored wins and the others are dropped.
    TagView* expected = nullptr;
    if (tagView_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return made.release()->pairs;
    return expected->pairs;
}

void TERVASpatialAgentFileRecord::visitTags(TagVisitor visit, void* context) const {
    visitPairs([visit, context](unsigned int, const char* name, const char* value) {
        return visit(context, name, value);
    });
}

void TERVASpatialAgentFileRecord::dropTagView() const {
    // Only called by changes of the record, which nobody reads meanwhile.
    if (tagView_.load(std::memory_order_relaxed) != nullptr)
        delete tagView_.exchange(nullptr, std::memory_order_acq_rel);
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
    wildcardUsed_ = other.wildcardUsed_;
    wildcardPattern_ = other.wildcardPattern_;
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
    clearTags();
    clearFiles();
    clearDirectories();
    arena_.reset();
    arenaSize_ = 0;
    wildcardUsed_ = false;
    wildcardPattern_.clear();
    swapContents(other);
    other.setStatus(0);
    return *this;
}

TERVASpatialAgentFileRecord::~TERVASpatialAgentFileRecord() {
    clearTags();
    clearFiles();
    clearDirectories();
}

void TERVASpatialAgentFileRecord::swapContents(TERVASpatialAgentFileRecord& other) noexcept {
    std::swap(pairs_, other.pairs_);
    std::swap(pairCount_, other.pairCount_);
    std::swap(pairCapacity_, other.pairCapacity_);
    std::swap(files_, other.files_);
    std::swap(rootDir_, other.rootDir_);
    std::swap(relativeDir_, other.relativeDir_);
    std::swap(fullDir_, other.fullDir_);
    std::swap(arena_, other.arena_);
    std::swap(arenaSize_, other.arenaSize_);
    std::swap(wildcardUsed_, other.wildcardUsed_);
    wildcardPattern_.swap(other.wildcardPattern_);
    // Swapping is a change of both records, so nobody reads them meanwhile;
    // most records never made a view, and then there is nothing to swap.
    TagView* mine = tagView_.load(std::memory_order_relaxed);
    TagView* theirs = other.tagView_.load(std::memory_order_relaxed);
    if (mine != nullptr || theirs != nullptr) {
        tagView_.store(theirs, std::memory_order_relaxed);
        other.tagView_.store(mine, std::memory_order_relaxed);
    }
}

void TERVASpatialAgentFileRecord::clearTags() {
    dropTagView();
    // Packed pairs live in the arena; an array of pairs and the strings
    // given to the operations do not.
    if (pairs_ != nullptr) {
        for (unsigned int i = 0; i < pairCount_; ++i) {
            release(pairs_[i].name);
            release(pairs_[i].value);
        }
        delete[] pairs_;
    }
    pairs_ = nullptr;
    pairCount_ = pairCapacity_ = 0;
}

void TERVASpatialAgentFileRecord::clearFiles() {
    for (char* name : files_) release(name);
    files_.resize(0);
}

void TERVASpatialAgentFileRecord::clearDirectories() {
    release(rootDir_);
    release(relativeDir_);
    release(fullDir_);
    rootDir_ = relativeDir_ = fullDir_ = nullptr;
}

// ---- Tags -----------------------------------------------------------------

long TERVASpatialAgentFileRecord::indexOf(const char* loweredName) const {
    long found = -1;
    visitPairs([&found, loweredName](unsigned int i, const char* name, const char*) {
        if (std::strcmp(name, loweredName) != 0) return true;
        found = static_cast<long>(i);
        return false;
    });
    return found;
}

const char* TERVASpatialAgentFileRecord::valueOf(const char* loweredName) const {
    const char* found = nullptr;
    visitPairs([&found, loweredName](unsigned int, const char* name, const char* value) {
        if (std::strcmp(name, loweredName) != 0) return true;
        found = value;
        return false;
    });
    return found;
}

void TERVASpatialAgentFileRecord::appendPair(OwnedString name, OwnedString value) {
    unpackPairs();
    if (pairs_ == nullptr || pairCount_ == pairCapacity_) {
        const unsigned int capacity = pairCapacity_ < 4 ? 4 : pairCapacity_ * 2;
        std::unique_ptr<Pair[]> grown(new Pair[capacity]);
        if (pairs_ != nullptr) std::copy(pairs_, pairs_ + pairCount_, grown.get());
        delete[] pairs_;
        pairs_ = grown.release();
        pairCapacity_ = capacity;
    }
    pairs_[pairCount_++] = Pair{name.release(), value.release()};
}

long TERVASpatialAgentFileRecord::appendTag(const char* tagName, const char* tagValue) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return 108870;
    OwnedString name(trimCopy(lowered.get()));
    OwnedString value(trimCopy(tagValue));
    if (!name || !value) return 100001;
    dropTagView();
    appendPair(std::move(name), std::move(value));
    return 0;
}

const char* TERVASpatialAgentFileRecord::getTag(const char* tagName) const {
    const OwnedString lowered = loweredCopy(tagName);
    if (!lowered) return nullptr;
    if (isReserved(lowered)) return fullDir_;
    return valueOf(lowered.get());
}

long TERVASpatialAgentFileRecord::changeTag(const char* tagName, const char* tagValue) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return 108878;
    const long index = lowered ? indexOf(lowered.get()) : -1;
    if (index < 0) return appendTag(tagName, tagValue);
    // The pair was found by its name, which is therefore the lowered name
    // already; only the value changes.
    OwnedString value(trimCopy(tagValue));
    if (!value) return 100001;
    dropTagView();
    unpackPairs();
    release(pairs_[index].value);
    pairs_[index].value = value.release();
    return 0;
}

long TERVASpatialAgentFileRecord::removeTag(const char* tagName) {
    const OwnedString lowered = loweredCopy(tagName);
    if (isReserved(lowered)) return 108887;
    const long found = lowered ? indexOf(lowered.get()) : -1;
    if (found < 0) return 0;
    dropTagView();
    unpackPairs();
    const unsigned int index = static_cast<unsigned int>(found);
    release(pairs_[index].name);
    release(pairs_[index].value);
    for (unsigned int i = index + 1; i < pairCount_; ++i) pairs_[i - 1] = pairs_[i];
    --pairCount_;
    return 0;
}

TERVAArray<char*> TERVASpatialAgentFileRecord::getRecordTags() const {
    // Copies are made into owning holders first, so none leaks if one
    // allocation fails; only then are they handed over to the array.
    NameList copies;
    copies.names.reserve(pairCount_);
    visitPairs([&copies](unsigned int, const char* name, const char*) {
        copies.names.push_back(ownedCopy(name));
        return true;
    });
    TERVAArray<char*> names;
    names.reserve(static_cast<unsigned int>(copies.names.size()));
    for (OwnedString& name : copies.names) names.append(name.release());
    return names;
}

// ---- Directories ----------------------------------------------------------

long TERVASpatialAgentFileRecord::setDirAbsolute(const char* directory) {
    if (directory == nullptr) return 108872;
    OwnedString full = ownedCopy(directory);
    clearDirectories();
    fullDir_ = full.release();
    return 0;
}

long TERVASpatialAgentFileRecord::setDirRelative(const char* rootDirectory,
                                                 const char* relativeDirectory) {
    if (rootDirectory == nullptr) return 108872;
    OwnedString root = ownedCopy(rootDirectory);
    OwnedString relative = ownedCopy(relativeDirectory);
    OwnedString full =
        relative ? joinDirectory(rootDirectory, relativeDirectory) : ownedCopy(rootDirectory);
    clearDirectories();
    rootDir_ = root.release();
    relativeDir_ = relative.release();
    fullDir_ = full.release();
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
    wildcardPattern_.clear();
}

std::vector<std::string> TERVASpatialAgentFileRecord::getFilePaths() const {
    std::vector<std::string> paths;
    if (!wildcardPattern_.empty()) {
        // The search splits the pattern at its last separator, too.
        const std::size_t cut = wildcardPattern_.find_last_of("/\\");
        const std::string prefix = agentfile::platformPath(wildcardPattern_.substr(0, cut + 1));
        for (agentfile::DirectorySearch search(wildcardPattern_.c_str()); search.next();)
            paths.push_back(prefix + search.name());
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    const bool asTheyStand = fullDir_ == nullptr || std::strcmp(fullDir_, "N/A") == 0;
    std::string directory = asTheyStand ? std::string() : agentfile::platformPath(fullDir_);
    if (!directory.empty() && directory.back() != agentfile::platformSeparator())
        directory += agentfile::platformSeparator();
    paths.reserve(files_.getCount());
    for (const char* name : files_) paths.push_back(directory + name);
    return paths;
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

namespace {

// Whether `name` is the short lower-case `word`; a plain loop is cheaper
// than a library call for such names.
bool isWord(const char* name, const char* word) {
    while (*word != '\0' && *name == *word) {
        ++name;
        ++word;
    }
    return *name == '\0' && *word == '\0';
}

}  // namespace

long TERVASpatialAgentFileRecord::composeBlock(BlockText& block) const {
    const char* layerName = nullptr;
    visitPairs([&layerName](unsigned int, const char* name, const char* value) {
        if (!isWord(name, "layername")) return true;
        layerName = value;
        return false;
    });
    if (layerName == nullptr) return 108879;
    if (files_.getCount() == 0) return 108871;
    if (fullDir_ == nullptr) return 108872;

    block.append("LayerName:");
    block.appendLineText(layerName, false);
    block.append('\n');
    visitPairs([&block](unsigned int, const char* name, const char* value) {
        if (isWord(name, "layername")) {
            // Written first; checked as every other pair.
            block.checkLineText(name);
            block.checkLineText(value);
            return true;
        }
        block.append('\t');
        block.appendLineText(name, false);
        // A pair named "file" or "directory" (read from "File :x") would read
        // back as a File or directory line; a blank before the colon keeps it
        // an ordinary tag (trimmed away again when it is read).
        if (isWord(name, "file") || isWord(name, "directory")) block.append(' ');
        block.append(':');
        block.appendLineText(value, false);
        block.append('\n');
        return true;
    });
    const char* directoryLine = fullDir_;
    if (rootDir_ != nullptr) directoryLine = relativeDir_ ? relativeDir_ : "ROOTDIR";
    block.append("\tdirectory:");
    block.appendLineText(directoryLine, true);
    block.append('\n');
    for (const char* name : files_) {
        // "File:" alone reads back as an error; a blank reads back as the
        // empty name.
        if (*name != '\0') {
            block.append("\t\tFile:");
        } else {
            block.append("\t\tFile: ");
        }
        block.appendLineText(name, true);
        block.append('\n');
    }
    block.append('\n');
    return block.carried() ? 0 : 108932;
}

long TERVASpatialAgentFileRecord::checkWrite() const {
    BlockText checking(false);
    return composeBlock(checking);
}

long TERVASpatialAgentFileRecord::BlockText::writeAll(
    const TERVAArray<TERVASpatialAgentFileRecord>& records, FILE* file) {
    constexpr std::size_t kBatch = std::size_t{1} << 16;
    BlockText blocks(true);
    for (unsigned int i = 0; i < records.getCount(); ++i) {
        const long status = records[i].composeBlock(blocks);
        if (status != 0) return status;
        if (blocks.size() >= kBatch) blocks.flushTo(file);
    }
    blocks.flushTo(file);
    return 0;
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
