#include "TERVASpatialAgentFileInterface.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "TERVAUString.h"
#include "agentfile/TERVAAgentFileText.h"
#include "agentfile/TERVABlockText.h"
#include "fileio/TERVAFileReplacement.h"

namespace TERVAPP_3_12_0 {

namespace {

// What the first pass learns of the file.
struct LineScan {
    // Longest line, in bytes before its LF (a CR counts; a last line without
    // LF counts too).
    unsigned long long longest = 0;
    // Lines that open a record block, as far as their first kHeadBytes
    // bytes tell: the number of records to make room for. Only an estimate;
    // loading does not depend on it.
    unsigned int layerNames = 0;
    // Whether the file holds a NUL byte anywhere.
    bool hasNul = false;
};

constexpr size_t kHeadBytes = 64;

// True when a line that starts with `head` (`length` bytes, no LF) names
// "layername" the way the record reader finds a tag name: not a comment,
// leading whitespace and colons skipped, the name ended by a colon, letter
// case ignored.
bool opensBlock(const char* head, size_t length) {
    if (length == 0 || head[0] == '#') return false;
    size_t i = 0;
    while (i < length && agentfile::isSpace(static_cast<unsigned char>(head[i]))) ++i;
    while (i < length && head[i] == ':') ++i;
    static const char kName[] = "layername";
    const size_t nameLength = sizeof kName - 1;
    if (length - i < nameLength + 1) return false;
    for (size_t k = 0; k < nameLength; ++k) {
        char c = head[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[k]) return false;
    }
    return head[i + nameLength] == ':';
}

// The first pass: reads the stream in blocks and leaves it at its end.
LineScan scanLines(FILE* file) {
    LineScan scan;
    std::vector<char> block(1 << 16);
    unsigned long long current = 0;
    // The start of a line that runs over the end of a block.
    std::string head;
    bool headSeen = false;  // the current line's start was looked at
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) {
        const char* p = block.data();
        const char* const end = p + n;
        scan.hasNul = scan.hasNul || std::memchr(p, '\0', n) != nullptr;
        while (p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
            const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
            const size_t length = static_cast<size_t>(stop - p);
            if (!headSeen) {
                if (head.empty() && (lf != nullptr || length >= kHeadBytes)) {
                    scan.layerNames += opensBlock(p, std::min(length, kHeadBytes)) ? 1 : 0;
                    headSeen = true;
                } else {
                    head.append(p, std::min(length, kHeadBytes - head.size()));
                    if (lf != nullptr || head.size() == kHeadBytes) {
                        scan.layerNames += opensBlock(head.data(), head.size()) ? 1 : 0;
                        headSeen = true;
                    }
                }
            }
            current += static_cast<unsigned long long>(length);
            if (lf == nullptr) break;
            if (current > scan.longest) scan.longest = current;
            current = 0;
            head.clear();
            headSeen = false;
            p = stop + 1;
        }
    }
    if (!headSeen && !head.empty()) scan.layerNames += opensBlock(head.data(), head.size()) ? 1 : 0;
    if (current > scan.longest) scan.longest = current;
    return scan;
}

// The directory part of an agent file's path for "rootdir:.": backslashes
// become slashes and the text is cut at the last slash. A file directly in
// the root directory ("/a.agent") gives "/"; a bare file name gives ".".
TERVAUString directoryOf(const char* fileName) {
    TERVAUString path(fileName);
    path.findAndReplace('\\', '/');
    const int lastSlash = path.getICUString().lastIndexOf(static_cast<char16_t>(u'/'));
    // A bare file name lies in the current directory: "x.agent" and
    // "./x.agent" name the same file and get the same root directory.
    if (lastSlash < 0) return TERVAUString(".");
    path.truncate(lastSlash == 0 ? 1 : lastSlash);
    return path;
}

// 1-based number of the line holding byte `offset` of the file.
unsigned long lineAt(FILE* file, long long offset) {
    std::rewind(file);
    std::vector<char> block(1 << 16);
    unsigned long line = 1;
    long long seen = 0;
    size_t n;
    while (seen < offset && (n = std::fread(block.data(), 1, block.size(), file)) > 0) {
        size_t take = n;
        if (static_cast<long long>(take) > offset - seen) take = static_cast<size_t>(offset - seen);
        for (size_t i = 0; i < take; ++i)
            if (block[i] == '\n') ++line;
        seen += static_cast<long long>(take);
    }
    return line;
}

// Line of the first "LayerName" line at or after `offset`, within the block
// that starts there; the first line of the block when it has none.
unsigned long layerLineFrom(FILE* file, long long offset) {
    const unsigned long first = lineAt(file, offset);
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    const auto isLayerNameLine = [](const std::string& line) {
        const size_t start = line.find_first_not_of(" \t\v\f\r:");
        if (start == std::string::npos || line[0] == '#') return false;
        std::string name = line.substr(start, line.find(':', start) - start);
        for (char& ch : name)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return name == "layername";
    };
    std::string line;
    unsigned long number = first;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (isLayerNameLine(line)) return number;
        line.clear();
        ++number;
    }
    // The file's last line, when it has no LF.
    return isLayerNameLine(line) ? number : first;
}

