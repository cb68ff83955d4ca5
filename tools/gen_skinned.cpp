// Writes the demo's skinned model folder: the biped "models\guard\guard.x" (a frame
// hierarchy with one skinned body mesh of a box per bone, each box moved by its bone
// alone), its clips through the game's own BINA writer, "animations_desc.txt",
// "sockets.txt", "collisions.txt", the particle ragdoll's "death\particles.txt" and
// "death\distance_constraints.txt", the common clip "models\common\wave.*", and the
// cut-scene guide "models\guide\" (the same biped with the sockets cam, cam2 and a1 and
// its clip guide_p1), the first-person weapons under "models\!bronie\" (pistol,
// grenade hand, knife) with their clips and sockets, and the two cover bodies
// "models\!postacie\hero\" and "models\!postacie\ravudava\" with their clips and faces, and
// the arena bosses' body "models\boss\".
// Units: about 112 tall, origin at the feet, y up, left-handed, the front along +z and so
// the body's own right along +x (the cover bodies: turned half round, the front along -z);
// the bind pose has no rotations, so every frame matrix is a translation. Deterministic:
// the same bytes every run.
//
//   gen_skinned <data folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mesh/SkinMeshAnimation.h"
#include "physics/CharacterRagDoll.h"

namespace {

struct Bone {
    const char* name;
    int parent;           // index into the table, -1 for the top frame
    D3DXVECTOR3 position; // world position in the bind pose
    float thickness;      // half size of the box from the bone to its first child; 0: no box
};

// Parents precede children; siblings keep the order the file lists them in. Facing +z in
// this left-handed frame the body's right (up x front) is +x: the right ("R") bones are
// at +x, the left ("L") ones at -x.
const std::vector<Bone> kBiped = {
    {"Scene_Root", -1, {0, 0, 0}, 0},
    {"Bip01", 0, {0, 60, 0}, 0},
    {"Bip01_Pelvis", 1, {0, 60, 0}, 0},
    {"Bip01_Spine", 2, {0, 64, 0}, 9},
    {"Bip01_Spine1", 3, {0, 74, 0}, 9},
    {"Bip01_Spine2", 4, {0, 84, 0}, 10},
    {"Bip01_Neck", 5, {0, 96, 0}, 3},
    {"Bip01_Head", 6, {0, 100, 0}, 6},
    {"Bip01_HeadNub", 7, {0, 112, 0}, 0},
    {"Bone_jaw", 7, {0, 101, 3}, 0},
    {"Bip01_L_Clavicle", 5, {-2, 94, 0}, 2.5f},
    {"Bip01_L_UpperArm", 10, {-11, 94, 0}, 3},
    {"Bip01_L_Forearm", 11, {-11, 78, 0}, 2.5f},
    {"Bip01_L_Hand", 12, {-11, 64, 0}, 2},
    {"Bip01_L_Finger0", 13, {-11, 58, 0}, 0},
    {"Bip01_R_Clavicle", 5, {2, 94, 0}, 2.5f},
    {"Bip01_R_UpperArm", 15, {11, 94, 0}, 3},
    {"Bip01_R_Forearm", 16, {11, 78, 0}, 2.5f},
    {"Bip01_R_Hand", 17, {11, 64, 0}, 2},
    {"Bip01_R_Finger0", 18, {11, 58, 0}, 0},
    {"Bip01_L_Thigh", 2, {-6, 58, 0}, 4},
    {"Bip01_L_Calf", 20, {-6, 32, 0}, 3.5f},
    {"Bip01_L_Foot", 21, {-6, 5, 0}, 2.5f},
    {"Bip01_L_Toe0", 22, {-6, 1, 7}, 0},
    {"Bip01_L_Toe0Nub", 23, {-6, 1, 11}, 0},
    {"Bip01_R_Thigh", 2, {6, 58, 0}, 4},
    {"Bip01_R_Calf", 25, {6, 32, 0}, 3.5f},
    {"Bip01_R_Foot", 26, {6, 5, 0}, 2.5f},
    {"Bip01_R_Toe0", 27, {6, 1, 7}, 0},
    {"Bip01_R_Toe0Nub", 28, {6, 1, 11}, 0},
    {"Body", 0, {0, 0, 0}, 0},
};

// The cover bodies' biped: the same bones turned half round about y, their front (face,
// toes) along -z and their left bones at +x, still on their own left. In cover the game
// points the body's forward axis away from the wall, towards the camera behind it; a
// front along -z then faces the wall and shows the camera the body's back.
std::vector<Bone> FrontAlongMinusZ(std::vector<Bone> bones) {
    for (Bone& bone : bones) {
        bone.position.x = 0.0f - bone.position.x; // the middle bones keep x = +0
        bone.position.z = -bone.position.z;
    }
    return bones;
}
const std::vector<Bone> kCoverBiped = FrontAlongMinusZ(kBiped);

// The skeleton the writers below work on: the biped, or one of the weapons'.
struct Skeleton {
    const std::vector<Bone>* bones;
    int bodyFrame;       // the frame that carries the skinned mesh
    const char* texture; // of the whole mesh
    float front = 1.0f;  // +1: the front along +z; -1: along -z
};
const Skeleton kBipedSkeleton{&kBiped, 30, "marker.tga"};
Skeleton g_Skeleton = kBipedSkeleton;

const std::vector<Bone>& Bones() {
    return *g_Skeleton.bones;
}
constexpr float kTicksPerSecond = 30.0f;

int BoneIndex(const char* name) {
    for (size_t i = 0; i < Bones().size(); ++i)
        if (std::strcmp(Bones()[i].name, name) == 0) return int(i);
    return -1;
}

D3DXVECTOR3 LocalOffset(int bone) {
    const Bone& b = Bones()[size_t(bone)];
    return b.parent < 0 ? b.position : b.position - Bones()[size_t(b.parent)].position;
}

int FirstChild(int bone) {
    for (size_t i = 0; i < Bones().size(); ++i)
        if (Bones()[i].parent == bone) return int(i);
    return -1;
}

// --- The .x file ---

struct SkinVertex {
    D3DXVECTOR3 position, normal;
    float u, v;
    int bone;
};

// A box around the segment from the bone to its first child, 24 vertices (4 per side).
void AddBoneBox(int bone, std::vector<SkinVertex>& vertices, std::vector<int>& indices) {
    const int child = FirstChild(bone);
    if (child < 0 || Bones()[size_t(bone)].thickness <= 0.0f) return;
    const D3DXVECTOR3 a = Bones()[size_t(bone)].position, b = Bones()[size_t(child)].position;
    const float t = Bones()[size_t(bone)].thickness;
    const D3DXVECTOR3 lo(std::min(a.x, b.x) - t, std::min(a.y, b.y) - (a.y == b.y ? t : 0.0f), std::min(a.z, b.z) - t);
    const D3DXVECTOR3 hi(std::max(a.x, b.x) + t, std::max(a.y, b.y) + (a.y == b.y ? t : 0.0f), std::max(a.z, b.z) + t);
    const D3DXVECTOR3 corner[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                                   {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Each side as a loop seen from outside (clockwise for the left-handed front face).
    const int sides[6][4] = {{0, 3, 2, 1}, {5, 6, 7, 4}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}};
    const D3DXVECTOR3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int s = 0; s < 6; ++s) {
        const int first = int(vertices.size());
        for (int k = 0; k < 4; ++k)
            vertices.push_back({corner[sides[s][k]], normals[s], uv[k][0], uv[k][1], bone});
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(first + k);
    }
}

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(value));
    return text;
}

std::string TranslationMatrix(const D3DXVECTOR3& t) {
    return "1,0,0,0, 0,1,0,0, 0,0,1,0, " + Number(t.x) + "," + Number(t.y) + "," + Number(t.z) + ",1;;";
}

// The frame, its mesh (the body frame only) and its children, in table order.
void WriteFrame(std::ostream& out, int bone, int depth, const std::string& bodyMesh) {
    const std::string indent(size_t(depth), ' ');
    out << indent << "Frame " << Bones()[size_t(bone)].name << " {\n";
    out << indent << " FrameTransformMatrix { " << TranslationMatrix(LocalOffset(bone)) << " }\n";
    if (bone == g_Skeleton.bodyFrame) out << bodyMesh;
    for (size_t i = 0; i < Bones().size(); ++i)
        if (Bones()[i].parent == bone) WriteFrame(out, int(i), depth + 1, bodyMesh);
    out << indent << "}\n";
}

