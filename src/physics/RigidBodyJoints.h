// Joints that tie a rigid body to another body or to a fixed object, each joining two
// anchor points (mesh sockets). Every simulation pass recomputes their geometry, pulls
// bodies back onto fixed anchors, removes the relative velocity along each joint's axis,
// damps jointed bodies and limits their spin.
#pragma once

#include "engine/ObjectRecord.h"
#include "physics/RigidBodyPhysics.h"

constexpr DWORD MAX_RIGIDBODY_JOINTS = 1000;

struct strRigidBodyJoint {
    BYTE bUsed;
    BYTE bEnabled;
    DWORD dwType; // 0: joints of the world keys
    double dParam, dParam2;
    double vAnchorA[3], vAnchorB[3];
    double vOffsetA[3], vOffsetB[3];
    double vWorldA[3], vWorldB[3];
    double vAxisA[3], vAxisB[3];
    double vWorldAxisA[3], vWorldAxisB[3];
    ERigidBodyPhysics* pBodyA;
    ERigidBodyPhysics* pBodyB;
    strRigidBodyContact Contact; // hA, hB, the joint point p and the unit axis n
    double dImpulse;
    double vSpringPoint[3]; // where the spring impulses act; nothing sets it
};

class ERigidBodyJointsMgr {
public:
    void AddJoint(HOBJECT a, const char* socketA, HOBJECT b, const char* socketB, DWORD type, double param,
                  const char* axisSocketA, const char* axisSocketB);
    void DeleteJointsOfObject(HOBJECT h);
    // One joint pass; returns the number of used and enabled joints.
    DWORD Update();

    // Kept with the manager; nothing in the game calls them.
    DWORD UpdateSimultaneous();
    // Solves the joints' impulses together (fewer than 99); false when refused.
    bool SolveJointImpulsesGauss(strRigidBodyJoint** joints, DWORD count);
    // Acceleration along joint i's axis at its point from a unit force along joint j's
    // axis at j's point, through the bodies they share (by object, and by body).
    double ComputeJointA(const strRigidBodyJoint* i, const strRigidBodyJoint* j);
    double ComputeJointA2(const strRigidBodyJoint* i, const strRigidBodyJoint* j);
    double ComputeJointB(const strRigidBodyJoint* joint);
    void ComputeJointNormalDerivative(const strRigidBodyJoint* joint, double out[3]);
    void ApplySpringImpulses();
    static void RotateBodyTowards(ERigidBodyPhysics* body, const double pivot[3], const double from[3],
                                  const double to[3]);

    strRigidBodyJoint m_Joints[MAX_RIGIDBODY_JOINTS] = {};
    BYTE m_bSimulationPass = 0;

private:
    struct ListedObject {
        HOBJECT hObject;
        ERigidBodyPhysics* pBody;
        DWORD iGroup;
    };

    DWORD UpdateGeometry();
    void ListObjects();
    void CorrectPositions();
    void TryMoveBody(ERigidBodyPhysics* body, const double target[3]);
    void ApplyJointImpulse(strRigidBodyJoint* joint);
    void DampAndLimitSpin(ERigidBodyPhysics* body);
    static void PushBody(ERigidBodyPhysics* body, const double point[3], const double impulse[3], double sign);

    ListedObject m_Objects[MAX_RIGIDBODY_JOINTS * 2] = {};
    DWORD m_iNumObjects = 0;
    // Joints are added only below this index: the passes look no further.
    DWORD m_dwJointsEnd = 0;
};

extern ERigidBodyJointsMgr RigidBodyJointsMgr;
