// The record reader: one record block of an agent file into a
// TERVASpatialAgentFileRecord, with directory resolution and the expansion
// of wildcard File entries.

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "TERVAAgentFileText.h"
#include "TERVADirectorySearch.h"
#include "TERVARecordNames.h"
#include "TERVASpatialAgentFileRecord.h"

namespace TERVAPP_3_12_0 {

using agentfile::isSpace;
using agentfile::kFillByte;
using agentfile::nextToken;
using agentfile::OwnedString;
using agentfile::ownedCopy;
using agentfile::toLowerInPlace;
using agentfile::trimCopy;
using tagInfo = TERVASpatialAgent::tagInfo;

namespace {

const char kDesExtension[] = ".des";
const size_t kDesLength = sizeof kDesExtension - 1;

bool isWhitespaceOnly(const char* s) {
    for (; *s != '\0'; ++s)
        if (!isSpace(static_cast<unsigned char>(*s))) return false;
    return true;
}

// Cuts the line end off a value in place: everything from the first LF on,
// then one CR just before it.
void dropLineEnd(char* value) {
    const size_t length = std::strcspn(value, "\n");
    value[length] = '\0';
    if (length > 0 && value[length - 1] == '\r') value[length - 1] = '\0';
}

// The value of a tag line: what follows the colon that ended the name, up
// to the LF. Null when there is none: nothing but the line end after the
// colon, or no colon after the name at all.
char* takeValue(char* cursor, bool nameEndedByColon) {
    if (!nameEndedByColon) return nullptr;
    if (*cursor == '\n' || *cursor == '\0') return nullptr;
    dropLineEnd(cursor);
    return cursor;
}

bool hasWildcard(const char* name) {
    return name != nullptr &&
           TERVARegexUString(TERVAUString(name), TERVARegexUString::WILDCARD).hasWildcard();
}

}  // namespace

TERVASpatialAgentFileRecord::TERVASpatialAgentFileRecord(FILE* const file,
                                                         const TERVAUString& rootDirectory,
                                                         unsigned int bufferSize)
    : TERVASpatialAgentFileRecord() {
    const char* root = rootDirectory.isEmpty() ? nullptr : rootDirectory.c_str();
    const long status = init(file, root, bufferSize);
    if (status != 0) setStatus(status);
}

long TERVASpatialAgentFileRecord::init(FILE* const file, const char* const rootDirectory,
                                       unsigned int bufferSize) {
    if (file == nullptr) return 108913;
    if (std::feof(file)) return 108907;

    if (bufferSize < 2) {
        // Not even a lone LF fits such a buffer. Look whether anything is
        // left, and put the byte back.
        const int c = std::fgetc(file);
        if (c == EOF) return 108913;
        std::ungetc(c, file);
        return 108908;
    }

    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    char* const line = buffer.get();
    const char fill = static_cast<char>(kFillByte);
    // fgets never touches the last byte for a line that fits, so only that
    // byte needs the fill byte, here and after each line that is used.
    char& lastByte = line[bufferSize - 1];
    lastByte = fill;

    fpos_t resume{};
    std::fgetpos(file, &resume);
    if (std::fgets(line, static_cast<int>(bufferSize), file) == nullptr) return 108913;

    bool layerNameSeen = false;
    NameList pending;
    OwnedString directoryText;

    do {
        if (lastByte != fill && lastByte != '\n') return 108908;

        if (line[0] != '#' && line[0] != '\n') {
            if (std::strchr(line, ':') == nullptr) {
                if (!isWhitespaceOnly(line)) return 108909;
                // Whitespace only: ignored, and the resume position stays
                // before it, so that the next block reads it again.
                continue;
            }

            // The name starts at the first non-whitespace byte; colons right
            // there are skipped, and the name runs to the next colon.
            char* cursor = line;
            while (*cursor != '\0' && isSpace(static_cast<unsigned char>(*cursor))) ++cursor;
            char* name = nextToken(cursor, ":");
            bool nameEndedByColon = false;
            if (name == nullptr) {
                name = cursor;  // only colons (and whitespace) and no LF: an empty name
            } else {
                nameEndedByColon = cursor != name + std::strlen(name);
            }
            toLowerInPlace(name);

            if (std::strcmp(name, "layername") == 0) {
                if (layerNameSeen) {
                    std::fsetpos(file, &resume);
                    break;
                }
                layerNameSeen = true;
            }

            char* value = takeValue(cursor, nameEndedByColon);
            if (std::strcmp(name, "file") == 0) {
                pending.names.emplace_back();
                if (value == nullptr) return 108910;
                pending.names.back().reset(trimCopy(value));
            } else if (std::strcmp(name, "directory") == 0) {
                if (value == nullptr) return 108911;
                directoryText.reset(trimCopy(value));
            } else {
                if (value == nullptr) return 108912;
                std::unique_ptr<tagInfo> pair(new tagInfo);
                const long status = pair->setTag(name, value);
                if (status != 0) return status;
                tags_.append(pair.get());
                pair.release();
            }
        }

        lastByte = fill;
        std::fgetpos(file, &resume);
    } while (std::fgets(line, static_cast<int>(bufferSize), file) != nullptr);

    if (pending.names.empty()) return 108913;
    if (!directoryText) return 108914;
    if (getTag("layername") == nullptr) return 108915;

    const long status = resolveDirectory(directoryText.get(), rootDirectory);
    if (status != 0) return status;
    return buildFileList(pending);
}

namespace {

// A directory text is absolute when it names a drive or scheme (holds ":");
// on POSIX systems also when it begins at the file system's root.
bool isAbsolute(const char* directoryText) {
#if !defined(_WIN32)
    if (directoryText[0] == '/') return true;
#endif
    return std::strchr(directoryText, ':') != nullptr;
}

}  // namespace

long TERVASpatialAgentFileRecord::resolveDirectory(const char* directoryText,
                                                   const char* rootDirectory) {
    if (std::strcmp(directoryText, "ROOTDIR") == 0) {
        if (rootDirectory == nullptr) return 108916;
        return setDirRelative(rootDirectory, nullptr);
    }
    if (std::strcmp(directoryText, "N/A") == 0) {
        OwnedString relative = ownedCopy(directoryText);
        OwnedString full = ownedCopy(directoryText);
        rootDir_.reset();
        relativeDir_ = std::move(relative);
        fullDir_ = std::move(full);
        return 0;
    }
    if (rootDirectory != nullptr && !isAbsolute(directoryText))
        return setDirRelative(rootDirectory, directoryText);
    return setDirAbsolute(directoryText);
}

long TERVASpatialAgentFileRecord::buildFileList(NameList& pending) {
    const char* first = pending.names.front().get();

    if (hasWildcard(first)) {
        // Pattern: full directory, one backslash, the entry, and ".???" when
        // the entry names no extension. Built to whatever length it needs.
        std::string pattern = fullDir_.get();
        pattern += '\\';
        pattern += first;
        if (std::strchr(first, '.') == nullptr) pattern += ".???";

        // Names cut before their first ".", distinct, ascending by UTF-16
        // code unit.
        std::set<TERVAUString> found;
        agentfile::DirectorySearch search(pattern.c_str());
        while (search.next()) {
            TERVAUString name(search.name());
            const int dot = name.getICUString().indexOf(static_cast<char16_t>(u'.'));
            if (dot >= 0) name.truncate(dot);
            found.insert(std::move(name));
        }
        pending.names.clear();
        if (found.empty()) return 0;  // nothing matches: no files, no wildcard

        NameList expanded;
        expanded.names.reserve(found.size());
        for (const TERVAUString& name : found) expanded.names.push_back(ownedCopy(name.c_str()));
        adoptFileList(expanded);
        wildcardUsed_ = true;
        return 0;
    }

    // The first entry's extension runs from its last "." to its end.
    const char* extension = first != nullptr ? std::strrchr(first, '.') : nullptr;
    const bool shorten = extension != nullptr && std::strcmp(extension, kDesExtension) == 0;
    for (OwnedString& name : pending.names) {
        if (!name) {
            name.reset(new char[1]);  // a File entry without text
            name[0] = '\0';
        } else if (shorten) {
            const size_t length = std::strlen(name.get());
            name[length >= kDesLength ? length - kDesLength : 0] = '\0';
        }
    }
    adoptFileList(pending);
    if (files_.getCount() == 0) return 108919;
    return 0;
}

}  // namespace TERVAPP_3_12_0