void WriteBodyMesh(std::ostream& out) {
    std::vector<SkinVertex> vertices;
    std::vector<int> indices;
    for (size_t i = 0; i < Bones().size(); ++i) AddBoneBox(int(i), vertices, indices);
    out << "  Mesh BodyMesh {\n   " << vertices.size() << ";\n";
    for (size_t i = 0; i < vertices.size(); ++i) {
        const D3DXVECTOR3& p = vertices[i].position;
        out << "   " << Number(p.x) << ";" << Number(p.y) << ";" << Number(p.z) << ";"
            << (i + 1 < vertices.size() ? "," : ";") << "\n";
    }
    const size_t faces = indices.size() / 3;
    out << "   " << faces << ";\n";
    for (size_t f = 0; f < faces; ++f)
        out << "   3;" << indices[f * 3] << "," << indices[f * 3 + 1] << "," << indices[f * 3 + 2] << ";"
            << (f + 1 < faces ? "," : ";") << "\n";
    out << "   MeshNormals {\n    " << vertices.size() << ";\n";
    for (size_t i = 0; i < vertices.size(); ++i) {
        const D3DXVECTOR3& n = vertices[i].normal;
        out << "    " << Number(n.x) << ";" << Number(n.y) << ";" << Number(n.z) << ";"
            << (i + 1 < vertices.size() ? "," : ";") << "\n";
    }
    out << "    " << faces << ";\n";
    for (size_t f = 0; f < faces; ++f)
        out << "    3;" << indices[f * 3] << "," << indices[f * 3 + 1] << "," << indices[f * 3 + 2] << ";"
            << (f + 1 < faces ? "," : ";") << "\n";
    out << "   }\n   MeshTextureCoords {\n    " << vertices.size() << ";\n";
    for (size_t i = 0; i < vertices.size(); ++i)
        out << "    " << Number(vertices[i].u) << ";" << Number(vertices[i].v) << ";"
            << (i + 1 < vertices.size() ? "," : ";") << "\n";
    out << "   }\n   MeshMaterialList { 1; " << faces << "; ";
    for (size_t f = 0; f < faces; ++f) out << "0" << (f + 1 < faces ? "," : ";;");
    out << "\n    Material { 1;1;1;1;; 8; 0.2;0.2;0.2;; 0;0;0;; TextureFilename { \"" << g_Skeleton.texture << "\"; } }\n   }\n";

    std::vector<int> skinned;
    for (size_t b = 0; b < Bones().size(); ++b) {
        bool used = false;
        for (const SkinVertex& v : vertices) used = used || v.bone == int(b);
        if (used) skinned.push_back(int(b));
    }
    out << "   XSkinMeshHeader { 1; 1; " << skinned.size() << "; }\n";
    for (int b : skinned) {
        std::vector<size_t> influenced;
        for (size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i].bone == b) influenced.push_back(i);
        out << "   SkinWeights {\n    \"" << Bones()[size_t(b)].name << "\";\n    " << influenced.size() << ";\n    ";
        for (size_t k = 0; k < influenced.size(); ++k) out << influenced[k] << (k + 1 < influenced.size() ? "," : ";");
        out << "\n    ";
        for (size_t k = 0; k < influenced.size(); ++k) out << "1.0" << (k + 1 < influenced.size() ? "," : ";");
        out << "\n    " << TranslationMatrix(-Bones()[size_t(b)].position) << "\n   }\n";
    }
    out << "  }\n";
}

std::string ModelFile() {
    std::ostringstream mesh, out;
    WriteBodyMesh(mesh);
    out << "xof 0303txt 0032\n";
    WriteFrame(out, 0, 0, mesh.str());
    return out.str();
}

// --- Clips ---

// A pose as the clip's function gives it at a time: rotations (radians, about x then y
// then z) per bone and a lift of Bip01. The rotations are written for a front along +z,
// the body's right along +x: a roll about z takes a hanging right arm out to the side
// for a positive angle, the left one for a negative angle. On a skeleton whose front is
// along -z a bend about x (forward or back) is reversed, while turns about y (positive
// to the right) mean the same; the cover clips give their rolls as the cover skeleton
// takes them.
struct PoseAt {
    std::function<D3DXVECTOR3(int bone, float seconds)> rotation;
    std::function<float(float seconds)> lift;
};

struct Clip {
    std::string name;
    float seconds;
    int keys; // keys over the period, the first at 0 and the last at the period
    PoseAt pose;
};

// Keeps the arrays the animation record points into.
struct ClipTracks {
    std::vector<tNodeAnim> tracks;
    std::vector<std::vector<float>> times;
    std::vector<std::vector<D3DXVECTOR3>> translations, scales;
    std::vector<std::vector<D3DXQUATERNION>> rotations;
};

bool WriteClip(const Clip& clip, const std::string& path) {
    ClipTracks store;
    const size_t n = Bones().size();
    store.tracks.assign(n, tNodeAnim{});
    store.times.resize(n);
    store.translations.resize(n);
    store.scales.resize(n);
    store.rotations.resize(n);
    for (size_t b = 0; b < n; ++b) {
        tNodeAnim& track = store.tracks[b];
        std::snprintf(track.szName, sizeof track.szName, "%s", Bones()[b].name);
        track.vT0 = LocalOffset(int(b));
        D3DXQuaternionIdentity(&track.qR0);
        track.vS0 = D3DXVECTOR3(1, 1, 1);
        for (int k = 0; k < clip.keys; ++k) {
            const float seconds = clip.seconds * float(k) / float(clip.keys - 1);
            store.times[b].push_back(seconds * kTicksPerSecond);
            D3DXVECTOR3 t = LocalOffset(int(b));
            if (b == 1) t.y += clip.pose.lift(seconds);
            store.translations[b].push_back(t);
            D3DXVECTOR3 angles = clip.pose.rotation(int(b), seconds);
            angles.x *= g_Skeleton.front;
            D3DXQUATERNION q;
            D3DXQuaternionRotationYawPitchRoll(&q, angles.y, angles.x, angles.z);
            store.rotations[b].push_back(q);
            store.scales[b].push_back(D3DXVECTOR3(1, 1, 1));
        }
        track.iNumT = track.iNumR = track.iNumS = DWORD(clip.keys);
        track.fTimeTranslation = track.fTimeRotation = track.fTimeScale = store.times[b].data();
        track.vTranslation = store.translations[b].data();
        track.qRotation = store.rotations[b].data();
        track.vScale = store.scales[b].data();
    }
    strSkinMeshAnimation animation{};
    std::snprintf(animation.szName, sizeof animation.szName, "%s", clip.name.c_str());
    animation.iNumNodes = DWORD(n);
    animation.pNodeAnims = store.tracks.data();
    animation.dTicksPerSecond = kTicksPerSecond;
    animation.dPeriod = clip.seconds;
    return ESkinMeshAnimation::Save_Animation_To_Bin_File(&animation, path.c_str());
}

constexpr float kTwoPi = 6.2831853f;

D3DXVECTOR3 Idle(int bone, float s) {
    // Breathing: the chest rises and falls a little.
    if (bone == BoneIndex("Bip01_Spine1")) return D3DXVECTOR3(0.03f * std::sin(kTwoPi * s / 2.0f), 0, 0);
    return D3DXVECTOR3(0, 0, 0);
}

D3DXVECTOR3 Run(int bone, float s) {
    const float phase = std::sin(kTwoPi * s);
    const float bend = 0.5f * (1.0f - std::cos(kTwoPi * s));
    const std::string name = Bones()[size_t(bone)].name;
    if (name == "Bip01_L_Thigh") return D3DXVECTOR3(0.6f * phase, 0, 0);
    if (name == "Bip01_R_Thigh") return D3DXVECTOR3(-0.6f * phase, 0, 0);
    if (name == "Bip01_L_Calf" || name == "Bip01_R_Calf") return D3DXVECTOR3(0.7f * bend, 0, 0);
    if (name == "Bip01_L_UpperArm") return D3DXVECTOR3(-0.5f * phase, 0, 0);
    if (name == "Bip01_R_UpperArm") return D3DXVECTOR3(0.5f * phase, 0, 0);
    if (name == "Bip01_L_Forearm" || name == "Bip01_R_Forearm") return D3DXVECTOR3(-0.8f, 0, 0);
    if (name == "Bip01_Spine") return D3DXVECTOR3(0.15f, 0, 0);
    return D3DXVECTOR3(0, 0, 0);
}

D3DXVECTOR3 AimUpper(int bone, float) {
    // The right arm raised forward to eye height, the left supporting it.
    const std::string name = Bones()[size_t(bone)].name;
    if (name == "Bip01_R_UpperArm") return D3DXVECTOR3(-1.45f, 0, 0);
    if (name == "Bip01_L_UpperArm") return D3DXVECTOR3(-1.3f, 0, 0.4f);
    if (name == "Bip01_L_Forearm") return D3DXVECTOR3(-0.3f, 0, 0);
    if (name == "Bip01_Head") return D3DXVECTOR3(0.1f, 0, 0);
    return D3DXVECTOR3(0, 0, 0);
}

