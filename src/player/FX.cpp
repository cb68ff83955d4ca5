// The effects manager: adding effects, the per-frame steps of every instance, removal,
// and the general segment cast.
#include "player/FX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/Console.h"
#include "app/Helpers.h"
#include "app/Settings.h"
#include "audio/SoundMgr.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameAI.h"
#include "engine/ZeroFill.h"
#include "game/MainGame.h"
#include "game/Menu.h"
#include "physics/HitFilters.h"
#include "physics/IntersectSegment.h"
#include "platform/win/random.h"
#include "player/Player.h"
#include "render/Renderer.h"

// A global object, so its constructor runs before main; it touches only its own members there, as
// other global objects may not be built yet.
CFX FX;

namespace {

constexpr float TWO_PI = 6.28318530718f;
// Both reaches are distances from Player.m_vPos; the shorter one applies while the hero object is
// the crouched one.
constexpr float HURT_REACH = 72.0f;
constexpr float HURT_REACH_CROUCHED = 48.0f;
constexpr float SUB_EFFECTS_NEAR = 512.0f; // beyond it, only objects seen from afar
constexpr DWORD FLAG2_SEEN_FROM_AFAR = 0x20;  // the object's far-view flag

// A value of a description spread: a random sign times rand / 65536 times s.
float Spread(float s) {
    // A zero or negative spread gives exactly 0 and draws no random number.
    return s > 0.0f ? RandomSignedFloat(s * 0.5f) : 0.0f;
}

D3DXVECTOR3 Spread(const D3DXVECTOR3& s) {
    // Separate locals fix the order of the three draws as x, y, z; as constructor arguments their
    // order would be left to the compiler.
    const float x = Spread(s.x);
    const float y = Spread(s.y);
    const float z = Spread(s.z);
    return D3DXVECTOR3(x, y, z);
}

// The vector's length along the forward axis of (its own direction turned by base).
D3DXVECTOR3 TurnedBy(const D3DXVECTOR3& v, const ERotation& base) {
    const float length = D3DXVec3Length(&v);
    // A zero vector has no direction to build a rotation from, so it comes back as zero.
    if (length <= 0.0f) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    ERotation turn(&v);
    turn.Multiply(&base.qRotation);
    return turn.vForward * length;
}

BYTE ColorByte(float c) {
    // Truncates, then clamps: 0.5 gives 127, and 1.2 gives 306, which is cut to 255.
    return BYTE(std::clamp(TruncateToInt(c * 255.0f), 0, 255));
}

// Alpha is fixed at 255, so (1, 0.5, 0) becomes 0xFFFF7F00. Fade later replaces this with a colour
// whose alpha follows red.
DWORD PackColor(const D3DXVECTOR3& c) {
    return 0xFF000000u | (DWORD(ColorByte(c.x)) << 16) | (DWORD(ColorByte(c.y)) << 8) | ColorByte(c.z);
}

// Bullets get past a switched-off AddFX but not a switched-off DrawFX. A sprite without a file
// name is refused here, while a mesh without one is let in and reported by CreateEffectObject.
bool Refused(const strFXDesc& d, DWORD bulletHoles) {
    if (!g_Settings.AddFX && d.dwType != FX_TYPE_BULLET) return true;
    if (!g_Settings.DrawFX) return true;
    if (d.dwType == FX_TYPE_MESH && d.bApplyPhysicsToMesh) return true;
    if (d.bBulletHole && bulletHoles >= MAX_BULLET_HOLES) return true;
    return d.dwType == FX_TYPE_SPRITE && !d.szFileName[0];
}

void TraceWithName(const char* text, const char* name) {
    if (!g_Settings.raporttechs) return;
    Console.Trace((std::string(text) + name).c_str());
}

// The position of the object's socket, or of the object without one.
bool AttachmentPoint(HOBJECT attach, const char* socket, D3DXVECTOR3* out, ERotation* rotation) {
    // Without a socket this cannot fail. With one, a false result means the socket could not be
    // read, and callers then leave the effect unmoved or unturned.
    if (!socket) {
        *out = attach->vPos;
        if (rotation) *rotation = attach->Rotation;
        return true;
    }
    if (EEngine::GetSocketVector(attach, socket, out, rotation)) return true;
    Console.Print2("FX nie czyta socketa ", socket);
    return false;
}

} // namespace

CFX::CFX() {
    ZeroFill(&m_Instances);
    for (strFXSpriteBatch& b : m_Batches) b = strFXSpriteBatch{0, 0, {}, nullptr, 3};
}

