// The draw lists: every frame the textures with visible users, grouped by the shader
// features their passes need, translucent ones last (ERenderer's texture side).
#include <algorithm>
#include <cstring>

#include "app/Console.h"
#include "engine/ObjectRecord.h"
#include "render/Renderer.h"

namespace {

// One slot fewer than the arrays hold, so that a full list still has room for the null that ends
// it.
constexpr int kDrawListEntries = ERenderer::kDrawListSlots - 1;

// A null object counts as not drawable, so user entries without an object are skipped by the walks
// below.
bool UserDrawable(HOBJECT object) {
    return object && (object->dwFlags & 1) && object->bShown;
}

bool UserDrawableAndUnoccluded(HOBJECT object) {
    // Occlusion is asked for separately because BuildDrawLists lists textures by the plain test,
    // and FilterDrawLists narrows the lists afterwards with this one.
    return UserDrawable(object) && object->bOccluderVisible;
}

// Stops at the first user that passes; an empty user list gives false.
template <typename User, typename Test> bool AnyUser(const User* user, Test test) {
    for (; user; user = user->next)
        if (test(user->hObject)) return true;
    return false;
}

bool SameSkinMeshKey(const strtexture* a, const strtexture* b) {
    // Detail, environmental and add_water are compared through !, so only their presence counts:
    // two textures with different detail maps still share a group. The other fields must be equal.
    return a->specular == b->specular && a->fully_bright_in_normal_mask == b->fully_bright_in_normal_mask &&
           a->water == b->water && a->animated == b->animated && !a->detail == !b->detail &&
           !a->environmental == !b->environmental && !a->add_water == !b->add_water &&
           a->transparent == b->transparent && a->translucent == b->translucent;
}

bool SameMeshKey(const strtexture* a, const strtexture* b) {
    // Unlike detail, displace is compared by value here, so two textures with different displace
    // maps fall into separate groups.
    return SameSkinMeshKey(a, b) && a->displace == b->displace && a->multitexture == b->multitexture &&
           a->two_sided == b->two_sided;
}

int ListLength(strtexture* const* list) {
    // The bound comes before the read, so the count stays within kDrawListEntries whatever the
    // list holds.
    int n = 0;
    while (n < kDrawListEntries && list[n]) ++n;
    return n;
}

// Puts the texture first in the group of its key, or last when no entry shares it.
void InsertGrouped(strtexture** list, int& count, strtexture* texture,
                   bool (*sameKey)(const strtexture*, const strtexture*)) {
    // A full list drops the texture; the last slot must stay free for the null written by
    // BuildDrawLists.
    if (count >= kDrawListEntries) return;
    int at = count;
    // Taking the first match keeps each group contiguous. With A1, B1 in the list, A2 finds index
    // 0 and gives A2, A1, B1; a C1 with no match keeps at == count and goes last.
    for (int j = 0; j < count; ++j)
        if (sameKey(list[j], texture)) {
            at = j;
            break;
        }
    // The ranges overlap, hence memmove. When the texture goes last, count - at is 0 and nothing
    // moves.
    std::memmove(list + at + 1, list + at, sizeof(strtexture*) * size_t(count - at));
    list[at] = texture;
    ++count;
}

// Textures of these kinds stay listed even when every user is occluded.
bool NeverPruned(const strtexture* texture) {
    return texture->translucent || texture->transparent || texture->additive || texture->stain;
}

// The member pointer selects which user list is tested, so a texture used by both kinds of object
// can leave one list and stay in the other.
template <typename User>
void PruneOccluded(strtexture** list, User* strtexture::*users) {
    int n = ListLength(list);
    // The index advances only when the entry is kept: after a removal the next entry has slid into
    // position i and must be tested too.
    for (int i = 0; i < n;) {
        strtexture* texture = list[i];
        if (NeverPruned(texture) || AnyUser(texture->*users, UserDrawableAndUnoccluded)) {
            ++i;
            continue;
        }
        // Moves n - i pointers, one more than the entries left behind i. With n = 3 and i = 1
        // these are entry 2 and the null at index 3.
        std::memmove(list + i, list + i + 1, sizeof(strtexture*) * size_t(n - i)); // the null moves too
        --n;
    }
}

} // namespace