D3DXVECTOR3 Talk(int bone, float s) {
    if (bone == BoneIndex("Bone_jaw")) return D3DXVECTOR3(0.2f * (0.5f - 0.5f * std::cos(kTwoPi * 4.0f * s)), 0, 0);
    return D3DXVECTOR3(0, 0, 0);
}

D3DXVECTOR3 Wave(int bone, float s) {
    const std::string name = Bones()[size_t(bone)].name;
    if (name == "Bip01_R_UpperArm") return D3DXVECTOR3(0, 0, 2.6f);
    if (name == "Bip01_R_Forearm") return D3DXVECTOR3(0, 0, -0.4f * std::sin(kTwoPi * 2.0f * s));
    return D3DXVECTOR3(0, 0, 0);
}

// The guide turns slowly about its vertical axis, carrying the camera sockets round.
D3DXVECTOR3 GuideTurn(int bone, float s) {
    if (bone == BoneIndex("Bip01")) return D3DXVECTOR3(0, 0.1f * s, 0);
    return D3DXVECTOR3(0, 0, 0);
}

float NoLift(float) {
    return 0.0f;
}

float RunLift(float s) {
    return 1.5f * std::fabs(std::sin(kTwoPi * s));
}

bool WriteText(const std::filesystem::path& path, const std::string& text);

// --- The first-person weapons ---

// In world units: skinned models take no scale of their own, so the first-person models
// are made at the size they are seen, placed below and in front of the eye. Each weapon
// is a box around the segment from its first bone to its tip; the clips turn the first
// bone. The pistol points forward from its grip; the grenade hand and the knife reach up
// and forward from their origins, 14 below the eye, into the lower view.
const std::vector<Bone> kPistol = {
    {"Scene_Root", -1, {0, 0, 0}, 0},
    {"Gun", 0, {0, 0, -5}, 1},
    {"Lufa", 1, {0, 0, 7}, 0},
    {"Body", 0, {0, 0, 0}, 0},
};
// The rocket launcher: a long tube on the shoulder, its muzzle well ahead of the eye.
const std::vector<Bone> kRocketLauncher = {
    {"Scene_Root", -1, {0, 0, 0}, 0},
    {"Tube", 0, {0, 0, -16}, 2.5f},
    {"Lufa", 1, {0, 0, 20}, 0},
    {"Body", 0, {0, 0, 0}, 0},
};
// The taser: a stubby gun, its muzzle a little ahead of the pistol's grip.
const std::vector<Bone> kTaser = {
    {"Scene_Root", -1, {0, 0, 0}, 0},
    {"Gun", 0, {0, 0, -4}, 1.4f},
    {"Lufa", 1, {0, 0, 5}, 0},
    {"Body", 0, {0, 0, 0}, 0},
};
const std::vector<Bone> kGrenadeHand = {
    {"Scene_Root", -1, {0, 0, 0}, 0},
    {"Hand", 0, {0, 0, 0}, 1.6f},
    {"Palm", 1, {0, 8, 14}, 0},
    {"Body", 0, {0, 0, 0}, 0},
};
const std::vector<Bone> kKnife = {
    {"Scene_Root", -1, {0, 0, 0}, 0},
    {"Blade", 0, {0, 0, 0}, 0.4f},
    {"Tip", 1, {0, 10, 20}, 0},
    {"Body", 0, {0, 0, 0}, 0},
};

// A turn of the weapon's first bone about x (pitch) by a shape over the clip.
PoseAt Pitch(float amount, std::function<float(float)> shape) {
    return {[amount, shape](int bone, float s) { return D3DXVECTOR3(bone == 1 ? amount * shape(s) : 0.0f, 0, 0); },
            NoLift};
}

float Still(float) {
    return 0.0f;
}

// Up and back down over the clip's length.
std::function<float(float)> Bump(float seconds) {
    return [seconds](float s) { return std::sin(kTwoPi * 0.5f * s / seconds); };
}

// From 0 to 1 over the clip's length.
std::function<float(float)> Ramp(float seconds) {
    return [seconds](float s) { return s / seconds; };
}

// From 1 back to 0.
std::function<float(float)> Return(float seconds) {
    return [seconds](float s) { return 1.0f - s / seconds; };
}

struct WeaponModel {
    const char* folder; // under models\!bronie
    const char* file;
    const std::vector<Bone>* bones;
    std::vector<Clip> clips;
    const char* sockets;
};

bool WriteWeaponModel(const WeaponModel& model) {
    g_Skeleton = {model.bones, int(model.bones->size()) - 1, "metal_env.tga"};
    const std::filesystem::path folder = std::filesystem::path("models") / "!bronie" / model.folder;
    std::filesystem::create_directories(folder / "animations");
    bool ok = WriteText(folder / model.file, ModelFile());
    std::string desc;
    for (const Clip& clip : model.clips) {
        ok = WriteClip(clip, std::string("models\\!bronie\\") + model.folder + "\\animations\\" + clip.name + ".bin") &&
             ok;
        desc += clip.name + " 0 0 0 1.0\n";
    }
    ok = WriteText(folder / "animations" / "animations_desc.txt", desc) && ok;
    ok = WriteText(folder / "sockets.txt", model.sockets) && ok;
    g_Skeleton = kBipedSkeleton;
    return ok;
}

// The pistol (idle, shoot, reload, select; muzzle socket lufa), the taser (idle, shoot,
// select; muzzle socket lufa, also its laser sight's), the rocket launcher
// (idle, shoot, and wyjmuje, its redraw after each rocket; muzzle socket lufa), the grenade hand
// (trzyma, odbezpieczenie_granat, rzut_granat) and the knife (trzymanie, pchniecie,
// pchniecie_powrot, pchniecie_powrot_brutal; tip socket czubek).
bool WriteWeaponModels() {
    const WeaponModel models[] = {
        {"pistol",
         "pistol.x",
         &kPistol,
         {{"idle", 2.0f, 3, Pitch(0.0f, Still)},
          {"shoot", 0.2f, 5, Pitch(-0.3f, Bump(0.2f))},
          {"reload", 1.0f, 5, Pitch(0.6f, Bump(1.0f))},
          {"select", 0.3f, 3, Pitch(0.5f, Return(0.3f))}},
         "lufa Lufa 0 0 0 0 0 0\n"},
        {"taser",
         "taser.x",
         &kTaser,
         {{"idle", 2.0f, 3, Pitch(0.0f, Still)},
          {"shoot", 0.4f, 5, Pitch(-0.15f, Bump(0.4f))},
          {"select", 0.3f, 3, Pitch(0.5f, Return(0.3f))}},
         "lufa Lufa 0 0 0 0 0 0\n"},
        {"rlauncher",
         "rlauncher.x",
         &kRocketLauncher,
         {{"idle", 2.0f, 3, Pitch(0.0f, Still)},
          {"shoot", 0.4f, 5, Pitch(-0.2f, Bump(0.4f))},
          {"wyjmuje", 0.6f, 4, Pitch(0.7f, Return(0.6f))}},
         "lufa Lufa 0 0 0 0 0 0\n"},
        {"granat",
         "granat.x",
         &kGrenadeHand,
         {{"trzyma", 1.0f, 3, Pitch(0.0f, Still)},
          {"odbezpieczenie_granat", 0.6f, 5, Pitch(0.4f, Bump(0.6f))},
          {"rzut_granat", 1.0f, 5, Pitch(-1.2f, Ramp(1.0f))}},
         "dlon Palm 0 0 0 0 0 0\n"},
        {"knife",
         "knife.x",
         &kKnife,
         {{"trzymanie", 1.0f, 3, Pitch(0.0f, Still)},
          {"pchniecie", 0.3f, 4, Pitch(-0.5f, Ramp(0.3f))},
          {"pchniecie_powrot", 0.3f, 4, Pitch(-0.5f, Return(0.3f))},
          {"pchniecie_powrot_brutal", 0.4f, 5, Pitch(-0.5f, Return(0.4f))}},
         "czubek Tip 0 0 0 0 0 0\n"},
    };
    bool ok = true;
    for (const WeaponModel& model : models) ok = WriteWeaponModel(model) && ok;
    return ok;
}

// --- The particle ragdoll ---

// The ragdoll's body parts: the named particles whose name without its number is one
// of the prefixes, and the bone they ride on.
struct RagDollPart {
    std::vector<std::string> prefixes;
    const char* bone;
};