// Returns 0 for "no slot", which is why both searches start at 1. When all slots are taken, the
// evictable effect with the smallest share of life left is removed: of 0.8, 0.2 and 0.5, the one
// at 0.2 goes. Both values it reads are set in UpdateInstance, so an effect not yet updated cannot
// be chosen.
int CFX::FindFreeSlot() {
    for (int i = 1; i < MAX_FX_INSTANCES; ++i)
        if (!m_Instances[i].bUsed) return i;
    int victim = 0;
    // Starts above 1 so that an effect with its whole life left can still be picked.
    float smallest = 1.1f;
    for (int i = 1; i < MAX_FX_INSTANCES; ++i) {
        const strFXInstance& fx = m_Instances[i];
        if (fx.bUsed && fx.bEvictable && fx.fLifeFraction < smallest) {
            smallest = fx.fLifeFraction;
            victim = i;
        }
    }
    if (victim) RemoveFX(victim);
    return victim;
}

// Returns null only for a null description; a refused effect or a full table gives Dummy(). The
// pointer is to a slot that is reused after removal, so it must not be kept beyond the effect's
// life. The name is copied, but socket and the follow-up descriptions are kept as pointers and
// must outlive the effect.
strFXInstance* CFX::AddFX(strFXDesc* desc, HOBJECT attach, const char* socket, BYTE follow) {
    if (!desc) return nullptr;
    if (Refused(*desc, m_dwBulletHoles)) return Dummy();
    const int slot = FindFreeSlot();
    if (!slot) return Dummy();
    strFXInstance& fx = m_Instances[slot];
    // Clears what the slot's last user left; timers, links and flags not set below rely on
    // starting at zero.
    ZeroFill(&fx);
    fx.dwSlot = DWORD(slot);
    // Written into the caller's description, and before StartInstance, which copies the flag to
    // the instance.
    if (desc->dwType == FX_TYPE_BLOOD_DROP) desc->bMultiply = 1;
    CopyStr(fx.szName, sizeof fx.szName, desc->szName);
    fx.hAttach = attach;
    fx.pSocket = socket;
    fx.bFollow = follow;
    fx.bUsed = fx.bVisible = 1;
    if (desc->bBulletHole) {
        fx.bBulletHole = 1;
        // Paired with the decrement in RemoveFX; Refused compares this count with
        // MAX_BULLET_HOLES.
        ++m_dwBulletHoles;
    }
    // Must come before PlaceAtAttachment, which turns the velocity and reads the position set
    // here.
    StartInstance(fx, *desc);
    PlaceAtAttachment(fx);
    for (int i = 0; i < MAX_FX_FOLLOW_UPS; ++i) {
        if (desc->szAfter[i][0]) {
            // The "after" countdown runs down to zero and fires once.
            fx.fAfterCountdown[i] = desc->fAfterTime[i] + RandomFloat(desc->fAfterValue[i]);
            fx.pAfter[i] = desc->pAfter[i];
        }
        if (desc->szEvery[i][0]) {
            fx.fEveryTime[i] = desc->fEveryTime[i];
            fx.fEverySpread[i] = desc->fEveryValue[i];
            fx.pEvery[i] = desc->pEvery[i];
            // The "every" timer counts up to its period from a negative start, so the random part
            // is extra delay: with a period of 0.5 and a draw of 0.2 the first launch comes after
            // 0.7 seconds.
            fx.fEveryTimer[i] = -RandomFloat(desc->fEveryValue[i]);
        }
    }
    // While the level frame counter is 200 or less, the effect is still created but sets off no
    // explosion.
    if (fx.fExplosionPower > 0.001f && MainGame.dwLevelFrameCounter > 200) Explode(fx);
    // Packed before CreateEffectObject, because a blood drop replaces this colour with white
    // there.
    fx.dwColor = PackColor(fx.vColor);
    fx.vRenderPos = fx.vPos;
    CreateEffectObject(fx, *desc);
    return &fx;
}

