/*
 * Common setup, frame step and cleanup of the three-ring puzzles: the parts are made between
 * BeginInit and EndInit, whose bCreated lets Update and Release act.
 */
#include "minigames/MiniGameRings.h"

void MiniGameRingPuzzle::BeginInit(HOBJECT owner) {
    bSolved = 0;
    iSelectedRing = 0;
    bCameraBack = 0;
    hOwner = owner;
    rotOwner = OwnerRotation();
}

void MiniGameRingPuzzle::EndInit() {
    aiCode = puzzle::ReadRingCode(OwnerParam2());
    fLastMoveTime = 0.0f;
    bCreated = 1;
    bTurnStarted = 0;
}

void MiniGameRingPuzzle::Update() {
    if (!bCreated) return;
    TakeTimes();
    HandleInput();
    StepCamera();
}

void MiniGameRingPuzzle::Release() {
    if (!bCreated) return;
    for (HOBJECT& ring : ahRing) DeletePart(ring);
    DeletePart(hFrame);
}