const std::vector<RagDollPart> kRagDollParts = {
    {{"glowa"}, "Bip01_Head"},                                      // 0
    {{"miednica", "L_miednica", "P_miednica"}, "Bip01_Pelvis"},     // 1
    {{"L_tulow", "P_tulow"}, "Bip01_Spine2"},                       // 2
    {{"L_poldupek"}, "Bip01_L_Thigh"},                              // 3
    {{"L_udo"}, "Bip01_L_Thigh"},                                   // 4
    {{"L_kolano"}, "Bip01_L_Calf"},                                 // 5
    {{"L_lydka"}, "Bip01_L_Calf"},                                  // 6
    {{"P_poldupek"}, "Bip01_R_Thigh"},                              // 7
    {{"P_udo"}, "Bip01_R_Thigh"},                                   // 8
    {{"P_kolano"}, "Bip01_R_Calf"},                                 // 9
    {{"P_lydka"}, "Bip01_R_Calf"},                                  // 10
    {{"L_ramie"}, "Bip01_L_UpperArm"},                              // 11
    {{"L_lokiec"}, "Bip01_L_Forearm"},                              // 12
    {{"L_przedramie"}, "Bip01_L_Forearm"},                          // 13
    {{"P_ramie"}, "Bip01_R_UpperArm"},                              // 14
    {{"P_lokiec"}, "Bip01_R_Forearm"},                              // 15
    {{"P_przedramie"}, "Bip01_R_Forearm"},                          // 16
};

// Parts joined by their four nearest pairs: along the spine, each leg and each arm,
// also across each joint box, so a joint cannot fold through its box.
const std::pair<int, int> kRagDollLinks[] = {
    {0, 2},  {2, 1},  {1, 3},  {3, 4},  {1, 4},  {4, 5},   {5, 6},   {4, 6},   {1, 7},  {7, 8},  {1, 8},
    {8, 9},  {9, 10}, {8, 10}, {2, 11}, {11, 12}, {12, 13}, {11, 13}, {2, 14}, {14, 15}, {15, 16}, {14, 16},
};

const char* const kRagDollNames[] = {
#define QV_RAGDOLL_NAME(name) #name,
    QV_RAGDOLL_PARTICLES(QV_RAGDOLL_NAME)
#undef QV_RAGDOLL_NAME
};

int RagDollPartOf(const std::string& name) {
    const std::string prefix = name.substr(0, name.find_last_not_of("0123456789") + 1);
    for (size_t i = 0; i < kRagDollParts.size(); ++i)
        for (const std::string& p : kRagDollParts[i].prefixes)
            if (p == prefix) return int(i);
    return -1;
}

D3DXVECTOR3 BonePosition(const char* name) {
    return Bones()[BoneIndex(name)].position;
}

// The particles placed on the bind pose, to measure which pairs are nearest.
std::vector<D3DXVECTOR3> PlaceOnBindPose() {
    ECharacterRagDoll ragDoll;
    for (const char* name : kRagDollNames) ragDoll.AddParticle(name, "", 0, 2.0f, name);
    ragDoll.BindNamedParticles();
    ECharacterRagDoll::Pose pose;
    pose.LThigh = BonePosition("Bip01_L_Thigh");
    pose.RThigh = BonePosition("Bip01_R_Thigh");
    pose.LCalf = BonePosition("Bip01_L_Calf");
    pose.RCalf = BonePosition("Bip01_R_Calf");
    pose.LFoot = BonePosition("Bip01_L_Foot");
    pose.RFoot = BonePosition("Bip01_R_Foot");
    pose.LUpperArm = BonePosition("Bip01_L_UpperArm");
    pose.RUpperArm = BonePosition("Bip01_R_UpperArm");
    pose.LForearm = BonePosition("Bip01_L_Forearm");
    pose.RForearm = BonePosition("Bip01_R_Forearm");
    pose.LHand = BonePosition("Bip01_L_Hand");
    pose.RHand = BonePosition("Bip01_R_Hand");
    pose.Spine = BonePosition("Bip01_Spine");
    pose.Neck = BonePosition("Bip01_Neck");
    pose.HeadNub = BonePosition("Bip01_HeadNub");
    ragDoll.ResetFromPose(pose);
    std::vector<D3DXVECTOR3> placed;
    for (const char* name : kRagDollNames) placed.push_back(ragDoll.FindParticle(name)->m_vPos);
    return placed;
}

std::string RagDollParticlesFile() {
    std::string out;
    for (const char* name : kRagDollNames)
        out += std::string(name) + " " + kRagDollParts[size_t(RagDollPartOf(name))].bone + " 0 2 " + name + "\n";
    return out;
}

// Every pair inside each part, then the four nearest pairs of each link (no particle
// twice in one link; pairs closer than half a unit would have no direction).
std::string RagDollRodsFile() {
    const std::vector<D3DXVECTOR3> placed = PlaceOnBindPose();
    const int count = int(std::size(kRagDollNames));
    std::vector<int> part(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) part[size_t(i)] = RagDollPartOf(kRagDollNames[i]);
    std::string out;
    auto rod = [&](int a, int b) {
        out += std::string(kRagDollNames[a]) + " " + kRagDollNames[b] + " 0.5 0.5 0 0 0 r\n";
    };
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            if (part[size_t(a)] == part[size_t(b)]) rod(a, b);
    for (const auto& [from, to] : kRagDollLinks) {
        std::vector<std::pair<float, std::pair<int, int>>> pairs;
        for (int a = 0; a < count; ++a)
            for (int b = 0; b < count; ++b) {
                if (part[size_t(a)] != from || part[size_t(b)] != to) continue;
                const D3DXVECTOR3 d = placed[size_t(b)] - placed[size_t(a)];
                const float length = D3DXVec3Length(&d);
                if (length >= 0.5f) pairs.push_back({length, {a, b}});
            }
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<int> used;
        int taken = 0;
        for (const auto& [length, ends] : pairs) {
            if (taken == 4) break;
            if (std::find(used.begin(), used.end(), ends.first) != used.end() ||
                std::find(used.begin(), used.end(), ends.second) != used.end())
                continue;
            used.push_back(ends.first);
            used.push_back(ends.second);
            rod(ends.first, ends.second);
            ++taken;
        }
    }
    return out;
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}


// The hit zones of every biped: head, arms, legs and torso.
const char kHitZones[] =
    "sphere glowa\nnode_name Bip01_Head\nhit_zone_name glowa\nradius 9\n\n"
    "cylinder lewa_reka\nstart_node_name Bip01_L_UpperArm\nfinish_node_name Bip01_L_Hand\n"
    "hit_zone_name lewa_reka\nthickness 4\n\n"
    "cylinder prawa_reka\nstart_node_name Bip01_R_UpperArm\nfinish_node_name Bip01_R_Hand\n"
    "hit_zone_name prawa_reka\nthickness 4\n\n"
    "cylinder lewa_noga\nstart_node_name Bip01_L_Thigh\nfinish_node_name Bip01_L_Foot\n"
    "hit_zone_name lewa_noga\nthickness 6\n\n"
    "cylinder prawa_noga\nstart_node_name Bip01_R_Thigh\nfinish_node_name Bip01_R_Foot\n"
    "hit_zone_name prawa_noga\nthickness 6\n\n"
    "cylinder dolny_tulow\nstart_node_name Bip01_Pelvis\nfinish_node_name Bip01_Neck\n"
    "hit_zone_name dolny_tulow\nthickness 12\n\n";

// --- The cover bodies ---

// A cover clip's pose: crouched or standing, working to the left or the right, and
// the motion of the clip's base name.
struct CoverPose {
    bool crouched;
    bool right; // the "p" side: the body works to its left, the gun in the left hand
    std::string base;
};

D3DXVECTOR3 CoverRotation(const CoverPose& pose, int bone, float s) {
    const std::string name = Bones()[size_t(bone)].name;
    const float side = pose.right ? -1.0f : 1.0f;
    const float swing = std::sin(kTwoPi * s);
    D3DXVECTOR3 r(0, 0, 0);
    if (pose.crouched) {
        if (name == "Bip01_L_Thigh" || name == "Bip01_R_Thigh") r.x = -1.2f;
        if (name == "Bip01_L_Calf" || name == "Bip01_R_Calf") r.x = 2.0f;
        if (name == "Bip01_L_Foot" || name == "Bip01_R_Foot") r.x = -0.8f;
    }
    if (pose.base == "idzie") {
        if (name == "Bip01_L_Thigh") r.z += 0.3f * swing;
        if (name == "Bip01_R_Thigh") r.z -= 0.3f * swing;
    }
    const bool aims = pose.base == "stoi_do_strzela_niecel" || pose.base == "do_strzela_cel";
    if (aims && name == (pose.right ? "Bip01_L_UpperArm" : "Bip01_R_UpperArm")) r.x = -1.4f * std::min(1.0f, 2.0f * s);
    if (pose.base == "do_strzela_cel" && name == "Bip01_Spine1") r.y = 0.4f * side;
    if (pose.base == "reload" && name == "Bip01_L_Forearm") r.x = -1.2f * std::fabs(swing);
    if ((pose.base == "zmiana1" || pose.base == "zmiana2") && name == "Bip01_R_UpperArm") r.x = 0.6f * std::fabs(swing);
    if (name == "Bip01_Spine") r.y += 0.1f * side;
    return r;
}