// What an instance copies from its description: switches, values, life, size, motion.
void CFX::StartInstance(strFXInstance& fx, const strFXDesc& d) {
    fx.dwType = d.dwType;
    fx.bMove = d.bMove;
    fx.bFadeOut = d.bFadeOut;
    fx.bAdditive = d.bAdditive;
    fx.bMultiply = d.bMultiply;
    fx.bLightSprite = d.bLightSprite;
    fx.bPhysics = d.bApplyPhysicsToMesh;
    fx.bAnimatedTexture = d.bAnimatedSpriteTexture;
    fx.bFlat = d.bFlatRotation;
    fx.bUseRotation = d.bUseRotation;
    fx.bSpinning = d.bSpinningSprite;
    fx.fGravity = d.fGravity;
    fx.fGrow = d.fGrow;
    fx.fDisappearDistance = d.fDisappearDistance;
    fx.fFadeInTime = d.fFadeInTime;
    fx.fHurtPlayer = d.fHurtPlayer;
    fx.fExplosionPower = d.fExplosionPower;
    fx.fAccelerateAfter = d.fAccelerateAfter;
    fx.fAccelerateCoef = d.fAccelerateCoef;
    fx.fAccelerateFor = d.fAccelerateFor;
    fx.pWeapon = d.pWeapon;
    fx.hOwner = d.hShooter;
    fx.fHitScale = d.fHitScale;
    fx.bHitFlag = d.bHitFlag;
    fx.bBlueTracer = d.bBlueTracer;
    fx.bBrightTracer = d.bBrightTracer;
    fx.Rotation = d.Rotation;
    // Both start equal, so fLife - fLifeLeft is the age. A negative life never runs out, as Update
    // ages only lives of zero or more.
    fx.fLife = fx.fLifeLeft = d.fLifeTime + RandomFloat(d.fLifeTimeRand);
    // Degrees per second to radians per second: 180 becomes about 3.14.
    if (fx.bSpinning) fx.fSpinSpeed = (d.fSpinningSpeed + RandomFloat(d.fSpinningSpeedRand)) * TWO_PI / 360.0f;
    // At 25 frames per second a frame lasts 0.04 s and the 32 frames 1.28 s. With no usable rate
    // each frame lasts 30 s, which also avoids dividing by zero.
    fx.fFrameDuration = d.fAnimatedSpriteFPS > 0.0001f ? 1.0f / d.fAnimatedSpriteFPS : 30.0f;
    fx.fAnimationLength = 32.0f * fx.fFrameDuration;

    fx.vPos = d.vPos + Spread(d.vPosRand);
    // The whole trail starts at the spawn point, so the first Move does not see a jump from the
    // origin.
    fx.vTail = fx.vHistory[0] = fx.vHistory[1] = fx.vHistory[2] = fx.vPos;
    fx.vScale = d.vScale + Spread(d.vScaleRand);
    fx.vRenderScale = fx.vScale;
    fx.vVel = d.vVel + Spread(d.vVelRand);
    // Needs the rotation copied above; the described velocity is relative to it.
    if (fx.bUseRotation && D3DXVec3Length(&fx.vVel) > 0.0f) fx.vVel = TurnedBy(fx.vVel, fx.Rotation);
    fx.vColor = d.vColor;
}

// A moving effect only starts at the socket, its velocity turned into the object's axes, and then
// flies on its own. A still one takes the socket's rotation and treats its described position as
// an offset in the socket's axes.
void CFX::PlaceAtAttachment(strFXInstance& fx) {
    if (fx.hAttach && fx.bMove) {
        fx.vVel = TurnedBy(fx.vVel, fx.hAttach->Rotation);
        if (fx.pSocket) AttachmentPoint(fx.hAttach, fx.pSocket, &fx.vPos, nullptr);
    } else if (fx.hAttach && fx.pSocket) {
        // Saved first, because AttachmentPoint writes the socket's position over vPos.
        const D3DXVECTOR3 offset = fx.vPos;
        ERotation socketRotation;
        if (AttachmentPoint(fx.hAttach, fx.pSocket, &fx.vPos, &socketRotation)) fx.Rotation = socketRotation;
        if (D3DXVec3Length(&offset) > 0.0f) fx.vPos += TurnedBy(offset, socketRotation);
    }
    fx.vRenderPos = fx.vPos;
}

void CFX::Explode(const strFXInstance& fx) {
    TraceWithName("AddFX wola eksplozje: ", fx.szName);
    EEngine::HandleExplosion(&fx.vPos, fx.fExplosionPower);
    // A non-zero cicha_eksplozja drops only the sound; the explosion and the light still come.
    if (!GameAI.GetZmienna("cicha_eksplozja")) {
        char sound[64];
        // The remainder 0 to 4 plus 1 picks one of exp1.wav to exp5.wav.
        std::snprintf(sound, sizeof sound, "sounds\\weapons\\exp%d.wav", int(qvplat::Rand() % 5) + 1);
        SoundMgr.PlaySound3D(sound, &fx.vPos, 9000.0f);
    }
    Renderer.AddStroboLight(&fx.vPos);
    Console.Trace("Po zawolaniu eksplozji");
}