// Rebuilds the lists from the whole texture list. The need flags are only cleared here;
// MergeDrawLists sets them from what was listed.
void ERenderer::BuildDrawLists() {
    m_bNeedWater = m_bNeedLava = m_bNeedAdditive = m_bNeedAdditiveSkin = 0;
    m_bNeedStain = m_bNeedStainSkin = m_bNeedWaterReflection = 0;
    int meshCount = 0, skinCount = 0, unusedCount = 0;
    for (strtexture* texture = m_pTextureList; texture; texture = texture->next) {
        texture->inMeshList = 0;
        if (texture->do_not_render) continue;
        if (AnyUser(texture->meshUsers, UserDrawable)) {
            InsertGrouped(m_MeshTextures, meshCount, texture, SameMeshKey);
            texture->inMeshList = 1;
        }
        if (AnyUser(texture->skinMeshUsers, UserDrawable))
            InsertGrouped(m_SkinMeshTextures, skinCount, texture, SameSkinMeshKey);
        // Tests for no users at all, not for no visible ones: a texture whose users are all hidden
        // enters none of the lists.
        if (!texture->meshUsers && !texture->skinMeshUsers && unusedCount < kDrawListEntries)
            m_UnusedTextures[unusedCount++] = texture;
    }
    // The nulls must be in place before the calls below, which find the end of each list by them.
    m_MeshTextures[meshCount] = nullptr;
    m_SkinMeshTextures[skinCount] = nullptr;
    MoveTranslucentToEnd(m_MeshTextures);
    MoveTranslucentToEnd(m_SkinMeshTextures);
    MergeDrawLists();
    m_UnusedTextures[unusedCount] = nullptr;
}

// Narrows the lists of the last BuildDrawLists in place, so a pruned texture comes back only with
// the next build. The flags are cleared first because the merge only adds to them; a water texture
// that was pruned no longer asks for a reflection.
void ERenderer::FilterDrawLists() {
    m_bNeedWater = m_bNeedLava = m_bNeedAdditive = m_bNeedAdditiveSkin = 0;
    m_bNeedStain = m_bNeedStainSkin = m_bNeedWaterReflection = 0;
    PruneOccluded(m_MeshTextures, &strtexture::meshUsers);
    PruneOccluded(m_SkinMeshTextures, &strtexture::skinMeshUsers);
    MergeDrawLists();
}

// A texture used by both kinds of object is listed twice. The merged list has the slots
// of one list: what does not fit is left out, reported once per world.
void ERenderer::MergeDrawLists() {
    int count = 0;
    for (int i = 0; m_MeshTextures[i] && i < kDrawListEntries; ++i) {
        strtexture* texture = m_MeshTextures[i];
        m_RenderTextures[count++] = texture;
        m_bNeedWater |= texture->water;
        m_bNeedLava |= texture->lava != nullptr;
        m_bNeedAdditive |= texture->additive;
        m_bNeedStain |= texture->stain;
        m_bNeedWaterReflection |= texture->water;
    }
    int skinCount = ListLength(m_SkinMeshTextures);
    // Mesh textures went in first, so when space runs out it is skin mesh textures that are left
    // out.
    for (int i = 0; i < skinCount && count < kDrawListEntries; ++i) {
        strtexture* texture = m_SkinMeshTextures[i];
        m_RenderTextures[count++] = texture;
        m_bNeedWater |= texture->water;
        m_bNeedAdditiveSkin |= texture->additive;
        m_bNeedStainSkin |= texture->stain;
    }
    // The count falls short of the two lengths only when the loop above ran out of slots. The flag
    // keeps the message from repeating each frame until ClearDrawLists resets it.
    if (count < ListLength(m_MeshTextures) + skinCount && !m_bDrawListOverflowReported) {
        Console.Printf("MergeDrawLists: more than %i textures in use, the rest is not drawn", kDrawListEntries);
        m_bDrawListOverflowReported = 1;
    }
    m_RenderTextures[count] = nullptr;
    MoveTranslucentToEnd(m_RenderTextures);
}

// Swaps each translucent entry with the last opaque one behind it. T1, A, T2, B becomes B, A, T2,
// T1, so the order within either part is not kept.
void ERenderer::MoveTranslucentToEnd(strtexture** list) {
    int n = ListLength(list);
    for (int i = 0; i < n - 1; ++i) {
        if (!list[i]->translucent) continue;
        int j = n - 1;
        while (j > i && list[j]->translucent) --j;
        // No opaque entry is left behind i, so the list is already split.
        if (j <= i) break;
        std::swap(list[i], list[j]);
    }
}

// A null in slot 0 is enough to empty a list, since the readers here stop at the first null.
void ERenderer::ClearDrawLists(bool unusedToo) {
    m_MeshTextures[0] = m_SkinMeshTextures[0] = m_RenderTextures[0] = nullptr;
    if (unusedToo) m_UnusedTextures[0] = nullptr;
    m_bDrawListOverflowReported = 0;
}