float CoverLift(const CoverPose& pose, float s) {
    float lift = pose.crouched ? -24.0f : 0.0f;
    if (pose.base == "stoi_do_strzela_niecel") lift += 12.0f * std::min(1.0f, 2.0f * s);
    return lift;
}

D3DXVECTOR3 Grimace(int bone, float s) {
    if (bone == BoneIndex("Bone_jaw")) return D3DXVECTOR3(0.25f * std::sin(0.5f * kTwoPi * s), 0.1f, 0);
    return D3DXVECTOR3(0, 0, 0);
}

// Writes one cover body: the biped, its clips "<letter>_{dol,rog}_{l,p}_<base><suffix>"
// for every base and suffix, its faces, a looping default, sockets (head "glowa" and the
// hands "bron_l", "bron_p"), hit zones and ragdoll.
bool WriteCoverBody(const std::string& folder, const char* model, const char* letter,
                    const std::vector<std::string>& bases, const std::vector<std::string>& suffixes,
                    const std::vector<std::string>& faces) {
    g_Skeleton = {&kCoverBiped, 30, "marker.tga", -1.0f};
    const std::filesystem::path dir = std::filesystem::path("models") / "!postacie" / folder;
    const std::string clipDir = "models\\!postacie\\" + folder + "\\animations\\";
    std::filesystem::create_directories(dir / "animations");
    bool ok = WriteText(dir / model, ModelFile());
    std::string desc;
    const auto write = [&](const Clip& clip, const std::string& file) {
        ok = WriteClip(clip, clipDir + file) && ok;
        desc += clip.name + " 0 0 0 1.0\n";
    };
    for (const char* height : {"dol", "rog"})
        for (const char* side : {"l", "p"})
            for (const std::string& base : bases)
                for (const std::string& suffix : suffixes) {
                    const CoverPose pose{std::string(height) == "dol", std::string(side) == "p", base};
                    const bool loops = base == "stoi" || base == "idzie";
                    const std::string name = std::string(letter) + "_" + height + "_" + side + "_" + base + suffix;
                    write({name, loops ? 1.0f : 0.5f, 3,
                           {[pose](int bone, float s) { return CoverRotation(pose, bone, s); },
                            [pose](float s) { return CoverLift(pose, s); }}},
                          name + ".bin");
                }
    for (const std::string& face : faces) write({face, 0.6f, 3, {Grimace, NoLift}}, face + ".bin");
    write({std::string(letter) + "_DEFAULT", 2.0f, 3, {Idle, NoLift}}, std::string(letter) + "_DEFAULT.bin");
    ok = WriteText(dir / "animations" / "animations_desc.txt", desc) && ok;
    // The hands' sockets hold the gun pointing ahead, along -z.
    ok = WriteText(dir / "sockets.txt",
                   "glowa Bip01_Head 0 6 0 0 0 0\nbron_p Bip01_R_Hand 0 0 -4 0 180 0\n"
                   "bron_l Bip01_L_Hand 0 0 -4 0 180 0\n") &&
         ok;
    ok = WriteText(dir / "collisions.txt", kHitZones) && ok;
    ok = WriteText(dir / "death" / "particles.txt", RagDollParticlesFile()) && ok;
    ok = WriteText(dir / "death" / "distance_constraints.txt", RagDollRodsFile()) && ok;
    g_Skeleton = kBipedSkeleton;
    return ok;
}

// Hero 1's body "hero" with its weapon suffixes and grimaces; hero 0's "ravudava".
bool WriteCoverBodies() {
    const std::vector<std::string> all = {"do_stoi", "stoi", "idzie", "stoi_do_strzela_niecel",
                                          "do_strzela_cel", "reload", "zmiana1", "zmiana2"};
    bool ok = WriteCoverBody("hero", "hero.x", "h", all, {"_bez", "_pistol"},
                             {"h_glowa_grymas1", "h_glowa_grymas2", "h_glowa_grymas3", "h_glowa_nie_gada"});
    ok = WriteCoverBody("ravudava", "ravudava.x", "j", {"do_stoi", "stoi", "idzie"}, {""}, {"glowa_nie_gada"}) && ok;
    return ok;
}

// --- The guard's movement, pose and face clips ---

// A stride cycle over the period: the thighs swing by swing (forward, or backward for a
// negative swing; about z for a side step), the calves bend, the arms swing against the
// legs, the body leans and is lifted by lift.
PoseAt Stride(float period, float swing, bool sideways, float lean, float lift) {
    const auto rotation = [=](int bone, float s) {
        const float phase = std::sin(kTwoPi * s / period);
        const float bend = 0.5f * (1.0f - std::cos(kTwoPi * s / period));
        const std::string name = Bones()[size_t(bone)].name;
        const float crouch = lift < 0.0f ? -0.02f * lift : 0.0f;
        if (name == "Bip01_L_Thigh" || name == "Bip01_R_Thigh") {
            const float side = name == "Bip01_L_Thigh" ? -1.0f : 1.0f;
            return sideways ? D3DXVECTOR3(-crouch, 0, side * swing * phase) : D3DXVECTOR3(side * swing * phase - crouch, 0, 0);
        }
        if (name == "Bip01_L_Calf" || name == "Bip01_R_Calf") return D3DXVECTOR3(0.7f * bend + 2.0f * crouch, 0, 0);
        if (name == "Bip01_L_UpperArm") return D3DXVECTOR3(-0.5f * swing * phase, 0, 0);
        if (name == "Bip01_R_UpperArm") return D3DXVECTOR3(0.5f * swing * phase, 0, 0);
        if (name == "Bip01_Spine") return D3DXVECTOR3(lean, 0, 0);
        return D3DXVECTOR3(0, 0, 0);
    };
    return {rotation, [=](float s) { return lift + 1.5f * std::fabs(std::sin(kTwoPi * s / period)); }};
}

// A still pose: the named bones turned by their angles, the body lifted by lift.
PoseAt Held(std::vector<std::pair<const char*, D3DXVECTOR3>> turns, float lift) {
    return {[turns](int bone, float) {
                for (const auto& [name, angles] : turns)
                    if (Bones()[size_t(bone)].name == std::string(name)) return angles;
                return D3DXVECTOR3(0, 0, 0);
            },
            [lift](float) { return lift; }};
}

// The head looks round slowly, by amount to either side.
PoseAt LookRound(float period, float amount) {
    return {[=](int bone, float s) {
                if (bone != BoneIndex("Bip01_Head")) return D3DXVECTOR3(0, 0, 0);
                return D3DXVECTOR3(0, amount * std::sin(kTwoPi * s / period), 0);
            },
            NoLift};
}

// Writes the clips into the guard's folder and adds them to its animation list.
bool AppendGuardClips(std::span<const Clip> clips) {
    bool ok = true;
    std::ofstream desc(std::filesystem::path("models") / "guard" / "animations" / "animations_desc.txt",
                       std::ios::binary | std::ios::app);
    for (const Clip& clip : clips) {
        ok = WriteClip(clip, "models\\guard\\animations\\" + clip.name + ".bin") && ok;
        desc << clip.name << " 0 0 0 1.0\n";
    }
    return ok && bool(desc);
}