// Sprites and blood drops only store a texture and flags in the instance. Meshes and shells get an
// engine object that the instance owns until RemoveFX deletes it. Other types create nothing here.
void CFX::CreateEffectObject(strFXInstance& fx, const strFXDesc& d) {
    const DWORD blend = d.dwExtraFlags | (fx.bAdditive ? FX_BLEND_ADDITIVE : 0) | (fx.bMultiply ? FX_BLEND_MULTIPLY : 0);
    const DWORD render = d.dwObjectFlags | (fx.bLightSprite ? FX_RENDER_LIGHT_SPRITE : 0) |
                         (fx.bUseRotation || fx.bSpinning ? FX_RENDER_ORIENTED : 0);
    switch (fx.dwType) {
    case FX_TYPE_SPRITE:
        fx.dwTexture = Renderer.CreateTexture(d.szFileName, false, 0, false);
        fx.dwRenderFlags = render;
        fx.dwBlendFlags = blend;
        return;
    case FX_TYPE_BLOOD_DROP:
        // Also keeps the remainder below from dividing by zero when no drop textures are loaded.
        if (!m_BloodDrops.iDrops) return;
        fx.vColor = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
        fx.dwColor = PackColor(fx.vColor);
        fx.bFadeOut = 0;
        fx.dwTexture =
            Renderer.CreateTexture(m_BloodDrops.szDrops[qvplat::Rand() % m_BloodDrops.iDrops], false, 0, false);
        fx.dwRenderFlags = render;
        fx.dwBlendFlags = blend | FX_BLEND_MULTIPLY;
        return;
    case FX_TYPE_MESH:
    case FX_TYPE_SHELL: {
        const bool shell = fx.dwType == FX_TYPE_SHELL;
        if (!d.szFileName[0]) {
            Console.Print2(fx.szName, shell ? " tworzy bullet shell bez nazwy!" : " tworzy mesha bez nazwy!");
            return;
        }
        EObjectDesc o;
        o.dwType = OT_MESH;
        // A shell uses fixed flags and takes nothing from the description's own; a mesh adds the
        // described flags to its fixed ones.
        o.dwFlags = shell ? 0x81 : (d.dwObjectFlags | 0x881);
        o.dwFlag2 = shell ? 0x20100000 : (d.dwExtraFlags | FLAG2_SPAWNED_BY_EFFECT);
        o.dwFlag3 = CATEGORY_EFFECT_SPAWNED;
        CopyStr(o.szFileName, sizeof o.szFileName, d.szFileName);
        o.vPos = fx.vPos;
        if (shell || fx.bUseRotation) o.Rotation = fx.Rotation;
        o.vScale = fx.vScale;
        fx.hObject = Engine.AddObject(&o);
        EEngine::SetObjectScale(fx.hObject, &fx.vScale);
        return;
    }
    default:
        return;
    }
}

strFXInstance* CFX::AddFXDesc(const strFXDesc* desc, const D3DXVECTOR3* offset, const ERotation* orientation) {
    if (!desc) return nullptr;
    // Works on a copy, so the caller's description stays unchanged when AddFX writes to it. The
    // offset is added to the described position, while the orientation replaces the described one.
    m_AddWork = *desc;
    if (offset) m_AddWork.vPos += *offset;
    if (orientation) m_AddWork.Rotation = *orientation;
    return AddFX(&m_AddWork, nullptr, nullptr, 0);
}

// An unknown name gives null, unlike a refused effect, so callers must check the result.
strFXInstance* CFX::AddFXByName(const char* name, const D3DXVECTOR3* offset, const ERotation* orientation) {
    const strFXDesc* desc = FindFXDesc(name);
    if (!desc) {
        Console.Print3("Effect ", name ? name : "", " not found");
        return nullptr;
    }
    return AddFXDesc(desc, offset, orientation);
}

strFXInstance* CFX::AddFXByNameAtSocket(const char* name, HOBJECT attach, const char* socket, BYTE follow) {
    strFXDesc* desc = FindFXDesc(name);
    if (!desc) {
        Console.Print3("Effect ", name ? name : "", " not found");
        return nullptr;
    }
    // Passes the found description itself, not a copy, so the bMultiply that AddFX sets for a
    // blood drop stays in it.
    return AddFX(desc, attach, socket, follow);
}

