/*
 * Holds an agent file's header as an ordered array of name and value pairs, and turns it into text
 * and back. Both read overloads run one line loop, which fills the array and stops in front of the
 * first layer name line, leaving the line source there for whoever reads the records. Names are
 * lowered before they are stored and before they are looked up, so lookups ignore case. Writing
 * checks the pairs first and only then touches the stream. Each pair is a heap object that the
 * array owns through a raw pointer, so copying, removing and clearing handle it by hand.
 */
#include "TERVASpatialAgentFileHeader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVAHeaderReader.h"
#include "agentfile/TERVALineSource.h"
#include "agentfile/TERVAStatusCodes.h"
#include "agentfile/TERVATagLine.h"

namespace TERVAPP_3_12_0 {

using agentfile::isLineText;
using agentfile::LineSource;
using agentfile::nextToken;
using agentfile::ownedCopy;
using agentfile::OwnedString;
using agentfile::TagLine;
using agentfile::toLowerInPlace;
using tagInfo = TERVASpatialAgent::tagInfo;

namespace {

// The banner and title lines start with "#", so they read back as comments and never become tags.
const char kBanner[] = "#**********************************************************\n";
const char kTitle[] = "#          TERVA Spatial Framework Spatial Agent File\n";
const char kDataBanner[] = "#***********************************************************\n";
const char kDataTitle[] = "#          Spatial Data\n";

}  // namespace

TERVASpatialAgentFileHeader::TERVASpatialAgentFileHeader() = default;

// A failed read shows only in the object's status; pairs read before the failing line stay in the
// header.
TERVASpatialAgentFileHeader::TERVASpatialAgentFileHeader(FILE* const file,
                                                         unsigned int bufferSize) {
    const long status = init(file, bufferSize);
    if (status != 0) setStatus(status);
}

// Copies each pair into a new object, because two headers sharing a pointer would both delete it.
TERVASpatialAgentFileHeader::TERVASpatialAgentFileHeader(const TERVASpatialAgentFileHeader& other)
    : TERVAObject(other) {
    tags_.resize(other.tags_.getCount());
    for (unsigned int i = 0; i < other.tags_.getCount(); ++i)
        tags_[i] = new tagInfo(*other.tags_[i]);
}

TERVASpatialAgentFileHeader& TERVASpatialAgentFileHeader::operator=(
    const TERVASpatialAgentFileHeader& other) {
    // Without this test, assigning a header to itself would delete the pairs it is about to copy.
    if (this == &other) return *this;
    clearTags();
    tags_.resize(other.tags_.getCount());
    for (unsigned int i = 0; i < other.tags_.getCount(); ++i)
        tags_[i] = new tagInfo(*other.tags_[i]);
    return *this;
}

TERVASpatialAgentFileHeader::~TERVASpatialAgentFileHeader() { clearTags(); }

void TERVASpatialAgentFileHeader::clearTags() {
    for (tagInfo* pair : tags_) delete pair;
    // Emptying the array drops the deleted pointers, so a later clearTags, from the destructor for
    // instance, can't delete them again.
    tags_.resize(0);
}

// Expects a name already in lower case, since strcmp is exact. With duplicate names the first pair
// wins.
long TERVASpatialAgentFileHeader::indexOf(const char* loweredName) const {
    for (unsigned int i = 0; i < tags_.getCount(); ++i)
        if (std::strcmp(tags_[i]->getTag(), loweredName) == 0) return static_cast<long>(i);
    return -1;
}

// Adds a pair without looking for an existing one of that name; changeTag does that search. The
// unique_ptr frees the pair if setTag refuses it, and the array is then unchanged.
long TERVASpatialAgentFileHeader::appendTag(const char* tagName, const char* tagValue) {
    OwnedString lowered = ownedCopy(tagName);
    toLowerInPlace(lowered.get());
    std::unique_ptr<tagInfo> pair(new tagInfo);
    const long status = pair->setTag(lowered.get(), tagValue);
    if (status != 0) return status;
    tags_.append(pair.release());
    return 0;
}

const char* TERVASpatialAgentFileHeader::getTag(const char* tagName) const {
    OwnedString lowered = ownedCopy(tagName);
    toLowerInPlace(lowered.get());
    const long index = lowered ? indexOf(lowered.get()) : -1;
    return index < 0 ? nullptr : tags_[static_cast<unsigned int>(index)]->getValue();
}

// An existing pair gets its new value in place and keeps its position in the written file; an
// unknown name goes to the end.
long TERVASpatialAgentFileHeader::changeTag(const char* tagName, const char* tagValue) {
    OwnedString lowered = ownedCopy(tagName);
    toLowerInPlace(lowered.get());
    const long index = lowered ? indexOf(lowered.get()) : -1;
    if (index < 0) return appendTag(tagName, tagValue);
    return tags_[static_cast<unsigned int>(index)]->setTag(lowered.get(), tagValue);
}

long TERVASpatialAgentFileHeader::removeTag(const char* tagName) {
    OwnedString lowered = ownedCopy(tagName);
    toLowerInPlace(lowered.get());
    const long found = lowered ? indexOf(lowered.get()) : -1;
    // Removing a tag that isn't there counts as success.
    if (found < 0) return 0;
    const unsigned int index = static_cast<unsigned int>(found);
    delete tags_[index];
    const unsigned int count = tags_.getCount();
    // Closes the gap so the order is kept. With four pairs and index 1, pairs 2 and 3 move to 1
    // and 2, and the resize to 3 drops the leftover copy of the last pointer.
    for (unsigned int i = index + 1; i < count; ++i) tags_[i - 1] = tags_[i];
    tags_.resize(count - 1);
    return 0;
}

long TERVASpatialAgentFileHeader::init(FILE* const file, unsigned int bufferSize) {
    if (bufferSize < 2) {
        // No line, not even a lone LF, fits such a buffer.
        const int c = std::fgetc(file);
        if (c == EOF) return 0;
        return TERVAStatus::HEADER_LINE_TOO_LONG;
    }
    agentfile::StreamLineSource lines(file, bufferSize);
    return Reader::read(*this, lines);
}

long TERVASpatialAgentFileHeader::Reader::read(TERVASpatialAgentFileHeader& header,
                                               agentfile::StreamLineSource& lines) {
    return readLines(header, lines);
}

long TERVASpatialAgentFileHeader::Reader::read(TERVASpatialAgentFileHeader& header,
                                               agentfile::MemoryLineSource& lines) {
    return readLines(header, lines);
}

template <typename Lines>
long TERVASpatialAgentFileHeader::Reader::readLines(TERVASpatialAgentFileHeader& header,
                                                    Lines& lines) {
    // The mark is where the records will start. Setting it before the loop covers input whose
    // first tag is already a layer name.
    lines.mark();
    const char* line = nullptr;
    size_t length = 0;
    for (LineSource::Result result; (result = lines.next(line, length)) != LineSource::kEnd;) {
        if (result == LineSource::kFilled) return TERVAStatus::HEADER_LINE_TOO_LONG;
        if (result == LineSource::kNul) return TERVAStatus::LINE_HOLDS_NUL;

        const TagLine tag = TagLine::parse(line, length, TagLine::kAfterColons);
        if (tag.kind == TagLine::kText) return TERVAStatus::HEADER_LINE_WITHOUT_COLON;
        if (tag.kind != TagLine::kTag) continue;  // comments, empty and blank lines

        // Only colons, to the end: no name at all.
        if (tag.name.empty()) return TERVAStatus::HEADER_TAG_WITHOUT_VALUE;
        // Tested before the value check, so a layer name line without a value is left to the
        // record reader. The name need only contain the tag text, in any case.
        if (agentfile::containsIgnoringCase(tag.name, agentfile::kLayerNameTag)) {
            lines.backToMark();
            return 0;
        }
        if (!tag.hasValue()) return TERVAStatus::HEADER_TAG_WITHOUT_VALUE;

        // setTag trims the LF and a CR before it away with the other
        // whitespace.
        OwnedString name(new char[tag.name.size() + 1]);
        std::memcpy(name.get(), tag.name.data(), tag.name.size());
        name[tag.name.size()] = '\0';
        agentfile::lowerInPlace(name.get(), tag.name.size());
        // The value is a view into the line, so it is copied to get the closing NUL that setTag's
        // C string needs.
        const std::string value(tag.value);
        std::unique_ptr<tagInfo> pair(new tagInfo);
        const long status = pair->setTag(name.get(), value.c_str());
        if (status != 0) return status;
        header.tags_.append(pair.release());

        // Moved only after a kept tag: comments between the last header tag and the first layer
        // name line lie behind the mark and are read again with the records.
        lines.mark();
    }
    return 0;
}

long TERVASpatialAgentFileHeader::write(FILE* file) {
    // Checked before the rewind, so a header that can't be written leaves the stream untouched.
    const long status = checkLines();
    if (status != 0) return status;
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0)
        return TERVAStatus::CANNOT_REWIND_STREAM;
    writeLines(file);
    return 0;
}