bool isRegularFile(FILE* file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG;
}

// Reads `file` from where it stands to its end into `bytes`. False on a
// read error (errno tells which).
bool readWhole(FILE* file, std::string& bytes) {
    std::vector<char> block(1 << 16);
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) bytes.append(block.data(), n);
    return !std::ferror(file);
}

// A read-only, positionable stream over `bytes`, which must outlive it.
FILE* streamOver(std::string& bytes) {
#if defined(_WIN32)
    // No memory streams there: an anonymous temporary file holds them.
    FILE* file = std::tmpfile();
    if (file != nullptr && (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
                            std::fseek(file, 0, SEEK_SET) != 0)) {
        std::fclose(file);
        file = nullptr;
    }
    return file;
#else
    return fmemopen(&bytes[0], bytes.size(), "rb");
#endif
}

// Puts the stream at its start, just after a UTF-8 byte-order mark when it
// begins with one (as editors on Windows write it).
void skipByteOrderMark(FILE* file) {
    std::rewind(file);
    unsigned char head[3] = {0, 0, 0};
    const size_t n = std::fread(head, 1, sizeof head, file);
    if (n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) return;
    std::rewind(file);
}

const TERVASpatialAgentFileHeader& emptyHeader() {
    static const TERVASpatialAgentFileHeader* const empty = new TERVASpatialAgentFileHeader;
    return *empty;
}

bool isInLoopFailure(long status) {
    return status == 100001 || (status >= 108908 && status <= 108912) ||
           status == agentfile::LINE_HOLDS_NUL;
}

}  // namespace

void TERVASpatialAgentFileInterface::FileCloser::operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
}

// Defined here as well, so that the DLL exports them: callers may bind them
// to references.
constexpr long TERVASpatialAgentFileInterface::SAVE_PIPE_WITHOUT_READER;
constexpr long TERVASpatialAgentFileInterface::SAVE_TARGET_NOT_A_FILE;
constexpr long TERVASpatialAgentFileInterface::SAVE_WITHOUT_HEADER;

TERVASpatialAgentFileInterface::TERVASpatialAgentFileInterface(const char* fileName) {
    load(fileName);
}

void TERVASpatialAgentFileInterface::load(const char* fileName) {
    errno = 0;
    stream_.reset(fileName ? std::fopen(fileName, "rb") : nullptr);
    bool readable = stream_ != nullptr;
    // Input that cannot be read twice (the loader reads it three times) is
    // read once into memory and loaded from there.
    const bool regular = readable && isRegularFile(stream_.get());
    if (readable && !regular) {
        readable = readWhole(stream_.get(), memory_);
        stream_.reset(readable ? streamOver(memory_) : nullptr);
        readable = stream_ != nullptr;
    }
    if (!readable) {
        keepSystemError(fileName != nullptr ? errno : EINVAL);
        stream_.reset();
        setStatus(108853);
        return;
    }
    FILE* const file = stream_.get();

    const LineScan scan = scanLines(file);
    if (std::ferror(file)) {
        keepSystemError(errno);
        stream_.reset();
        setStatus(108853);
        return;
    }
    const unsigned long long longest = scan.longest;
    if (longest > static_cast<unsigned long long>(INT_MAX) - 3) {
        header_.reset(new TERVASpatialAgentFileHeader);
        setStatus(108920);
        failedLine_ = 0;
        return;
    }
    const unsigned int bufferSize = static_cast<unsigned int>(longest) + 3;
    skipByteOrderMark(file);

    header_.reset(new TERVASpatialAgentFileHeader(file, bufferSize));
    if (header_->getStatus() != 0) {
        setStatus(header_->getStatus());
        failedLine_ = lineAt(file, std::ftell(file) - 1);
        return;
    }

    TERVAUString rootDirectory;
    if (const char* rootdir = header_->getTag("rootdir")) {
        // An input that is no file in a directory has the working directory.
        if (std::strcmp(rootdir, ".") != 0)
            rootDirectory = TERVAUString(rootdir);
        else
            rootDirectory = regular ? directoryOf(fileName) : TERVAUString(".");
    }

    // The records go straight into the array, which has room for the number
    // of LayerName lines counted in the first pass (and grows geometrically
    // should there be more).
    long long blockStart = 0, failedAt = 0;
    const long status =
        TERVASpatialAgentFileRecord::readRecords(file, rootDirectory, bufferSize, scan.layerNames,
                                                 scan.hasNul, records_, blockStart, failedAt);
    if (status != 0) {
        setStatus(status);
        failedLine_ =
            isInLoopFailure(status) ? lineAt(file, failedAt - 1) : layerLineFrom(file, blockStart);
    }
}