// An out-of-range or unused slot is ignored, so a second call does nothing. The cleared bUsed is
// how the update steps holding a reference learn that their effect is gone.
void CFX::RemoveFX(DWORD slot) {
    if (slot >= DWORD(MAX_FX_INSTANCES) || !m_Instances[slot].bUsed) return;
    strFXInstance& fx = m_Instances[slot];
    // Before the clearing below, which would lose the handle and leave the object in the engine.
    if (fx.hObject) Engine.DeleteObject(fx.hObject);
    if (fx.bBulletHole && m_dwBulletHoles) --m_dwBulletHoles;
    ZeroFill(&fx);
}

void CFX::RemoveAllFX() {
    for (int i = 0; i < MAX_FX_INSTANCES; ++i) RemoveFX(DWORD(i));
}

// Clears the instances without deleting their engine objects, so it relies on OnExitWorld having
// removed the previous world's effects. The descriptions are reset before they are loaded again.
void CFX::OnEnterWorld() {
    for (strFXDesc& d : m_Cache) d.Reset();
    ZeroFill(&m_Instances);
    m_dwBulletHoles = m_dwLive = m_dwEvictable = 0;
    LoadAllAFX();
    CreateSparkVB();
}

void CFX::OnExitWorld() {
    ReleaseSparkVB();
    // Effects go before the sprite textures, since instances hold texture handles.
    RemoveAllFX();
    ReleaseSpriteTextures();
}

void CFX::Update() {
    if (!g_Settings.DrawFX || Menu.m_bOn) return;
    // With bUpdateFX off the loop still runs but no time passes: lives, timers and plain motion
    // stand still.
    m_fFrameTime = g_Settings.bUpdateFX ? Engine.fFrameTime : 0.0f;
    m_bTracers = 0;
    m_dwLive = m_dwEvictable = 0;
    for (strFXSpriteBatch& b : m_Batches) b.dwMembers = 0;
    Console.Trace("FX.Update");
    // An effect spawned during the loop is updated in this same pass if its slot lies ahead,
    // otherwise in the next one.
    for (int i = 0; i < MAX_FX_INSTANCES; ++i) {
        strFXInstance& fx = m_Instances[i];
        if (!fx.bUsed) continue;
        UpdateInstance(fx);
        // Checked again because UpdateInstance may have removed the effect; a cleared slot must
        // not be aged or counted.
        if (!fx.bUsed) continue;
        if (fx.fLife >= 0.0f) {
            fx.fLifeLeft -= m_fFrameTime;
            // Even a zero life lasts three updates: dwUpdates is 0, 1 and 2 at this test, and
            // removal can come only in the fourth.
            if (fx.fLifeLeft <= 0.0f && fx.dwUpdates > 2) {
                RemoveFX(DWORD(i));
                continue;
            }
        }
        ++fx.dwUpdates;
        ++m_dwLive;
        if (fx.bEvictable) ++m_dwEvictable;
    }
    // The flag is raised by UpdateInstance for bullets and sparks; with none left the count is
    // zeroed so that old sparks do not remain.
    if (m_bTracers)
        UpdateSparks();
    else
        m_dwNumSparks = 0;
    Console.Trace("exiting FX.Update");
}

