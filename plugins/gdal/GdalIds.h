#pragma once

// The object ids of the GDAL plug-in's maps, shared by layers held in
// memory and layers that query their source.
//
// An id is derived from where its object comes from, so that a layer that
// stays in its source can name a feature without having read the others:
//
//   bits 63..47  layer number: the record's position in the agent file,
//                1 for the first record (1 .. 131,071);
//   bits 46..16  feature number within the layer (0 .. 2^31 - 1): the OGR
//                feature id (FID) for a layer of one data file; for a layer
//                of several files, the file's position in the record in
//                the upper bits and the FID in the lower ones (see
//                FeatureNumbering);
//   bits 15..0   part: 0 for the layer itself, 1 + the part's position
//                within its feature's geometry for a member (a multi-
//                geometry's parts in OGR's order; 1 for a single geometry),
//                so at most 65,535 parts per feature.
//
// A layer's id is therefore (layer number, 0, 0) and its members' ids are
// (layer number, feature number, part + 1). A feature that does not fit
// (an FID outside 0 .. 2^31 - 1 within its file's range, or more parts)
// gives Status::ID_OUT_OF_RANGE.

#include <cstddef>
#include <cstdint>

namespace terva_gdal {

namespace ids {

constexpr unsigned int kPartBits = 16;
constexpr unsigned int kFeatureBits = 31;
constexpr unsigned int kLayerBits = 64 - kFeatureBits - kPartBits;  // 17

constexpr unsigned long long kMaxLayer = (1ULL << kLayerBits) - 1;
constexpr unsigned long long kMaxFeature = (1ULL << kFeatureBits) - 1;
constexpr unsigned long long kMaxPart = (1ULL << kPartBits) - 2;  // part index

// The id of member `part` (0-based) of feature `feature` of layer `layer`;
// the arguments must be within range (checked by the callers).
constexpr unsigned long long member(unsigned long long layer, unsigned long long feature,
                                    unsigned long long part) {
    return layer << (kFeatureBits + kPartBits) | feature << kPartBits | (part + 1);
}

constexpr unsigned long long layer(unsigned long long layerNumber) {
    return layerNumber << (kFeatureBits + kPartBits);
}

constexpr unsigned long long layerOf(unsigned long long id) {
    return id >> (kFeatureBits + kPartBits);
}
constexpr unsigned long long featureOf(unsigned long long id) {
    return id >> kPartBits & kMaxFeature;
}
// The part field: 0 for a layer, else the part's position + 1.
constexpr unsigned long long partFieldOf(unsigned long long id) {
    return id & ((1ULL << kPartBits) - 1);
}

}  // namespace ids

// How the files of one record share the feature numbers of its layer: with
// one file the feature number is the FID; with n > 1 files the upper
// ceil(log2 n) bits hold the file's position (0-based) and the rest the
// FID.
class FeatureNumbering {
public:
    explicit FeatureNumbering(std::size_t files) {
        while ((std::size_t{1} << fileBits_) < files) ++fileBits_;
    }

    // False when the number of files leaves no room for FIDs (2^31 files).
    bool usable() const { return fileBits_ < ids::kFeatureBits; }

    // The feature number of `fid` in file `file`; false when it does not fit.
    bool number(std::size_t file, long long fid, unsigned long long& feature) const {
        const unsigned int fidBits = ids::kFeatureBits - fileBits_;
        if (fid < 0 || static_cast<unsigned long long>(fid) >= (1ULL << fidBits)) return false;
        feature =
            static_cast<unsigned long long>(file) << fidBits | static_cast<unsigned long long>(fid);
        return true;
    }

    // The file and FID of a feature number.
    std::size_t fileOf(unsigned long long feature) const {
        return static_cast<std::size_t>(feature >> (ids::kFeatureBits - fileBits_));
    }
    long long fidOf(unsigned long long feature) const {
        return static_cast<long long>(feature & ((1ULL << (ids::kFeatureBits - fileBits_)) - 1));
    }

    // The largest FID a file of the record may have.
    unsigned long long maxFid() const { return (1ULL << (ids::kFeatureBits - fileBits_)) - 1; }

private:
    unsigned int fileBits_ = 0;
};

}  // namespace terva_gdal
