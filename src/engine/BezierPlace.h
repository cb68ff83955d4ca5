// A place on a bezier path: a node, one of its sample segments and the distance into
// that segment. Riders and path queries walk the straight segments between samples.
#pragma once

#include "engine/BezierMgr.h"

struct BezierPlace {
    const BezierNode* node;
    DWORD segment; // from sample segment to sample segment + 1
    double segmentDistance;

    // The place a distance along the path from a node, spent node by node, then
    // segment by segment. Past the end of an open chain: the start of its last node.
    static BezierPlace Along(const BezierNode* start, double distance);

    static double SegmentLength(const BezierNode* node, DWORD segment);
    static DWORD SegmentCount(const BezierNode* node);

    D3DXVECTOR3 Position() const;
    // The travel direction, smoothed over the neighbouring segments; not normalised.
    D3DXVECTOR3 Direction() const;

private:
    float Fraction() const;
    D3DXVECTOR3 PreviousSegmentPoint(float fraction) const;
    D3DXVECTOR3 FollowingSegmentPoint(float fraction) const;
};
