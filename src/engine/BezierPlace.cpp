/*
 * Turns a distance along a path into a node, a segment and a remainder, and reads a point and a
 * smoothed travel direction from that place. Along spends whole nodes first, then segments of the
 * node it reaches. Position and Direction work on the stored samples, so nodes must be linked and
 * sampled beforehand.
 */
#include "engine/BezierPlace.h"

#include <cmath>
#include <vector>

namespace {

D3DXVECTOR3 PointOn(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float fraction) {
    return from + (to - from) * fraction;
}

// Nodes entered on a walk and the distance left on entering each, to find a loop.
struct Entry {
    const BezierNode* node;
    double distanceLeft;
};

// Spends whole nodes; a closed loop is taken off as many times as it fits.
const BezierNode* SpendWholeNodes(const BezierNode* node, double* distance) {
    std::vector<Entry> entered{{node, *distance}};
    bool loopRemoved = false;
    while (*distance > node->dLength && node->pNextInPath) {
        *distance -= node->dLength;
        node = node->pNextInPath;
        // Less than one loop is left by then, so no further search is needed.
        if (loopRemoved) continue;
        for (const Entry& entry : entered) {
            if (entry.node != node) continue;
            // The distance spent between two entries of one node is the loop's length. With nodes
            // of 10 and 20 and a distance of 100, the start is entered again with 70 left; the
            // loop is 30, and 10 remains.
            const double loop = entry.distanceLeft - *distance;
            if (loop <= 0.0) return node; // a loop of no length never ends
            *distance = std::fmod(*distance, loop);
            loopRemoved = true;
            break;
        }
        entered.push_back({node, *distance});
    }
    return node;
}

} // namespace

DWORD BezierPlace::SegmentCount(const BezierNode* node) {
    return node->iNumPoints > 1 ? node->iNumPoints - 1 : 0;
}

double BezierPlace::SegmentLength(const BezierNode* node, DWORD segment) {
    if (segment + 1 >= node->iNumPoints) return 0.0;
    D3DXVECTOR3 step = node->vPoints[segment + 1] - node->vPoints[segment];
    return D3DXVec3Length(&step);
}

BezierPlace BezierPlace::Along(const BezierNode* start, double distance) {
    const BezierNode* node = SpendWholeNodes(start, &distance);
    BezierPlace place{node, 0, 0.0};
    if (distance > node->dLength && !node->pNextInPath) return place; // past the end of the chain
    const DWORD last = SegmentCount(node) ? SegmentCount(node) - 1 : 0;
    double length = SegmentLength(node, 0);
    while (distance > length && place.segment < last) {
        distance -= length;
        length = SegmentLength(node, ++place.segment);
    }
    // Any excess over the last segment's length is cut, which keeps Fraction at 1 or below.
    place.segmentDistance = distance < length ? distance : length;
    return place;
}

float BezierPlace::Fraction() const {
    const double length = SegmentLength(node, segment);
    return length > 0.0 ? float(segmentDistance / length) : 0.0f;
}

D3DXVECTOR3 BezierPlace::Position() const {
    if (segment + 1 >= node->iNumPoints) return node->vPoints[segment < node->iNumPoints ? segment : 0];
    return PointOn(node->vPoints[segment], node->vPoints[segment + 1], Fraction());
}

D3DXVECTOR3 BezierPlace::PreviousSegmentPoint(float fraction) const {
    if (segment > 0) return PointOn(node->vPoints[segment - 1], node->vPoints[segment], fraction);
    const D3DXVECTOR3& incoming = node->vIncomingDirection;
    return PointOn(node->vPoints[0] - incoming, node->vPoints[0], fraction);
}

D3DXVECTOR3 BezierPlace::FollowingSegmentPoint(float fraction) const {
    if (segment + 2 < node->iNumPoints)
        return PointOn(node->vPoints[segment + 1], node->vPoints[segment + 2], fraction);
    if (const BezierNode* next = node->pNextInPath)
        return PointOn(next->vPoints[0], next->vPoints[1], fraction);
    const D3DXVECTOR3& end = node->vPoints[node->iNumPoints - 1];
    return PointOn(end, end + node->vIncomingDirection, fraction);
}

D3DXVECTOR3 BezierPlace::Direction() const {
    if (segment + 1 >= node->iNumPoints) return node->vIncomingDirection;
    const float fraction = Fraction();
    // Both points use the same fraction, so the direction does not jump between a node's segments:
    // segment 3 ends with sample 5 minus sample 3, and segment 4 starts with the same.
    D3DXVECTOR3 direction = FollowingSegmentPoint(fraction) - PreviousSegmentPoint(fraction);
    // The two points coincide where the path doubles back evenly; the segment's own direction
    // serves then.
    if (D3DXVec3LengthSq(&direction) > 0.0f) return direction;
    return node->vPoints[segment + 1] - node->vPoints[segment];
}
