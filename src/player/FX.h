// Stand-in for the effects manager: effects started by name and removed by slot, with
// the instance fields an object's bound effect keeps in step.
#pragma once

#include <cstdio>

#include "app/Rotation.h"
#include "engine/FXDesc.h"
#include "engine/ObjectRecord.h"
#include "engine/StandInCalls.h"
#include "platform/d3dx9/d3dx9math.h"

constexpr int MAX_FX_INSTANCES = 1024;

struct dsc;

struct strFXInstance {
    char szName[256];
    BYTE bUsed;
    DWORD dwSlot;
    D3DXVECTOR3 vPos;
    ERotation Rotation;
    D3DXVECTOR3 vRenderPos;
    DWORD dwColor; // ARGB tint
    int iState;    // -1 when the light it follows stopped blinking
    // A rocket flies for its owner with its weapon; its engine object shows it.
    BYTE bRocket;
    HOBJECT hOwner;
    dsc* pWeapon;
    HOBJECT hObject;
};

class CFX {
public:
    static void UpdateSprites() {}
    void OnEnterWorld() { NoteStandInCall("CFX::OnEnterWorld"); }
    void OnExitWorld() { NoteStandInCall("CFX::OnExitWorld"); }
    void Update() {}
    void Render() {}
    bool Save(FILE*) { NoteStandInCall("CFX::Save"); return true; }
    bool Load(FILE*) { NoteStandInCall("CFX::Load"); return true; }
    void RemoveAllFX() { NoteStandInCall("CFX::RemoveAllFX"); }
    // Starts the named effect at the position (or the origin) with the orientation.
    strFXInstance* AddFXByName(const char* name, const D3DXVECTOR3* position, const ERotation* orientation);
    void RemoveFX(DWORD slot);
    void AddMortarExplosion(HOBJECT h, const D3DXVECTOR3* position);
    // Starts an effect from a description; the stand-in keeps the last one.
    void AddFX(const strFXDesc* desc, void* reserved1, void* reserved2, int reserved3);
    void AddFXDesc(const char* name, const D3DXVECTOR3* position, void* reserved);
    strFXInstance* AddFXByNameAtSocket(const char* name, void* reserved1, void* reserved2, int reserved3);

    strFXDesc m_LastDesc;

    strFXInstance m_Instances[MAX_FX_INSTANCES];
};

extern CFX FX;

// The general segment cast: skips up to two objects and, by switch, objects spawned by
// effects, characters and dead characters, and with `sight` queries the sight table.
// 0 for no hit (or a segment shorter than 1 in summed axis lengths); otherwise `from`
// becomes the hit point, `to` the hit normal, and the result is 1 for a static mesh
// and 2 for anything else.
int IntersectSegmentFiltered(D3DXVECTOR3* from, D3DXVECTOR3* to, HOBJECT exclude1, DWORD skipEffects = 0,
                             HOBJECT exclude2 = nullptr, BYTE skipCharacters = 0, BYTE skipDead = 0, BYTE sight = 0);