// The steps depend on their order: eviction data and distance first, then motion, then looks and
// sub-effects. A step that removes the effect must end the update, since the slot is then zeroed.
void CFX::UpdateInstance(strFXInstance& fx) {
    if (fx.dwType == FX_TYPE_BULLET || fx.dwType == FX_TYPE_SPARK) m_bTracers = 1;
    fx.bStarted = 1;
    // Once the object is no longer in use, the effect carries on as an unattached one.
    if (fx.hAttach && !fx.hAttach->bUsed) fx.hAttach = nullptr;
    // For a moving effect Move later replaces these axes with the direction of travel.
    if (fx.bUseRotation) {
        fx.vForward = fx.Rotation.vForward;
        fx.vUp = fx.Rotation.vUp;
        fx.vRight = fx.Rotation.vRight;
    }
    const D3DXVECTOR3 toCamera = fx.vRenderPos - Camera.vPos;
    fx.fCameraDistance = D3DXVec3Length(&toCamera);
    const float farZ = Camera.GetFarZ();
    // The effect's own distance counts only between 1 and the far plane: with a far plane of 4000,
    // 1500 stays 1500, while 0 or 6000 gives 4000.
    fx.fVisibleDistance = fx.fDisappearDistance > 1.0f && fx.fDisappearDistance < farZ ? fx.fDisappearDistance : farZ;

    bool afterLeft = false;
    for (const strFXDesc* link : fx.pAfter) afterLeft = afterLeft || link;
    // Only effects with a positive life and no pending "after" launch may be dropped early, and
    // never a projectile; dropping the others would lose a hit or a follow-up. The positive life
    // also makes the division below valid.
    fx.bEvictable = fx.dwType != FX_TYPE_BULLET && !fx.bRocket && !fx.bGrenade && !fx.bBall && fx.fLife > 0.0f &&
                    !afterLeft;
    if (fx.bEvictable) {
        fx.fLifeFraction = fx.fLifeLeft / fx.fLife;
        if (fx.fCameraDistance > fx.fVisibleDistance) return RemoveFX(fx.dwSlot);
    }
    Follow(fx);
    if ((fx.bRocket && UpdateRocket(fx)) || (fx.bGrenade && UpdateGrenade(fx))) return RemoveFX(fx.dwSlot);
    // Shells leave here, so they skip the fading, growth and sub-effects below.
    if (fx.dwType == FX_TYPE_SHELL) return UpdateShell(fx);
    const bool moving = fx.bMove && !fx.bPhysics;
    if (moving) {
        Accelerate(fx);
        Move(fx);
        // Move removes an effect whose flight has ended.
        if (!fx.bUsed) return;
    }
    if (fx.fHurtPlayer != 0.0f) {
        const bool crouched = Player.m_hHero && Player.m_hHero == Player.m_hHeroCrouched;
        const D3DXVECTOR3 d = Player.m_vPos - fx.vPos;
        // fHurtPlayer is health per second: 10 over a 0.02 s frame takes 0.2.
        if (D3DXVec3Length(&d) < (crouched ? HURT_REACH_CROUCHED : HURT_REACH))
            Player.HandleHealth(-m_fFrameTime * fx.fHurtPlayer, 0, 0);
    }
    if (fx.bSpinning) Spin(fx);
    if (fx.bLightSprite) TestSpriteVisible(fx);
    if (moving) {
        if (fx.hObject)
            EEngine::SetObjectPosition(fx.hObject, &fx.vPos, false);
        else
            fx.vRenderPos = fx.vPos;
    }
    Fade(fx);
    Grow(fx);
    if (SubEffectsWanted(fx)) RunSubEffects(fx);
}

void CFX::Follow(strFXInstance& fx) {
    // A moving effect used the object only as its starting point.
    if (!fx.hAttach || !fx.bFollow || fx.bMove) return;
    D3DXVECTOR3 target;
    if (!AttachmentPoint(fx.hAttach, fx.pSocket, &target, nullptr)) return;
    if (fx.hObject)
        EEngine::SetObjectPosition(fx.hObject, &target, false);
    else
        fx.vRenderPos = target;
}

