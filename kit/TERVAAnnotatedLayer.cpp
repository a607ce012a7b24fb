/*
 * Keeps whether a layer's annotator is shown as a plain flag; both calls return 0.
 */
#include "TERVAAnnotatedLayer.h"

namespace TERVAPP_3_12_0 {

TERVAAnnotatedLayer::~TERVAAnnotatedLayer() = default;

long TERVAAnnotatedLayer::showAnnotator() {
    annotatorShown_ = true;
    return 0;
}

long TERVAAnnotatedLayer::hideAnnotator() {
    annotatorShown_ = false;
    return 0;
}

}  // namespace TERVAPP_3_12_0