// Appends the clips that the characters' movement, stance, upper-body pose, boredom and
// face choose from to the guard's folder and its animations_desc.txt. The step points of
// the walks (progress up to 1.77) lie inside their periods.
bool WriteGuardMovementClips() {
    const std::vector<std::pair<const char*, D3DXVECTOR3>> crouched = {
        {"Bip01_L_Thigh", {-1.2f, 0, 0}}, {"Bip01_R_Thigh", {-1.2f, 0, 0}},
        {"Bip01_L_Calf", {2.0f, 0, 0}},   {"Bip01_R_Calf", {2.0f, 0, 0}}};
    std::vector<std::pair<const char*, D3DXVECTOR3>> hiding = crouched;
    hiding.push_back({"Bip01_L_UpperArm", {-2.6f, 0, -0.4f}});
    hiding.push_back({"Bip01_R_UpperArm", {-2.6f, 0, 0.4f}});
    const Clip clips[] = {
        {"idzie_nisko", 1.4f, 9, Stride(1.4f, 0.4f, false, 0.4f, -16.0f)},
        {"czujny_idzie", 2.0f, 9, Stride(2.0f, 0.35f, false, 0.1f, 0.0f)},
        {"biegnie_zaalarmowany1", 1.0f, 9, Stride(1.0f, 0.6f, false, 0.2f, 0.0f)},
        {"biegnie_zaalarmowany2", 1.8f, 9, Stride(1.8f, 0.6f, false, 0.25f, 0.0f)},
        {"wycofuje_sie_wolno", 1.6f, 9, Stride(1.6f, -0.3f, false, -0.05f, 0.0f)},
        {"wycofuje_sie_szybko", 1.0f, 9, Stride(1.0f, -0.5f, false, -0.1f, 0.0f)},
        {"dol_biegnie_prawo", 1.0f, 9, Stride(1.0f, -0.4f, true, 0.0f, 0.0f)},
        {"dol_biegnie_lewo", 1.0f, 9, Stride(1.0f, 0.4f, true, 0.0f, 0.0f)},
        {"dol_stoi", 2.0f, 5, {Idle, NoLift}},
        {"dol_kuca", 1.0f, 2, Held(crouched, -24.0f)},
        {"gora_bron_n", 0.5f, 2, Held({{"Bip01_R_UpperArm", {-0.5f, 0, 0}}, {"Bip01_L_UpperArm", {-0.6f, 0, 0.3f}}}, 0.0f)},
        {"czujny_nuda1", 3.0f, 9, LookRound(3.0f, 0.5f)},
        {"czujny_nuda2", 3.0f, 9, LookRound(3.0f, -0.4f)},
        {"czujny_nuda3", 2.0f, 5, Held({{"Bip01_Head", {0.3f, 0, 0}}}, 0.0f)},
        {"chowa_sie_w_kucki", 1.0f, 2, Held(hiding, -24.0f)},
        {"glowa_nie_gada", 1.0f, 2, Held({}, 0.0f)},
        {"glowa_smierc", 0.5f, 2, Held({{"Bone_jaw", {0.3f, 0, 0}}}, 0.0f)},
    };
    return AppendGuardClips(clips);
}

// --- The guard's deaths, wounds, disarming shot and reload ---

using Turns = std::vector<std::pair<const char*, D3DXVECTOR3>>;

constexpr float kPi = 3.14159265f;
// A body lying on its back, front or side has its hips this far below where they stand:
// Bip01 comes down from 60 to the torso's half thickness.
constexpr float kLyingDrop = 50.0f;

float Clamp01(float u) {
    return std::clamp(u, 0.0f, 1.0f);
}

// From 0 to 1 with no jump at either end.
float Smooth(float u) {
    u = Clamp01(u);
    return u * u * (3.0f - 2.0f * u);
}

D3DXVECTOR3 TurnOf(const Turns& turns, int bone) {
    for (const auto& [name, angles] : turns)
        if (Bones()[size_t(bone)].name == std::string(name)) return angles;
    return D3DXVECTOR3(0, 0, 0);
}

bool IsCalf(int bone) {
    const std::string name = Bones()[size_t(bone)].name;
    return name == "Bip01_L_Calf" || name == "Bip01_R_Calf";
}

// A death: after `delay` the whole body topples about its hips by `tilt` (x forward, z
// to its own left, y a twist) within `fall` seconds, faster and faster as a falling body
// does, the knees giving way on the way down and the hips coming down to the floor; the
// other bones reach their `limbs` angles as it lands. Until `delay` the arms and the
// spine shake by `shake` (a key every 0.15 s swings them the other way). The clip ends
// with the body lying still, and a clip that has run holds its last pose.
PoseAt Fall(float delay, float fall, D3DXVECTOR3 tilt, Turns limbs, float shake = 0.0f) {
    const auto progress = [=](float s) { return Clamp01((s - delay) / fall); };
    const auto rotation = [=](int bone, float s) {
        const float u = progress(s);
        if (bone == BoneIndex("Bip01")) return tilt * (u * u);
        D3DXVECTOR3 r = TurnOf(limbs, bone) * Smooth(u);
        if (IsCalf(bone)) r.x += 0.8f * std::sin(kPi * u);
        const std::string name = Bones()[size_t(bone)].name;
        const bool shakes = name == "Bip01_Spine1" || name.find("UpperArm") != std::string::npos;
        if (shakes && s < delay) r.z += shake * std::cos(kTwoPi * s / 0.3f) * (name == "Bip01_L_UpperArm" ? -1 : 1);
        return r;
    };
    const auto lift = [=](float s) {
        const float u = progress(s);
        const D3DXVECTOR3 t = tilt * (u * u);
        return -kLyingDrop * (1.0f - std::cos(t.x) * std::cos(t.z));
    };
    return {rotation, lift};
}

// A flinch: the bones jerk to their angles and come back within the clip, the hips dip.
PoseAt Flinch(float seconds, Turns turns, float dip) {
    const auto amount = [seconds](float s) { return std::sin(kPi * Clamp01(s / seconds)); };
    return {[=](int bone, float s) { return TurnOf(turns, bone) * amount(s); },
            [=](float s) { return dip * amount(s); }};
}

// The gun struck out of the right hand: the arm is pulled in and the hand shaken, by
// `shake` (a key every 0.125 s swings it the other way), dying away over the clip.
PoseAt ShakenHand(float seconds, float pull, float shake) {
    return {[=](int bone, float s) {
                const float u = Clamp01(s / seconds);
                const std::string name = Bones()[size_t(bone)].name;
                if (name == "Bip01_R_UpperArm") return D3DXVECTOR3(-pull * std::sin(kPi * u), 0, -0.3f * std::sin(kPi * u));
                if (name == "Bip01_R_Forearm") return D3DXVECTOR3(-1.2f * std::sin(kPi * u), 0, 0);
                if (name == "Bip01_R_Hand") return D3DXVECTOR3(0, 0, shake * std::cos(kTwoPi * s / 0.25f) * (1.0f - u));
                if (name == "Bip01_Spine1") return D3DXVECTOR3(0.15f * std::sin(kPi * u), 0, 0);
                return D3DXVECTOR3(0, 0, 0);
            },
            NoLift};
}

// The reload: the gun held before the chest, the left hand goes down to the belt for a
// magazine and back up to the gun, the head looking down at it.
D3DXVECTOR3 Reload(int bone, float s) {
    const float reach = std::sin(kPi * Clamp01(s / 1.2f));
    const std::string name = Bones()[size_t(bone)].name;
    if (name == "Bip01_R_UpperArm") return D3DXVECTOR3(-0.9f, 0, 0);
    if (name == "Bip01_R_Forearm") return D3DXVECTOR3(-0.7f, 0, 0);
    if (name == "Bip01_L_UpperArm") return D3DXVECTOR3(-0.9f + 0.9f * reach, 0, 0.3f);
    if (name == "Bip01_L_Forearm") return D3DXVECTOR3(-1.1f + 0.6f * reach, 0, 0);
    if (name == "Bip01_Head") return D3DXVECTOR3(0.3f, 0, 0);
    return D3DXVECTOR3(0, 0, 0);
}