// A positive coefficient slows the effect and a negative one speeds it up, once fAccelerateAfter
// has passed and for fAccelerateFor seconds. Speed 100 with coefficient 50 over 0.1 s becomes 95;
// the direction is kept.
void CFX::Accelerate(strFXInstance& fx) {
    if (fx.fAccelerateCoef == 0.0f) return;
    fx.fAccelerateAfter -= m_fFrameTime;
    if (fx.fAccelerateAfter > 0.0f) return;
    fx.fAccelerateAfter = 0.0f;
    fx.fAccelerateFor -= m_fFrameTime;
    if (fx.fAccelerateFor <= 0.0f) {
        // A zero coefficient ends the change for good through the first test.
        fx.fAccelerateCoef = 0.0f;
        return;
    }
    const float speed = D3DXVec3Length(&fx.vVel);
    const float newSpeed = speed - m_fFrameTime * fx.fAccelerateCoef;
    // Speed stops at zero instead of reversing, and an effect at rest stays at rest because it has
    // no direction to scale.
    fx.vVel = newSpeed > 0.0f && speed > 0.0f ? fx.vVel * (newSpeed / speed) : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// History, motion axes, then the flight of the kind or plain motion under gravity.
void CFX::Move(strFXInstance& fx) {
    // Shifted from the oldest end, or one position would fill all three entries.
    fx.vHistory[2] = fx.vHistory[1];
    fx.vHistory[1] = fx.vHistory[0];
    fx.vHistory[0] = fx.vPos;
    // vHistory[1] now holds the position at the previous call, so this is the last step travelled.
    // On the first call it is zero, hence the length of 1 against dividing by zero.
    D3DXVECTOR3 forward = fx.vPos - fx.vHistory[1];
    float length = D3DXVec3Length(&forward);
    if (length == 0.0f) length = 1.0f;
    forward /= length;
    const ERotation axes(&forward);
    fx.vForward = axes.vForward;
    fx.vUp = axes.vUp;
    fx.vRight = axes.vRight;
    if (fx.dwType == FX_TYPE_BULLET) {
        if (UpdateBullet(fx)) RemoveFX(fx.dwSlot);
    } else if (fx.bBall) {
        if (UpdateBall(fx)) RemoveFX(fx.dwSlot);
    } else if (fx.dwType == FX_TYPE_BLOOD_DROP) {
        if (UpdateBloodDrop(fx)) RemoveFX(fx.dwSlot);
    } else {
        const D3DXVECTOR3 from = fx.vPos;
        // Velocity changes before position, so gravity acts from the first step: at rest with
        // gravity 100 and 0.1 s, speed becomes -10 and the drop is 1.
        fx.vVel.y -= fx.fGravity * m_fFrameTime;
        fx.vPos += fx.vVel * m_fFrameTime;
        fx.vRenderPos = fx.vPos;
        // A rocket or launcher grenade moves twice an update, by its flight and by this
        // plain motion; this step is checked as the flight is, or a fast one would pass
        // through a thin wall.
        if ((fx.bRocket || fx.bGrenade) && ProjectileHit(fx, from)) RemoveFX(fx.dwSlot);
    }
}

void CFX::Spin(strFXInstance& fx) {
    const D3DXVECTOR3 view = fx.vRenderPos - Camera.vPos;
    // Rebuilt from the view direction each update, then rolled by the total angle, so the effect
    // keeps facing along the view while it turns.
    fx.Rotation = ERotation(&view);
    // The remainder keeps the angle within one turn: 6.2 + 0.2 gives about 0.117.
    fx.fSpinAngle = std::fmod(fx.fSpinAngle + m_fFrameTime * fx.fSpinSpeed, TWO_PI);
    // A copy, because the rotation that holds this axis is itself being changed.
    const D3DXVECTOR3 axis = fx.Rotation.vForward;
    fx.Rotation.RotateAxisAngle(&axis, fx.fSpinAngle);
    if (fx.dwType == FX_TYPE_MESH && !fx.bPhysics) EEngine::SetObjectTransform(fx.hObject, &fx.Rotation);
    fx.vForward = fx.Rotation.vForward;
    fx.vUp = fx.Rotation.vUp;
    fx.vRight = fx.Rotation.vRight;
}

// Brightness rises over the fade-in and then falls over the rest of the life. With life 10 and
// fade-in 2, age 1 gives 0.5 and age 6 gives 1 - 4/8 = 0.5. Outside both phases the colour is left
// as it is.
void CFX::Fade(strFXInstance& fx) {
    const float age = fx.fLife - fx.fLifeLeft;
    float f;
    if (fx.fFadeInTime != 0.0f && age < fx.fFadeInTime)
        f = age / fx.fFadeInTime;
    else if (fx.bFadeOut && fx.fLife - fx.fFadeInTime > 0.0f)
        f = 1.0f - (age - fx.fFadeInTime) / (fx.fLife - fx.fFadeInTime);
    else
        return;
    // Reversed for multiplying, where black darkens and white changes nothing: 0.25 becomes 0.75.
    if (fx.bMultiply) f = 1.0f - f;
    const D3DXVECTOR3 c = fx.vColor * f;
    if (fx.hObject) {
        EEngine::SetSpriteColorF(fx.hObject, c.x, c.x, c.y, c.z);
        return;
    }
    // Red also serves as alpha, so the two fall together.
    const DWORD red = ColorByte(c.x);
    fx.dwColor = (red << 24) | (red << 16) | (DWORD(ColorByte(c.y)) << 8) | ColorByte(c.z);
}

void CFX::Grow(strFXInstance& fx) {
    if (fx.fGrow == 0.0f) return;
    // Growth compounds: scale 2 with fGrow 0.5 and 0.1 s steps goes to 2.1, then 2.205.
    fx.vScale += fx.vScale * (m_fFrameTime * fx.fGrow);
    EEngine::SetObjectScale(fx.hObject, &fx.vScale);
    fx.vRenderScale = fx.vScale;
}

// While this is false RunSubEffects is not called, so its timers pause and nothing builds up to
// launch later. An attached effect is judged by its object's visibility and distance, an
// unattached one by its own distance.
bool CFX::SubEffectsWanted(const strFXInstance& fx) const {
    const float farZ = Camera.GetFarZ();
    if (!fx.hAttach) {
        if (fx.fDisappearDistance > 1.0f && fx.fDisappearDistance < fx.fCameraDistance) return false;
        return fx.fCameraDistance <= farZ;
    }
    const HOBJECT h = fx.hAttach;
    if (!h->bShown || h->fCameraDistance > farZ) return false;
    return h->fCameraDistance <= SUB_EFFECTS_NEAR || (h->dwFlag2 & FLAG2_SEEN_FROM_AFAR);
}

void CFX::RunSubEffects(strFXInstance& fx) {
    for (int i = 0; i < MAX_FX_FOLLOW_UPS && fx.bUsed; ++i) {
        if (!fx.pEvery[i]) continue;
        fx.fEveryTimer[i] += m_fFrameTime;
        if (fx.fEveryTimer[i] < fx.fEveryTime[i]) continue;
        // Time beyond the period is dropped, so each entry launches at most once per update.
        fx.fEveryTimer[i] = -RandomFloat(fx.fEverySpread[i]);
        SpawnSubEffect(fx, m_EveryWork, *fx.pEvery[i]);
    }
    for (int i = 0; i < MAX_FX_FOLLOW_UPS && fx.bUsed; ++i) {
        if (!fx.pAfter[i]) continue;
        fx.fAfterCountdown[i] -= m_fFrameTime;
        if (fx.fAfterCountdown[i] > 0.0f) continue;
        const strFXDesc* sub = fx.pAfter[i];
        // Cleared so that it fires once; when the last link is gone, UpdateInstance can mark the
        // effect evictable.
        fx.pAfter[i] = nullptr;
        SpawnSubEffect(fx, m_AfterWork, *sub);
    }
}

void CFX::SpawnSubEffect(strFXInstance& parent, strFXDesc& work, const strFXDesc& sub) {
    // A copy, because position and rotation change below while the linked description is used
    // again by later launches.
    work = sub;
    const HOBJECT attach = parent.hAttach;
    // A moving sub-effect gets its offset turned here and added to the parent's position. A still
    // one on an object keeps it as a plain offset for PlaceAtAttachment to turn.
    if (attach && work.bMove) work.vPos = TurnedBy(work.vPos, attach->Rotation);
    if (work.bMove || !attach) work.vPos += parent.vPos;
    work.Rotation = parent.Rotation;
    AddFX(&work, attach, attach ? parent.pSocket : nullptr, attach ? parent.bFollow : 0);
}

// Returns 0 for no hit, 1 for a mesh and 2 for another object. On a hit, from receives the hit
// point and to the surface normal, so callers that still need the end points must copy them; on 0
// both stay unchanged.
int IntersectSegmentFiltered(D3DXVECTOR3* from, D3DXVECTOR3* to, HOBJECT exclude1, DWORD skipEffects,
                             HOBJECT exclude2, BYTE skipCharacters, BYTE skipDead, BYTE sight) {
    if (!from || !to) return 0;
    const D3DXVECTOR3 d = *to - *from;
    // Compares the sum of the axis lengths, not the true length: (0.3, 0.3, 0.3) gives 0.9 and
    // counts as no hit.
    if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < 1.0f) return 0;
    // The filter's options travel in globals; all five are written on each call so that none
    // remains from an earlier cast, and two casts must not overlap.
    g_hFilterExclude1 = exclude1;
    g_hFilterExclude2 = exclude2;
    g_bFilterSkipEffects = skipEffects ? 1 : 0;
    g_bFilterSkipCharacters = skipCharacters;
    g_bFilterSkipDead = skipDead;
    SegmentQuery query;
    query.pStart = from;
    query.pEnd = to;
    query.pFilter = HitFilterExcluded;
    query.hIgnore = exclude1;
    query.bSeeThroughTable = sight;
    SegmentHit hit;
    if (!IntersectSegment.Intersect(&query, &hit) || !hit.hObject) return 0;
    *from = hit.vPoint;
    *to = hit.vNormal;
    return hit.hObject->dwType == OT_MESH ? 1 : 2;
}