long TERVASpatialAgentFileHeader::checkLines() const {
    for (const tagInfo* pair : tags_)
        if (!isLineText(pair->getTag()) || !isLineText(pair->getValue()))
            return TERVAStatus::NOT_WRITABLE_AS_LINE;
    return 0;
}

void TERVASpatialAgentFileHeader::writeLines(FILE* file) const {
    std::fputs(kBanner, file);
    std::fputs(kTitle, file);
    std::fputs(kBanner, file);
    std::fputs("Version:1.0\n", file);
    for (const tagInfo* pair : tags_) {
        if (pair->getTag() == agentfile::kVersionTag) continue;
        // A line starting with "#" would read back as a comment; one blank
        // keeps such a tag (trimmed away again when it is read).
        if (pair->getTag()[0] == '#') std::fputc(' ', file);
        std::fputs(pair->getTag(), file);
        std::fputc(':', file);
        std::fputs(pair->getValue(), file);
        std::fputc('\n', file);
    }
    std::fputc('\n', file);
    std::fputs(kDataBanner, file);
    std::fputs(kDataTitle, file);
    std::fputs(kDataBanner, file);
}

// Splits "first,second,third", so "10,20,5" gives 10, 20 and 5. Each missing part has its own
// status, and outputs set before the failure keep their new values. Text that isn't a number gives
// 0, as atof does.
long TERVASpatialAgentFileHeader::parseRes(const char* text, double& first, double& second,
                                           double& third) {
    if (text == nullptr) return TERVAStatus::RESOLUTION_WITHOUT_FIRST;
    const size_t length = std::strlen(text);
    // 255 characters and the NUL exactly fill the work buffer. The tokens are cut from that copy,
    // not from the caller's text.
    if (length > 255) return TERVAStatus::RESOLUTION_WITHOUT_FIRST;
    char work[256];
    std::memcpy(work, text, length + 1);

    char* cursor = work;
    const char* token = nextToken(cursor, ",");
    if (token == nullptr) return TERVAStatus::RESOLUTION_WITHOUT_FIRST;
    first = std::atof(token);
    token = nextToken(cursor, ",");
    if (token == nullptr) return TERVAStatus::RESOLUTION_WITHOUT_SECOND;
    second = std::atof(token);
    // The last part ends at a blank or line feed instead of a comma, so text after a blank is
    // ignored.
    token = nextToken(cursor, " \n");
    if (token == nullptr) return TERVAStatus::RESOLUTION_WITHOUT_THIRD;
    third = std::atof(token);
    return 0;
}

}  // namespace TERVAPP_3_12_0