// The clips a character's hits, deaths and reload choose: the nine deaths "ginie_0N",
// the two head shots, the two curled deaths and the taser's three, each a fall to the
// floor where the body then lies; the wounds of a shot from the front or from behind in
// each shoulder, thigh or the belly, the disarming shot's shaken hand, and the reload.
bool WriteGuardHitClips() {
    const float back = -kPi / 2, front = kPi / 2, left = kPi / 2, right = -kPi / 2;
    const Turns armsOut = {{"Bip01_L_UpperArm", {0, 0, -1.3f}}, {"Bip01_R_UpperArm", {0, 0, 1.3f}},
                           {"Bip01_Head", {-0.3f, 0, 0}}};
    const Turns armsAhead = {{"Bip01_L_UpperArm", {-2.4f, 0, -0.3f}}, {"Bip01_R_UpperArm", {-2.4f, 0, 0.3f}},
                             {"Bip01_Head", {-0.4f, 0.5f, 0}}};
    const Turns onSide = {{"Bip01_L_Thigh", {-0.5f, 0, 0}}, {"Bip01_R_Thigh", {-0.2f, 0, 0}},
                          {"Bip01_L_Calf", {0.7f, 0, 0}},   {"Bip01_R_UpperArm", {-1.0f, 0, 0}},
                          {"Bip01_L_UpperArm", {-0.6f, 0, 0}}};
    const Turns curled = {{"Bip01_Spine", {0.5f, 0, 0}},      {"Bip01_Spine1", {0.3f, 0, 0}},
                          {"Bip01_Head", {0.4f, 0, 0}},       {"Bip01_L_Thigh", {-1.6f, 0, 0}},
                          {"Bip01_R_Thigh", {-1.5f, 0, 0}},   {"Bip01_L_Calf", {2.1f, 0, 0}},
                          {"Bip01_R_Calf", {2.0f, 0, 0}},     {"Bip01_L_UpperArm", {-1.2f, 0, 0.4f}},
                          {"Bip01_R_UpperArm", {-1.2f, 0, -0.4f}}, {"Bip01_L_Forearm", {-1.4f, 0, 0}},
                          {"Bip01_R_Forearm", {-1.4f, 0, 0}}};
    const Clip clips[] = {
        {"ginie_01", 1.1f, 7, Fall(0.0f, 0.9f, {back, 0, 0}, armsOut)},
        {"ginie_02", 1.1f, 7, Fall(0.0f, 0.9f, {front, 0, 0}, armsAhead)},
        {"ginie_03", 1.2f, 7, Fall(0.0f, 1.0f, {0, 0, left}, onSide)},
        {"ginie_04", 1.2f, 7, Fall(0.0f, 1.0f, {0, 0, right}, onSide)},
        {"ginie_05", 1.2f, 7, Fall(0.0f, 1.0f, {back, 0.7f, 0}, armsOut)},
        {"ginie_06", 1.6f, 7, Fall(0.3f, 1.1f, {front, -0.4f, 0}, armsAhead)},
        {"ginie_07", 1.6f, 7, Fall(0.2f, 1.2f, {back, -0.5f, 0}, onSide)},
        {"ginie_08", 1.4f, 7, Fall(0.1f, 1.1f, {0, 0.5f, left}, armsOut)},
        {"ginie_09", 1.4f, 7, Fall(0.1f, 1.1f, {0, -0.5f, right}, armsAhead)},
        {"ginie_headshot_01", 0.9f, 7, Fall(0.0f, 0.7f, {back, 0, 0}, {{"Bip01_Head", {-0.7f, 0, 0}}})},
        {"ginie_headshot_02", 0.9f, 7, Fall(0.0f, 0.7f, {front, 0.3f, 0}, {{"Bip01_Head", {0.5f, 0.6f, 0}}})},
        {"ginie_embrion", 1.6f, 7, Fall(0.0f, 1.0f, {0, 0, left}, curled)},
        {"ginie_embrion2", 1.6f, 7, Fall(0.0f, 1.0f, {0, 0, right}, curled)},
        {"porazony1", 1.8f, 13, Fall(0.9f, 0.75f, {back, 0, 0}, armsOut, 0.35f)},
        {"porazony2", 1.8f, 13, Fall(0.9f, 0.75f, {front, 0, 0}, armsAhead, 0.3f)},
        {"porazony3", 1.8f, 13, Fall(0.9f, 0.75f, {0, 0, left}, curled, 0.4f)},
        {"postrzal_przod_brzuch_01", 0.8f, 5, Flinch(0.8f, {{"Bip01_Spine", {0.6f, 0, 0}}, {"Bip01_Spine1", {0.3f, 0, 0}}}, -6.0f)},
        {"postrzal_przod_brzuch_02", 0.9f, 5, Flinch(0.9f, {{"Bip01_Spine", {0.7f, 0.2f, 0}}, {"Bip01_Head", {0.3f, 0, 0}}}, -8.0f)},
        {"postrzal_przod_brzuch_03", 0.8f, 5, Flinch(0.8f, {{"Bip01_Spine1", {0.6f, -0.2f, 0}}, {"Bip01_L_UpperArm", {-0.8f, 0, 0}}}, -5.0f)},
        {"postrzal_przod_lewy_bark_01", 0.7f, 5, Flinch(0.7f, {{"Bip01_Spine1", {-0.2f, -0.5f, 0}}, {"Bip01_L_UpperArm", {0.6f, 0, -0.3f}}}, 0.0f)},
        {"postrzal_przod_lewy_bark_02", 0.8f, 5, Flinch(0.8f, {{"Bip01_Spine2", {-0.3f, -0.4f, 0}}, {"Bip01_L_Clavicle", {0.4f, 0, 0}}}, -2.0f)},
        {"postrzal_przod_prawy_bark_01", 0.7f, 5, Flinch(0.7f, {{"Bip01_Spine1", {-0.2f, 0.5f, 0}}, {"Bip01_R_UpperArm", {0.6f, 0, 0.3f}}}, 0.0f)},
        {"postrzal_przod_prawy_bark_02", 0.8f, 5, Flinch(0.8f, {{"Bip01_Spine2", {-0.3f, 0.4f, 0}}, {"Bip01_R_Clavicle", {0.4f, 0, 0}}}, -2.0f)},
        {"postrzal_przod_lewe_udo_01", 0.8f, 5, Flinch(0.8f, {{"Bip01_L_Thigh", {-0.5f, 0, 0}}, {"Bip01_L_Calf", {1.0f, 0, 0}}}, -10.0f)},
        {"postrzal_przod_lewe_udo_02", 0.9f, 5, Flinch(0.9f, {{"Bip01_L_Thigh", {-0.7f, 0, 0}}, {"Bip01_L_Calf", {1.3f, 0, 0}}, {"Bip01_Spine", {0.3f, 0, 0}}}, -14.0f)},
        {"postrzal_przod_prawe_udo_01", 0.8f, 5, Flinch(0.8f, {{"Bip01_R_Thigh", {-0.5f, 0, 0}}, {"Bip01_R_Calf", {1.0f, 0, 0}}}, -10.0f)},
        {"postrzal_przod_prawe_udo_02", 0.9f, 5, Flinch(0.9f, {{"Bip01_R_Thigh", {-0.7f, 0, 0}}, {"Bip01_R_Calf", {1.3f, 0, 0}}, {"Bip01_Spine", {0.3f, 0, 0}}}, -14.0f)},
        {"postrzal_tyl_lewy_bark_01", 0.7f, 5, Flinch(0.7f, {{"Bip01_Spine1", {0.4f, 0.4f, 0}}, {"Bip01_L_UpperArm", {-0.5f, 0, -0.2f}}}, 0.0f)},
        {"postrzal_tyl_prawy_bark_01", 0.7f, 5, Flinch(0.7f, {{"Bip01_Spine1", {0.4f, -0.4f, 0}}, {"Bip01_R_UpperArm", {-0.5f, 0, 0.2f}}}, 0.0f)},
        {"postrzal_tyl_lewe_udo_01", 0.8f, 5, Flinch(0.8f, {{"Bip01_L_Thigh", {0.3f, 0, 0}}, {"Bip01_L_Calf", {1.4f, 0, 0}}, {"Bip01_Spine", {0.3f, 0, 0}}}, -12.0f)},
        {"postrzal_tyl_prawe_udo_01", 0.8f, 5, Flinch(0.8f, {{"Bip01_R_Thigh", {0.3f, 0, 0}}, {"Bip01_R_Calf", {1.4f, 0, 0}}, {"Bip01_Spine", {0.3f, 0, 0}}}, -12.0f)},
        {"postrzal_bron1", 1.0f, 9, ShakenHand(1.0f, 0.8f, 0.7f)},
        {"postrzal_bron2", 1.0f, 9, ShakenHand(1.0f, 0.5f, -0.8f)},
        {"postrzal_bron3", 1.0f, 9, ShakenHand(1.0f, 1.1f, 0.5f)},
        {"dol_reload", 1.2f, 5, {Reload, NoLift}},
    };
    return AppendGuardClips(clips);
}
// The arena bosses' body "models\boss\boss.x": the biped with the bosses' sockets (eyes,
// hand for the ball, feet, mouth, the four statue-target seats) and their clips. The
// attack clips run past 1.35 s, the points at which their blows land, and the walk
// past 1.87 s, its second step.
bool WriteBossBody() {
    const std::filesystem::path boss = std::filesystem::path("models") / "boss";
    const auto turning = [](int bone, float s) {
        return D3DXVECTOR3(0, bone == BoneIndex("Bip01") ? -1.5708f * s / 1.6f : 0.0f, 0); // to the left
    };
    const auto jumpLift = [](float s) { return 40.0f * std::max(0.0f, std::sin(kTwoPi * 0.5f * s / 1.4f)); };
    const Clip clips[] = {
        {"stoi", 2.0f, 5, {Idle, NoLift}},
        {"idzie", 2.0f, 9, Stride(2.0f, 0.35f, false, 0.1f, 0.0f)},
        {"tupie", 2.0f, 9, Held({{"Bip01_R_Thigh", {-0.9f, 0, 0}}, {"Bip01_R_Calf", {0.6f, 0, 0}}}, 0.0f)},
        {"skacze",
         2.0f,
         9,
         {Held({{"Bip01_L_Calf", {0.8f, 0, 0}}, {"Bip01_R_Calf", {0.8f, 0, 0}}}, 0.0f).rotation, jumpLift}},
        {"krzyczy", 2.5f, 9, Held({{"Bip01_Head", {-0.4f, 0, 0}}, {"Bone_jaw", {0.4f, 0, 0}}}, 0.0f)},
        {"obraca_sie_lewo", 1.6f, 9, {turning, NoLift}},
        {"wisi", 2.0f, 5,
         Held({{"Bip01_L_UpperArm", {-2.8f, 0, 0}}, {"Bip01_R_UpperArm", {-2.8f, 0, 0}}}, 20.0f)},
        {"szarpie_sie", 1.0f, 9, Stride(1.0f, 0.3f, true, 0.0f, 0.0f)},
        {"pada", 1.5f, 5, Held({{"Bip01_Spine", {1.2f, 0, 0}}}, -40.0f)},
        {"znika", 0.5f, 2, {Idle, NoLift}},
    };
    std::filesystem::create_directories(boss / "animations");
    bool ok = WriteText(boss / "boss.x", ModelFile());
    std::string desc;
    for (const Clip& clip : clips) {
        ok = WriteClip(clip, "models\\boss\\animations\\" + clip.name + ".bin") && ok;
        desc += clip.name + " 0 0 0 1.0\n";
    }
    ok = WriteText(boss / "animations" / "animations_desc.txt", desc) && ok;
    ok = WriteText(boss / "sockets.txt",
                   "oko_lewe Bip01_Head -3 6 6 0 0 0\noko_prawe Bip01_Head 3 6 6 0 0 0\n"
                   "kula Bip01_R_Hand 0 -4 0 0 0 0\nusta Bip01_Head 0 2 7 0 0 0\n"
                   "stopa_lewa Bip01_L_Foot 0 -4 0 0 0 0\nstopa_prawa Bip01_R_Foot 0 -4 0 0 0 0\n"
                   "target1 Bip01_Spine2 0 0 10 0 0 0\ntarget2 Bip01_Spine1 0 0 10 0 0 0\n"
                   "target3 Bip01_L_UpperArm 0 0 6 0 0 0\ntarget4 Bip01_R_UpperArm 0 0 6 0 0 0\n") &&
         ok;
    return WriteText(boss / "collisions.txt", kHitZones) && ok;
}