TERVASpatialAgentFileInterface::TERVASpatialAgentFileInterface(
    const char* fileName, const TERVASpatialAgentFileHeader& fileHeader,
    const TERVAArray<TERVASpatialAgentFileRecord>& fileRecords) {
    stream_.reset(fileName ? std::fopen(fileName, "w+") : nullptr);
    if (!stream_) {
        setStatus(108854);
        return;
    }
    header_.reset(new TERVASpatialAgentFileHeader(fileHeader));
    long status = header_->write(stream_.get());
    if (status != 0) {
        setStatus(status);
        return;
    }
    records_.resize(fileRecords.getCount());
    for (unsigned int i = 0; i < fileRecords.getCount(); ++i) {
        records_[i] = fileRecords[i];
        status = records_[i].write(stream_.get());
        if (status != 0) {
            setStatus(status);
            return;
        }
    }
}

TERVASpatialAgentFileInterface::TERVASpatialAgentFileInterface(
    const TERVASpatialAgentFileHeader& fileHeader,
    const TERVAArray<TERVASpatialAgentFileRecord*>& fileRecords)
    : header_(new TERVASpatialAgentFileHeader(fileHeader)) {
    records_.resize(fileRecords.getCount());
    for (unsigned int i = 0; i < fileRecords.getCount(); ++i) records_[i] = *fileRecords[i];
}

TERVASpatialAgentFileInterface::~TERVASpatialAgentFileInterface() = default;

const TERVASpatialAgentFileHeader& TERVASpatialAgentFileInterface::getHeader() const {
    return header_ ? *header_ : emptyHeader();
}

const TERVASpatialAgentFileRecord* const TERVASpatialAgentFileInterface::getRecord(
    unsigned int recordIndex) const {
    return recordIndex < records_.getCount() ? &records_[recordIndex] : nullptr;
}

const TERVASpatialAgentFileRecord* TERVASpatialAgentFileInterface::getFirstRecord(long& status) {
    status = 0;
    cursor_ = 0;
    return getRecord(cursor_);
}

const TERVASpatialAgentFileRecord* TERVASpatialAgentFileInterface::getNextRecord(long& status) {
    status = 0;
    if (cursor_ < records_.getCount()) ++cursor_;
    return getRecord(cursor_);
}

void TERVASpatialAgentFileInterface::keepSystemError(int error) {
    systemError_ = error;
    failureDetail_ = error != 0 ? std::strerror(error) : "";
}

long TERVASpatialAgentFileInterface::write(FILE* stream) {
    if (!header_) return SAVE_WITHOUT_HEADER;
    if (stream == nullptr) return 108861;
    long status = header_->checkLines();
    for (unsigned int i = 0; status == 0 && i < records_.getCount(); ++i)
        status = records_[i].checkWrite();
    if (status != 0) return status;
    header_->writeLines(stream);
    return TERVASpatialAgentFileRecord::BlockText::writeAll(records_, stream);
}

long TERVASpatialAgentFileInterface::save(const char* fileName) {
    keepSystemError(0);
    if (!header_) return SAVE_WITHOUT_HEADER;
    fileio::FileReplacement out(fileName);
    long status = 0;
    if (out.isOpen()) {
        status = header_->write(out.stream());
        if (status == 0)
            status = TERVASpatialAgentFileRecord::BlockText::writeAll(records_, out.stream());
        if (status != 0) return status;  // the replacement is abandoned
        // Nothing reads the loaded file's stream after loading; released
        // here, because Windows cannot replace a file that is open.
        stream_.reset();
        if (out.commit()) return 0;
    }
    systemError_ = out.systemError();
    failureDetail_ = out.detail();
    switch (out.failure()) {
        case fileio::FileReplacement::Failure::kNoReader:
            return 108933;
        case fileio::FileReplacement::Failure::kNotAFile:
            return 108934;
        default:
            return 108894;
    }
}

}  // namespace TERVAPP_3_12_0