// The guard's cover clips: kneeling ("dol_") or standing at a corner ("rog_"), leaning
// out to the left ("_l_") or the right ("_p_") into aimed or blind fire, firing over the
// top ("_gora"), searching and the three grenade throws, long enough for the throw's
// release at 3.18 s.
bool WriteGuardCoverClips() {
    const std::vector<std::pair<const char*, D3DXVECTOR3>> kneel = {
        {"Bip01_L_Thigh", {-1.4f, 0, 0}}, {"Bip01_R_Thigh", {-0.6f, 0, 0}},
        {"Bip01_L_Calf", {1.6f, 0, 0}},   {"Bip01_R_Calf", {2.2f, 0, 0}}};
    std::vector<Clip> clips = {{"dol_kleczy", 2.0f, 2, Held(kneel, -30.0f)},
                               {"rog_l_gora_szuka", 2.0f, 9, LookRound(2.0f, 0.5f)},
                               {"rog_p_gora_szuka", 2.0f, 9, LookRound(2.0f, -0.5f)},
                               {"rzut_granat_lewa", 3.5f, 5, Held({{"Bip01_L_UpperArm", {-2.4f, 0, -0.3f}}}, 0.0f)},
                               {"rzut_granat_prosto", 3.5f, 5, Held({{"Bip01_L_UpperArm", {-2.6f, 0, 0}}}, 0.0f)},
                               {"rzut_granat_prawa", 3.5f, 5, Held({{"Bip01_L_UpperArm", {-2.4f, 0, 0.3f}}}, 0.0f)}};
    for (const char* height : {"dol", "rog"})
        for (const char* side : {"l", "p"})
            for (const char* base : {"strzela_cel", "strzela_niecel", "do_strzela_cel", "do_strzela_niecel"}) {
                const bool low = std::string(height) == "dol";
                const float lean = std::string(side) == "l" ? 0.4f : -0.4f;
                std::vector<std::pair<const char*, D3DXVECTOR3>> pose = low ? kneel : decltype(kneel){};
                pose.push_back({"Bip01_Spine", {0, 0, lean}});
                pose.push_back({"Bip01_R_UpperArm", {-1.4f, 0, 0}});
                clips.push_back({std::string(height) + "_" + side + "_" + base, 0.6f, 2, Held(pose, low ? -30.0f : 0.0f)});
            }
    for (const char* base : {"dol_strzela_cel_gora", "dol_strzela_niecel_gora", "dol_do_strzela_cel_gora",
                             "dol_do_strzela_niecel_gora"})
        clips.push_back({base, 0.6f, 2, Held({{"Bip01_R_UpperArm", {-1.4f, 0, 0}}}, 0.0f)});
    return AppendGuardClips(clips);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_skinned <data folder>\n");
        return 2;
    }
    // The game's writer takes data paths, relative to the data folder.
    std::filesystem::current_path(argv[1]);
    const std::filesystem::path guard = std::filesystem::path("models") / "guard";
    const std::filesystem::path common = std::filesystem::path("models") / "common";
    std::filesystem::create_directories(guard / "animations");
    std::filesystem::create_directories(common);
    bool ok = WriteText(guard / "guard.x", ModelFile());
    const Clip clips[] = {
        {"stoi", 2.0f, 5, {Idle, NoLift}},
        {"biegnie", 1.0f, 9, {Run, RunLift}},
        {"gora_bron_oko", 0.5f, 2, {AimUpper, NoLift}},
        {"glowa_gada", 1.0f, 9, {Talk, NoLift}},
        {"czujna_nuda", 2.0f, 5, {Idle, NoLift}},
        {"wyjmuje_bron_short1", 0.5f, 2, {AimUpper, NoLift}},
        {"wyjmuje_bron_short2", 0.5f, 2, {AimUpper, NoLift}},
    };
    const char* files[] = {"stoi_DEFAULT.bin",    "biegnie.bin",           "gora_bron_oko.bin",
                           "glowa_gada.bin",      "czujna_nuda.bin",       "wyjmuje_bron_short1.bin",
                           "wyjmuje_bron_short2.bin"};
    for (size_t i = 0; i < std::size(clips); ++i)
        ok = WriteClip(clips[i], std::string("models\\guard\\animations\\") + files[i]) && ok;
    ok = WriteClip({"wave", 1.0f, 9, {Wave, NoLift}}, "models\\common\\wave.bin") && ok;
    ok = WriteText(common / "wave.txt", "standard_params 0 0 0 1.0\n") && ok;
    ok = WriteText(guard / "animations" / "animations_desc.txt",
                   "stoi 0 0 0 1.0\nbiegnie 0 0 0 1.25\ngora_bron_oko 0 0 0 1.0\nglowa_gada 0 0 0 1.0\n"
                   "czujna_nuda 0 0 0 1.0\nwyjmuje_bron_short1 0 0 0 1.0\nwyjmuje_bron_short2 0 0 0 1.0\n") &&
         ok;
    ok = WriteGuardMovementClips() && ok;
    ok = WriteGuardCoverClips() && ok;
    ok = WriteGuardHitClips() && ok;
    ok = WriteText(guard / "sockets.txt",
                   "oczy Bip01_Head 0 6 8 0 0 0\nbron Bip01_R_Hand 0 0 4 0 0 0\ngranat Bip01_L_Hand 0 0 4 0 0 0\n") &&
         ok;
    ok = WriteText(guard / "collisions.txt", kHitZones) && ok;
    const std::filesystem::path guide = std::filesystem::path("models") / "guide";
    ok = WriteText(guide / "guide.x", ModelFile()) && ok;
    ok = WriteText(guide / "animations" / "animations_desc.txt", "guide_p1 0 0 0 1.0\n") && ok;
    ok = WriteClip({"guide_p1", 4.0f, 9, {GuideTurn, NoLift}}, "models\\guide\\animations\\guide_p1.bin") && ok;
    // Bip01 stands 60 above the guide's origin: the actor's socket a1 is on the ground
    // 150 ahead, the camera looks at it from behind and, after its jump, from the side.
    ok = WriteText(guide / "sockets.txt",
                   "cam Bip01 0 100 -300 10 0 0\ncam2 Bip01 250 60 150 0 -90 0\na1 Bip01 0 -60 150 0 180 0\n") &&
         ok;
    ok = WriteText(guard / "death" / "particles.txt", RagDollParticlesFile()) && ok;
    ok = WriteWeaponModels() && ok;
    ok = WriteText(guard / "death" / "distance_constraints.txt", RagDollRodsFile()) && ok;
    ok = WriteCoverBodies() && ok;
    ok = WriteBossBody() && ok;
    if (!ok) {
        std::fprintf(stderr, "gen_skinned: could not write the model folder\n");
        return 1;
    }
    return 0;
}
