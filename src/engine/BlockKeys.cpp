/*
 * Converts keyword lines into the bytes of three kinds of parameter block and writes those blocks
 * out as lines again. Constant tables tie a keyword to the offsets and kinds of its values, so
 * reading, writing and terminating texts are generic loops over a table row and a raw byte
 * pointer. A line is matched to its row first, then read through that row, either directly or
 * through a memo. The memo keeps a line's text beside the bytes it produced, so an equal line can
 * be replayed without parsing. Offsets are not checked against the block, so row and block type
 * must belong together.
 */
#include "engine/BlockKeys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/ActionParams.h"
#include "engine/DeathParams.h"
#include "engine/MeshPhysicsParams.h"
#include "engine/WorldLine.h"
#include "engine/WorldMgr.h"
#include "engine/WorldMgrKeys.h"

namespace {

using Kind = BlockValueKind;

// For texts, limit is the length handed to the copy routine and size is the bytes the field takes.
// Number kinds leave both at 0 because the kind alone fixes their width. The casts to WORD would
// drop the high bits of an offset or size above 65535, so table fields have to lie below that.
constexpr BlockValue Value(Kind kind, size_t offset, size_t limit = 0, size_t size = 0, size_t count = 0) {
    return {kind, static_cast<WORD>(offset), static_cast<WORD>(limit), static_cast<WORD>(size),
            static_cast<WORD>(count)};
}

// Holds a word position without storing anything. Words are numbered by their place in the row, so
// the leading ZERO_I of death_params_2 is what makes bFlyOff read word 2. With offset 0 and width
// 0 its byte range is [0, 0), which ValuesOverlap never counts as touching another value.
constexpr BlockValue ZERO_I = Value(Kind::ZeroInt, 0);
// Differs from ZERO_I in print alone: it writes 0.000000 where ZERO_I writes 0, which keeps the
// float columns of action_respawn_params looking like floats.
constexpr BlockValue ZERO_F = Value(Kind::ZeroFloat, 0);

// Rows name the fields of the table's Block; *AT forms address bytes inside a field.
#define FIELD(m) offsetof(Block, m)
// Block is resolved where a macro is expanded, so one set of macros serves all three tables
// through the using line of each namespace. Two tables for different blocks can't share a
// namespace for the same reason.
#define FIELD_SIZE(m) sizeof(Block::m)
// The kind decides how many bytes are stored, and nothing compares it with the declared type of
// the field. B32 on a one-byte field would overwrite the three bytes after it, so B32 and I32
// belong to four-byte fields, B8 and U8 to one-byte fields.
#define B32(m) Value(Kind::Bool32, FIELD(m))
#define B8(m) Value(Kind::Bool8, FIELD(m))
// Unlike B8, this keeps the low byte of the number rather than reducing it to 0 or 1, so a 2 in
// the line is stored as 2.
#define U8(m) Value(Kind::Byte, FIELD(m))
#define I32(m) Value(Kind::Int32, FIELD(m))
#define F32(m) Value(Kind::Float, FIELD(m))
// For a count that the text may give as a float: 3.0 is stored as the integer 3 and is written
// back as 3.
#define COUNT(m) Value(Kind::CountFromFloat, FIELD(m))
// The at argument counts bytes, not elements, so the second float of a vector is at 4. In
// action_camera_positioning the flags sit at bytes 0 and 28 with floats from 4 to 24 between them,
// and the motion blur key fills byte 29 of the same field.
#define B8AT(m, at) Value(Kind::Bool8, FIELD(m) + (at))
#define U8AT(m, at) Value(Kind::Byte, FIELD(m) + (at))
#define I32AT(m, at) Value(Kind::Int32, FIELD(m) + (at))
#define F32AT(m, at) Value(Kind::Float, FIELD(m) + (at))
// Takes the rest of the line wherever it stands in the row, so the text may contain spaces. Keep
// it as the row's sole value, as in the tables below, because position has no effect on what it
// reads.
#define REST(m, limit) Value(Kind::RestString, FIELD(m), limit, FIELD_SIZE(m))
// Takes the single word at its own position, so it can follow other values: in
// rigid_body_physics_collision_sound the range is word 1 and the sound is word 2.
#define ONE_WORD(m, limit) Value(Kind::WordString, FIELD(m), limit, FIELD_SIZE(m))
// Passes limit 0 because the cut copy is bounded by the field size and does not look at the limit.
#define CUT(m) Value(Kind::CutRestString, FIELD(m), 0, FIELD_SIZE(m))
// The word in the line is ignored: reading the key sets the byte to 0, and writing it prints 0.
#define CLEAR(m) Value(Kind::ClearByte, FIELD(m))
// The kind is None although the row has data, so loops that stop at the first None see no values
// here. Code that walks a row therefore has to test the form first. The entry describes the array
// instead: slot i lies at offset + i * size.
#define DWORDS(m) Value(Kind::None, FIELD(m), 0, sizeof(DWORD), std::extent_v<decltype(Block::m)>)
// The size is that of one name, not of the whole array. An array of 8 names of 64 bytes gives size
// 64 and count 8, so name 2 starts 128 bytes into the field.
#define NAMES(m, limit)                                                                                      \
    Value(Kind::None, FIELD(m), limit, sizeof(std::remove_extent_t<decltype(Block::m)>),                     \
          std::extent_v<decltype(Block::m)>)

namespace action_keys {
using Block = EActionParams;
// clang-format off
const BlockKey kKeys[] = {
    {"action_general_opt", {B32(bEnabled), B32(bPlayerCanUse)}},
    {"action_partner_can_use", {B32(bPartnerCanUse)}},
    {"action_ifset", {REST(szActionIf, 32)}},
    {"action_default_set", {REST(szDefaultSet, 32)}},
    {"action_default_unset", {REST(szDefaultUnset, 32)}},
    {"action_dest_set", {REST(szDestSet, 32)}},
    {"action_dest_unset", {REST(szDestUnset, 32)}},
    {"action_sounds_activate", {REST(szSoundActivate, 256)}, "sound activate"},
    {"action_sounds_deactivate", {REST(szSoundDeactivate, 256)}, "deactivate sound"},
    {"action_sounds_range", {F32(fSoundRange)}},
    {"action_camera_position_mesh", {B32(bUseCameraPositioning), ONE_WORD(szCameraPositionMesh, 32)}},
    {"action_moving", {F32AT(vMoving, 0), F32AT(vMoving, 4), F32AT(vMoving, 8), F32(fMovingSpeed), F32(fMovingDistance)}},
    {"action_rotation", {F32AT(vRotation, 0), F32AT(vRotation, 4), F32AT(vRotation, 8), F32(fRotationSpeed)}},
    {"action_give_action_to___mesh", {REST(szGiveActionToMesh, 32)}},
    {"action_give_action_to___delay", {F32(fGiveActionDelay)}},
    {"action_switch_moving_on_action", {B32(bSwitchMovingOnAction)}},
    {"action_can_be_held_up", {B32(bCanBeHeldUp)}},
    {"action_target_name", {REST(szTargetName, 32)}},
    {"action_set_if_pickedup", {REST(szSetIfPickedUp, 32)}},
    {"action_set_if_ontarget", {REST(szSetIfOnTarget, 32)}},
    {"action_general_2", {B32(bTriggerZone), B32(bRunOnce)}},
    {"action_respawn_character_name", {REST(szRespawnCharacterName, 32)}},
    {"action_respawn_params", {F32(fRespawnDelay), COUNT(iRespawnCount), ZERO_F, ZERO_F, ZERO_F}},
    {"action_respawn_character_phase0", {REST(szRespawnPhase0, 32)}},
    {"action_respawn_character_phase1", {REST(szRespawnPhase1, 32)}},
    {"action_respawn_character_do_not_respawn_if", {REST(szRespawnDoNotRespawnIf, 32)}},
    {"action_respawn_character_action_after_last_respawn", {REST(szRespawnActionAfterLastRespawn, 32)}},
    {"action_general_3", {B32(bFloorTrigger), B32(bGeneral3Second), B32(bGeneral3Third)}},
    {"action_take_health_away", {F32(fTakeHealthAway)}},
    {"action_kill_object", {REST(szKillObject, 32)}},
    {"action_push_object", {REST(szPushObject, 32)}},
    {"action_push_obj_force", {F32(fPushObjForce)}},
    {"action_switch_light", {B32(bSwitchLight)}},
    {"action_kill_delay", {F32(fKillDelay)}},
    {"action_set_phase_for", {REST(szSetPhaseFor, 32)}},
    {"action_phase_name", {REST(szPhaseName, 32)}},
    {"action_teleport_player_here", {B32(bTeleportPlayerHere)}},
    {"action_allow_passing_blockers", {REST(szAllowPassingBlockers, 32)}},
    {"action_forbid_passing_blockers", {REST(szForbidPassingBlockers, 32)}},
    {"action_action_if_not_set", {REST(szActionIfNot, 32)}},
    {"action_activate_ai_action", {REST(szActivateAIAction, 32)}},
    {"action_play_music", {REST(szPlayMusic, 128)}},
    {"action_rotation_acceleration", {F32(fRotationAcceleration)}},
    {"action_start_world", {REST(szStartWorld, 128)}},
    {"action_emit_bullet_hit_effects", {B32(bEmitBulletHitEffects)}},
    {"action_run_script", {REST(szRunScript, 255)}},
    {"action_console_print", {REST(szConsolePrint, 255)}},
    {"action_door", {B32(bDoor), B32(bDoorSecond), F32(fDoorThird), F32(fDoorFourth), F32(fDoorAutoCloseTime)}},
    {"action_knob_general", {B32(bKnob), F32(fKnobSecond), F32(fKnobThird)}},
    {"action_knob_object", {ONE_WORD(szKnobObject, 31)}},
    {"action_knob_socket", {ONE_WORD(szKnobSocket, 31)}},
    {"action_2door_enemy_can_open_this_door", {B32(bEnemyCanOpenThisDoor)}},
    {"action_default_set_fx", {ONE_WORD(szDefaultSetFx, 31)}},
    {"action_default_unset_fx", {ONE_WORD(szDefaultUnsetFx, 31)}},
    {"action_shoot_general", {B32(bShoot), I32(iShotCount), I32(iShotCountRandom)}},
    {"action_shoot_target", {ONE_WORD(szShootTarget, 31)}},
    {"action_shoot_weapon", {ONE_WORD(szShootWeapon, 31)}},
    {"action_default_set_animation", {ONE_WORD(szDefaultSetAnimation, 31)}},
    {"action_destination_set_animation", {ONE_WORD(szDestinationSetAnimation, 31)}},
    {"action_partner_runs_to", {ONE_WORD(szPartnerRunsTo, 63)}},
    {"action_partner_uses_bezier", {ONE_WORD(szPartnerUsesBezier, 63)}},
    {"action_partner_set_phase_on_target", {ONE_WORD(szPartnerSetPhaseOnTarget, 63)}},
    {"action_ladder", {B32(bLadder)}},
    {"action_teleport_character_here", {REST(szTeleportCharacterHere, 63)}},
    {"action_set_anim_for_object_name", {ONE_WORD(szSetAnimForObjectName, 63)}},
    {"action_set_anim_for_animation_name", {ONE_WORD(szSetAnimForAnimationName, 63)}},
    {"action_start_moving_on_different_bezier", {ONE_WORD(szStartMovingOnDifferentBezier, 63)}},
    {"action_remove_joints_for", {ONE_WORD(szRemoveJointsFor, 63)}},
    {"action_make_object_move_on_bezier_object_name", {ONE_WORD(szMakeObjectMoveOnBezierObjectName, 63)}},
    {"action_make_object_move_on_bezier_bezier_name", {ONE_WORD(szMakeObjectMoveOnBezierBezierName, 63)}},
    {"action_voice_dozov", {ONE_WORD(szVoiceHero0, 63)}, "", BlockKeyForm::Alias},
    {"action_voice_hero0", {ONE_WORD(szVoiceHero0, 63)}},
    {"action_voice_zevovo", {ONE_WORD(szVoiceHero1, 63)}, "", BlockKeyForm::Alias},
    {"action_voice_hero1", {ONE_WORD(szVoiceHero1, 63)}},
    {"action_voice_other", {ONE_WORD(szVoiceOther, 63)}},
    {"action_control_blackout", {B32(bControlBlackout)}},
    {"action_blackout", {B32(bBlackout)}},
    {"action_switch_blinking", {B32(bSwitchBlinking)}},
    {"action_camera_positioning", {B8AT(CameraPositioning, 0), F32AT(CameraPositioning, 4), F32AT(CameraPositioning, 8), F32AT(CameraPositioning, 12), F32AT(CameraPositioning, 16), F32AT(CameraPositioning, 20), F32AT(CameraPositioning, 24), B8AT(CameraPositioning, 28)}},
    {"action_camera1_positioning_motion_blur", {U8AT(CameraPositioning, 29)}},
    {"action_kill_character", {ONE_WORD(szKillCharacter, 63)}},
    {"action_teleport_object_here", {ONE_WORD(szTeleportObjectHere, 63)}},
    {"action_teleport_with_my_rotation", {B32(bTeleportWithMyRotation)}},
    {"action_set_default_animation_loop", {B32(bDefaultAnimationLoop)}},
    {"action_set_destination_animation_loop", {B32(bDestinationAnimationLoop)}},
    {"action_teleport_multi_partner_here", {B32(bTeleportMultiPartnerHere)}},
    {"action_make_object_move_on_bezier_loop", {B32(bMakeObjectMoveOnBezierLoop)}},
    {"action_voice_enemy", {ONE_WORD(szVoiceEnemy, 63)}},
    {"action_action_if_aimed_and_shot_with_rocket", {B32(bActionIfAimedAndShotWithRocket)}},
    {"action_switch_green_point_for", {ONE_WORD(szSwitchGreenPointFor, 63)}},
    {"action_switch_red_point_for", {ONE_WORD(szSwitchRedPointFor, 63)}},
    {"action_hide_icon_if_action_invalid", {U8(bHideIconIfActionInvalid)}},
    {"action_multi_check_point", {U8(bMultiCheckPoint)}},
    {"action_action_on_look", {U8(bActionOnLook)}},
    {"action_shake_screen", {U8(bShakeScreen)}},
    {"action_constant_shake_screen", {U8AT(ObjectShake, 0)}},
    {"action_constant_shake_params", {F32AT(ObjectShake, 4), F32AT(ObjectShake, 8), F32AT(ObjectShake, 12), F32AT(ObjectShake, 16), F32AT(ObjectShake, 20), F32AT(ObjectShake, 24)}},
    {"action_constant_shake_range", {F32AT(ObjectShake, 28)}},
    {"action_short_shake_screen", {U8AT(ScreenShake, 0)}},
    {"action_short_shake_params", {F32AT(ScreenShake, 4), F32AT(ScreenShake, 8), F32AT(ScreenShake, 12), F32AT(ScreenShake, 16), F32AT(ScreenShake, 20), F32AT(ScreenShake, 24), F32AT(ScreenShake, 28), F32AT(ScreenShake, 32)}},
    {"action_mini_game_on", {U8(bMiniGameOn)}},
    {"action_mini_game_type", {I32(iMiniGameType)}},
    {"action_mini_game_parameter", {I32(iMiniGameParameter)}},
    {"action_mini_game_run_after_success", {ONE_WORD(szMiniGameRunAfterSuccess, 63)}},
    {"action_mini_game_run_after_no_success", {ONE_WORD(szMiniGameRunAfterNoSuccess, 63)}},
    {"action_render_params_farz", {F32(fRenderFarZ)}},
    {"action_render_params_states", {U8AT(abRenderStates, 0), U8AT(abRenderStates, 1), U8AT(abRenderStates, 2), U8AT(abRenderStates, 3), U8AT(abRenderStates, 4), U8AT(abRenderStates, 5), U8AT(abRenderStates, 6), U8AT(abRenderStates, 7)}},
    {"action_default_set_fx_tie_to_me", {U8(bDefaultSetFxTieToMe)}},
    {"action_default_unset_fx_tie_to_me", {U8(bDefaultUnsetFxTieToMe)}},
    {"action_spread_attachments_for_object", {ONE_WORD(szSpreadAttachmentsForObject, 63)}},
    {"action_spread_attachments_force", {F32(fSpreadAttachmentsForce)}},
    {"action_character_name_runs_to", {ONE_WORD(szCharacterNameRunsTo, 63)}},
    {"action_character_runs_to_target", {ONE_WORD(szCharacterRunsToTarget, 63)}},
    {"action_character_uses_bezier", {ONE_WORD(szCharacterUsesBezier, 63)}},
    {"action_character_set_phase_on_target", {ONE_WORD(szCharacterSetPhaseOnTarget, 63)}},
    {"action_character_runs_to_animation_name", {ONE_WORD(szCharacterRunsToAnimationName, 63)}},
    {"action_mini_game_param2", {ONE_WORD(szMiniGameParam2, 63)}},
    {"action_move_camera_to_object_name", {ONE_WORD(szMoveCameraToObjectName, 63)}},
    {"action_move_camera_to_object_time", {F32(fMoveCameraToObjectTime)}},
    {"action_render_params_show_sectors", {DWORDS(adwShowSectors)}, "", BlockKeyForm::IndexedDwords},
    {"action_render_params_hide_sectors", {DWORDS(adwHideSectors)}, "", BlockKeyForm::IndexedDwords},
    {"action_render_params_use_render_params", {U8(bUseRenderParams)}},
    {"action_crouching_teleport_player_here", {U8(bCrouchingTeleportPlayerHere)}},
    {"action_respawn_obe_after_death", {U8(bRespawnObeAfterDeath)}},
    {"action_switch_to_peaceful_mode", {U8(bSwitchToPeacefulMode)}},
    {"action_switch_to_combat_mode", {U8(bSwitchToCombatMode)}},
    {"action_global_time_speed", {F32(fGlobalTimeSpeed)}},
    {"action_respawn_forbid_obe_after_death", {U8(bRespawnForbidObeAfterDeath)}},
    {"action_camera_look_from_object", {ONE_WORD(szCameraLookFromObject, 63)}},
    {"action_camera_look_from_socket", {ONE_WORD(szCameraLookFromSocket, 63)}},
    {"action_camera_look_from_time", {F32(fCameraLookFromTime)}},
    {"action_loop_anim_for", {U8(bLoopAnimFor)}},
    {"action_sound_ambient_sound", {ONE_WORD(szAmbientSound, 254)}},
    {"action_sound_volume_ambient_sound", {F32(fAmbientSoundVolume)}},
    {"action_respawn_on_alert_action", {REST(szRespawnOnAlertAction, 64)}},
    {"action_respawn_enemy_type", {REST(szRespawnEnemyType, 64)}},
    {"action_respawn_num_enemies", {I32(iRespawnNumEnemies)}},
    {"action_character_allow_sprint", {U8(bCharacterAllowSprint)}},
    {"action_character_forbid_sprint", {U8(bCharacterForbidSprint)}},
    {"action_next_run_after", {F32(fNextRunAfter)}},
    {"action_start_hero_dialogue", {ONE_WORD(szStartHeroDialogue, 63)}},
    {"action_start_dialogue0", {ONE_WORD(szStartDialogue, 63)}},
    {"action_start_dialogue_actor0", {ONE_WORD(szDialogueActor0, 63)}},
    {"action_start_dialogue_actor1", {ONE_WORD(szDialogueActor1, 63)}},
    {"action_start_dialogue_actor2", {ONE_WORD(szDialogueActor2, 63)}},
    {"action_character_high_jump_on", {U8(bHighJumpOn)}},
    {"action_character_high_jump_off", {U8(bHighJumpOff)}},
    {"action_character_allow_jumping", {U8(bAllowJumping)}},
    {"action_character_forbid_jumping", {U8(bForbidJumping)}},
    {"action_add_new_objective", {ONE_WORD(szAddNewObjective, 63)}},
    {"action_add_new_hint", {ONE_WORD(szAddNewHint, 63)}},
    {"action_camera_look_from_character_not_object", {U8(bCameraLookFromCharacterNotObject)}},
    {"action_respawn_forbid_models_other_than_first", {U8(bRespawnForbidModelsOtherThanFirst)}},
    {"action_respawn_force_weapon", {REST(szRespawnForceWeapon, 64)}},
    {"action_enable_stick_marker", {ONE_WORD(szEnableStickMarker, 63)}},
    {"action_disable_stick_marker", {ONE_WORD(szDisableStickMarker, 63)}},
    {"action_respawn_can_throw_grenades", {U8(bRespawnCanThrowGrenades)}},
    {"action_respawn_agression_mode", {I32(iRespawnAgressionMode)}},
    {"action_player_move_and_view_turn_on_movement_radius", {U8(bMovementRadiusOn)}},
    {"action_player_move_and_view_turn_off_movement_radius", {U8(bMovementRadiusOff)}},
    {"action_player_move_and_view_movement_radius", {F32(fMovementRadius)}},
    {"action_player_move_and_view_turn_on_panoramic_screen", {U8(bPanoramicScreenOn)}},
    {"action_player_move_and_view_turn_off_panoramic_screen", {U8(bPanoramicScreenOff)}},
    {"action_player_move_and_view_turn_on_bezier_walk", {U8(bBezierWalkOn)}},
    {"action_player_move_and_view_bezier_to_walk_on", {ONE_WORD(szBezierToWalkOn, 63)}},
    {"action_player_move_and_view_turn_off_bezier_walk", {U8(bBezierWalkOff)}},
    {"action_player_move_and_view_turn_on_look_at", {U8(bLookAtOn)}},
    {"action_player_move_and_view_object_to_look_at", {ONE_WORD(szObjectToLookAt, 63)}},
    {"action_player_move_and_view_turn_off_look_at", {U8(bLookAtOff)}},
    {"action_player_move_and_view_look_at_angle_degrees", {F32(fLookAtAngleDegrees)}},
    {"action_player_move_and_view_turn_on_bw_postprocess", {U8(bBWPostprocessOn)}},
    {"action_player_move_and_view_turn_off_bw_postprocess", {U8(bBWPostprocessOff)}},
    {"action_player_move_and_view_add_object_to_bw_postprocess", {ONE_WORD(szBWPostprocessObject, 63)}},
    {"action_player_move_and_view_add_character_to_bw_postprocess", {ONE_WORD(szBWPostprocessCharacter, 63)}},
    {"action_render_params_delete_sector", {I32(iDeleteSector)}},
    {"action_fov_multiplier", {F32(fFovMultiplier)}},
    {"action_checkpoint_checkpoint", {U8(bCheckpoint)}},
    {"action_after_pickup", {ONE_WORD(szAfterPickup, 63)}},
    {"action_respawn_shoots_only_above", {U8(bRespawnShootsOnlyAbove)}},
    {"action_after_herostick", {ONE_WORD(szAfterHeroStick, 63)}},
    {"action_player_move_and_view_fades", {U8(bFadeIn), F32(fFadeInTime), U8(bFadeOut), F32(fFadeOutTime)}},
    {"action_player_move_and_view_motion_blur", {U8(bMotionBlurOn), U8(bMotionBlurOff)}},
    {"action_player_move_and_view_mouse_inertia", {U8(bMouseInertiaOn), F32(fMouseInertia), U8(bMouseInertiaOff)}},
    {"action_switch_to_ravudava", {U8(bSwitchToHero0)}},
    {"action_switch_to_rovu", {U8(bSwitchToHero1)}},
    {"action_player_move_and_view_turn_on_monochromatic", {U8(bMonochromaticOn)}},
    {"action_player_move_and_view_turn_off_monochromatic", {U8(bMonochromaticOff)}},
    {"action_player_move_and_view_allow_hero_stick", {U8(bAllowHeroStick)}},
    {"action_player_move_and_view_forbid_hero_stick", {U8(bForbidHeroStick)}},
    {"action_full_ammo", {U8(bFullAmmo)}},
    {"action_end_game", {U8(bEndGame)}},
    {"action_start_level_on_hs", {ONE_WORD(szStartLevelOnHeroStick, 63)}},
    {"action_respawn_ragdoll_physics_on_death", {U8(bRespawnRagdollPhysicsOnDeath)}},
    {"action_direction_pointer_to", {ONE_WORD(szDirectionPointerTo, 63)}},
    {"action_respawn_forbid_hat", {U8(bRespawnForbidHat)}},
    {"action_radio_radio", {ONE_WORD(szRadio, 63)}},
    {"action_player_move_and_view_turn_on_bezier2_walk_use_running_mode", {U8(bBezierWalkRunning)}},
    {"action_countdown_turn_on", {U8(bCountdownOn)}},
    {"action_countdown_time_in_seconds", {F32(fCountdownTime)}},
    {"action_countdown_action_on_finish", {ONE_WORD(szCountdownActionOnFinish, 63)}},
    {"action_countdown_turn_off", {U8(bCountdownOff)}},
    {"action_respawn_force_skinmesh", {REST(szRespawnForceSkinmesh, 255)}},
};
// clang-format on
} // namespace action_keys

namespace death_keys {
using Block = EDeathParams;
// clang-format off
const BlockKey kKeys[] = {
    {"death_params_1", {B8(bActive), B8(bActivateObject), B8(bDeadAnim), B8(bHitAnim), B8(bDestroyObject), B8(bDeathFlag6), B8(bHurtByExplosions), B8(bHurtByOtherHits), B8(bHurtByBullets), B8(bPlaySound), F32(fHP)}, "", BlockKeyForm::WideFirstGap},
    {"death_params_HandleDeathIf", {REST(szHandleDeathIf, 32)}},
    {"death_params_kill_if_player_closer_than", {F32(fKillIfPlayerCloserThan)}},
    {"death_params_SetWhenHit", {REST(szSetWhenHit, 32)}},
    {"death_params_UnsetWhenHit", {REST(szUnsetWhenHit, 32)}},
    {"death_params_SetWhenDead", {REST(szSetWhenDead, 32)}},
    {"death_params_UnsetWhenDead", {REST(szUnsetWhenDead, 32)}},
    {"death_params_remove_joints_when_dead", {CLEAR(bRemoveJointsWhenDead)}},
    {"death_params_SoundName", {REST(szSoundName, 256)}},
    {"death_params_HitAnimName", {REST(szHitAnimName, 32)}},
    {"death_params_DeadAnimName", {REST(szDeadAnimName, 32)}},
    {"death_params_ActivateObjectName", {REST(szActivateObjectName, 32)}},
    {"death_params_DestroyObjectName", {REST(szDestroyObjectName, 32)}},
    {"death_params_HitGroundAnimName", {CUT(szHitGroundAnimName)}},
    {"death_params_2", {ZERO_I, B8(bFlyOff), ZERO_I, B8(bDeath2Fourth), B8(bDeath2Fifth)}},
    {"death_params_ExplosionPowerCoef", {F32(fExplosionPowerCoef)}},
    {"death_params_CreateMeshOnDeath", {REST(szCreateMeshOnDeath, 256)}},
    {"death_params_CreateMeshOnGroundHit", {REST(szCreateMeshOnGroundHit, 256)}},
    {"death_params_4", {B8(bDeath4)}},
    {"death_params_AddSpeed", {F32AT(vAddSpeed, 0), F32AT(vAddSpeed, 4), F32AT(vAddSpeed, 8)}},
    {"death_params_5", {B8(bDeath5)}},
    {"death_params_DestroyOtherPause", {F32(fDestroyOtherPause)}},
    {"death_params_6", {B8(bDeath6First), B8(bDeath6Second), F32AT(afDeath6Values, 0), F32AT(afDeath6Values, 4), F32AT(afDeath6Values, 8)}},
    {"death_params_created_mesh_name", {REST(szCreatedMeshName, 32)}},
    {"death_params_created_mesh_disappears", {B8(bCreatedMeshDisappears)}},
    {"death_params_time_to_disappear_created_mesh", {F32(fTimeToDisappearCreatedMesh)}},
    {"death_params_console_print", {REST(szConsolePrint, 255)}},
    {"death_params_FX_On_Hit", {REST(szFXOnHit, 31)}},
    {"death_params_FX_On_Death", {REST(szFXOnDeath, 31)}},
    {"death_params_FX_On_GroundHit", {REST(szFXOnGroundHit, 31)}},
    {"death_params_FX_In_HighestPoint", {REST(szFXInHighestPoint, 31)}},
    {"death_params_kill_other_object_if_hp_less_than_object", {ONE_WORD(szKillOtherObjectIfHPLessThanObject, 63)}},
    {"death_params_kill_other_object_if_hp_less_than_hp", {F32(fKillOtherObjectIfHPLessThanHP)}},
    {"death_params_sound_when_hit", {B8(bSoundWhenHit)}},
    {"death_params_sound_name_when_hit", {ONE_WORD(szSoundNameWhenHit, 254)}},
    {"death_params_teleport_objects_here_use", {B8(bTeleportObjectsHere)}},
    {"death_params_teleport_objects_here_list", {NAMES(aszTeleportObjectsHere, 63)}, "TeleportObjectsHere", BlockKeyForm::IndexedNames},
    {"death_params_teleport_objects_here_copy", {B8(bTeleportObjectsHereCopy)}},
    {"death_params_shake_screen", {B8(bShakeScreen)}},
    {"death_params_pane_crash_on", {B8AT(PaneCrash, 0)}},
    {"death_params_pane_crash_params", {I32AT(PaneCrash, 4), B8AT(PaneCrash, 28), B8AT(PaneCrash, 8), F32AT(PaneCrash, 40), F32AT(PaneCrash, 32), F32AT(PaneCrash, 12), F32AT(PaneCrash, 16), F32AT(PaneCrash, 36)}},
    {"death_params_pane_crash_parameters2", {I32AT(PaneCrash, 20), I32AT(PaneCrash, 24)}},
    {"death_params_activate_object_on_hit", {ONE_WORD(szActivateObjectOnHit, 31)}},
    {"death_params_physics_hit_teleported_objects_on", {B8(bPhysicsHitTeleportedObjects)}},
    {"death_params_physics_hit_teleported_objects_hit_force", {F32AT(vPhysicsHitTeleportedObjectsForce, 0), F32AT(vPhysicsHitTeleportedObjectsForce, 4), F32AT(vPhysicsHitTeleportedObjectsForce, 8)}},
    {"death_params_move_to_object_before_death_object", {ONE_WORD(szMoveToObjectBeforeDeathObject, 63)}},
    {"death_params_move_to_object_before_death_speed", {F32(fMoveToObjectBeforeDeathSpeed)}},
};
// clang-format on
} // namespace death_keys

namespace rigid_body_keys {
using Block = strRigidBodyPhysicsParams;
// clang-format off
const BlockKey kKeys[] = {
    {"rigid_body_physics_general", {I32(iBodyKind), F32(fMass), B8(bCollideWithHero)}},
    {"rigid_body_physics_react_after_bullet_hit", {B8(bReactAfterBulletHit)}},
    {"rigid_body_physics_react_after_explosion", {B8(bReactAfterExplosion)}},
    {"rigid_body_physics_not_important", {B8(bNotImportant)}},
    {"rigid_body_physics_friction_coef", {F32(fFrictionCoef)}},
    {"rigid_body_physics_joint_general", {B8(bJointOn), F32(fJointDamping)}},
    {"rigid_body_physics_joint_my_socket", {ONE_WORD(szJointMySocket, 31)}, "szJointMySocket"},
    {"rigid_body_physics_joint_to_object", {ONE_WORD(szJointToObject, 31)}, "szJointToObject"},
    {"rigid_body_physics_joint_object_socket", {ONE_WORD(szJointObjectSocket, 31)}, "szJointObjectSocket"},
    {"rigid_body_physics_give_action_to", {ONE_WORD(szGiveActionTo, 31)}, "rigid_body_physics_give_action_to"},
    {"rigid_body_physics_sound_filename", {ONE_WORD(szSoundFileName, 254)}, "rigid_body_physics_sound_filename"},
    {"rigid_body_physics_sound_params", {B8(bSoundOn), F32(fSoundRange)}},
    {"rigid_body_physics_silence_between_sounds", {F32(fSilenceBetweenSounds)}},
    {"rigid_body_physics_collision_sound", {F32(fCollisionSoundRange), ONE_WORD(szCollisionSound, 254)}, "rigid_body_physics_collision_sound"},
    {"rigid_body_physics_disable_all_collisions", {B8(bDisableAllCollisions)}},
    {"rigid_body_physics_disable_collisions_with_other_physics", {B8(bDisableCollisionsWithOtherPhysics)}},
    {"rigid_body_physics_disable_collision_with_1", {ONE_WORD(aszDisableCollisionWith, 31)}, "szDisableCollisionWith", BlockKeyForm::Alias},
    {"rigid_body_physics_disable_collision_with_list", {NAMES(aszDisableCollisionWith, 31)}, "szDisableCollisionWith", BlockKeyForm::IndexedNames},
    {"rigid_body_physics_construction_prefab_filename", {ONE_WORD(szConstructionPrefab, 127)}, "rigid_body_physics_construction_prefab_filename"},
};
// clang-format on
} // namespace rigid_body_keys

#undef FIELD
#undef FIELD_SIZE
#undef B32
#undef B8
#undef U8
#undef I32
#undef F32
#undef COUNT
#undef B8AT
#undef U8AT
#undef I32AT
#undef F32AT
#undef REST
#undef ONE_WORD
#undef CUT
#undef CLEAR
#undef DWORDS
#undef NAMES

// A row's id is its position in the table, which lets Find turn an id straight back into a row.
// Rows can be added or moved without renumbering, since the ids come from the table itself.
KeywordIndex BuildIndex(std::span<const BlockKey> keys) {
    KeywordIndex index;
    for (size_t i = 0; i < keys.size(); ++i) index.Add(keys[i].keyword, static_cast<int>(i));
    return index;
}

// The index must have been built from the same keys. An id from another table's index would select
// a wrong row or run past the end. A negative id means that the keyword is not in the table and
// gives null.
const BlockKey* Find(std::span<const BlockKey> keys, const KeywordIndex& index, const WorldLine& line) {
    const int id = index.Find(line.FoldedKey());
    return id < 0 ? nullptr : &keys[static_cast<size_t>(id)];
}

// Copies with memcpy because the block is plain bytes: reading through a cast pointer would break
// the aliasing rules and would need an aligned offset.
template <class T> T Load(const BYTE* block, size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
}

// T sets how many bytes are written, so callers name it. In a call that passes a condition ? 1 :
// 0, a deduced T would be int, and a one-byte flag would overwrite its three neighbours.
template <class T> void Store(BYTE* block, size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof(T));
}

// Drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3.
INT TruncatedCount(float value) {
    // The negated test also catches NaN, which fails every ordered comparison. Converting NaN, an
    // infinity or a number outside the INT range would be undefined behaviour, so these give 0, as
    // 3000000000 does. The value -2147483648 gives 0 too, since its magnitude is not below the
    // bound.
    if (!(std::fabs(value) < 2147483648.0f)) return 0;
    return static_cast<INT>(value);
}

// False when the value was refused with a message.
bool ReadValue(const BlockKey& key, const BlockValue& value, const WorldLine& line, int n, BYTE* block) {
    char* text = reinterpret_cast<char*>(block + value.offset);
    switch (value.kind) {
    case Kind::Bool32:
        // Writes all four bytes, so whatever the upper bytes held before is cleared as well.
        Store<DWORD>(block, value.offset, line.On(n) ? 1 : 0);
        break;
    case Kind::Bool8:
        Store<BYTE>(block, value.offset, line.On(n) ? 1 : 0);
        break;
    case Kind::Byte:
        // Keeps the low eight bits: 255 stays 255, 256 becomes 0 and -1 becomes 255.
        Store<BYTE>(block, value.offset, static_cast<BYTE>(line.Int(n) & 0xFF));
        break;
    case Kind::Int32:
        Store<DWORD>(block, value.offset, line.Int(n));
        break;
    case Kind::Float:
        Store<float>(block, value.offset, line.Float(n));
        break;
    case Kind::CountFromFloat:
        // Goes through the float reader so that a count written with a decimal point is accepted,
        // then drops the fraction.
        Store<INT>(block, value.offset, TruncatedCount(line.Float(n)));
        break;
    case Kind::RestString:
        // The word number n plays no part here. The result of the copy is returned as it is, so a
        // refusal reaches ReadBlockKey and keeps the line out of the memo.
        return safe_string_copy(key.label, value.limit, text, line.RestView());
    case Kind::WordString:
        return safe_string_copy(key.label, value.limit, text, line.WordView(n));
    case Kind::CutRestString:
        // Bounded by the field size, snprintf shortens an overlong text to size - 1 characters and
        // still terminates it. The value then counts as accepted, whereas the other two text kinds
        // can refuse.
        std::snprintf(text, value.size, "%s", line.Rest());
        break;
    case Kind::ClearByte:
        // The zero is a real write, so it is counted as one byte in FieldWidth and is replayed by
        // the memo.
        Store<BYTE>(block, value.offset, 0);
        break;
    // Nothing is stored, but a zero kind has still used up its word number, which keeps the values
    // after it in their places.
    case Kind::None:
    case Kind::ZeroInt:
    case Kind::ZeroFloat:
        break;
    }
    return true;
}

bool ReadIndexed(const BlockKey& key, const WorldLine& line, BYTE* block) {
    // An indexed line has the form keyword, index, value. It fills one slot and leaves the others
    // as they are, so a whole array takes one line per slot.
    const BlockValue& array = key.values[0];
    // Held as unsigned so that one comparison covers both ends: an index of -1 becomes 4294967295
    // and fails the check against count just as a too large index does. Nothing has been written
    // at that point.
    const DWORD index = line.Int(1);
    if (index >= array.count) {
        ReportIndexOutOfRange(index);
        return false;
    }
    // With four-byte slots starting at offset 200, index 3 gives 212.
    const size_t offset = array.offset + index * array.size;
    if (key.form == BlockKeyForm::IndexedDwords) {
        Store<DWORD>(block, offset, line.Int(2));
        return true;
    }
    // Reads a single word, so a name in an indexed list can't contain spaces. The limit applies to
    // one slot, not to the array.
    return safe_string_copy(key.label, array.limit, reinterpret_cast<char*>(block + offset),
                            line.WordView(2));
}

bool IsIndexed(const BlockKey& key) {
    return key.form == BlockKeyForm::IndexedDwords || key.form == BlockKeyForm::IndexedNames;
}

// The bytes a value's field spans; 0 for values that are not stored.
size_t FieldWidth(const BlockValue& value) {
    // These widths must match what ReadValue stores. ValuesOverlap and the memo rely on them, and
    // a width that is too small would make a replay leave out bytes that the parsed line had set.
    switch (value.kind) {
    case Kind::Bool32:
    case Kind::Int32:
    case Kind::Float:
    case Kind::CountFromFloat:
        return 4;
    case Kind::Bool8:
    case Kind::Byte:
    case Kind::ClearByte:
        return 1;
    case Kind::RestString:
    case Kind::WordString:
    case Kind::CutRestString:
        // Counts the whole field, the most a text can fill. WrittenLength narrows this to what a
        // particular line wrote.
        return value.size;
    case Kind::None:
    case Kind::ZeroInt:
    case Kind::ZeroFloat:
        break;
    }
    return 0;
}

bool IsText(const BlockValue& value) {
    // A new text kind has to be listed here as well as in the switches. Otherwise
    // TerminateBlockTexts would pass over its field and the memo would record the field at full
    // width.
    return value.kind == Kind::RestString || value.kind == Kind::WordString ||
           value.kind == Kind::CutRestString;
}

// The bytes a read value wrote: a number's, or a text's up to its terminator.
size_t WrittenLength(const BlockValue& value, const BYTE* block) {
    // Numbers have a fixed width; the zero kinds give 0 here, which tells the memo to leave them
    // out.
    if (!IsText(value)) return FieldWidth(value);
    // The text door in a 32-byte field counts as 5 bytes, terminator included. The 27 bytes behind
    // it are not recorded, so a replay leaves them as the block has them. The cap matters when no
    // terminator is found: the length is then the field size, not one more.
    return std::min<size_t>(strnlen(reinterpret_cast<const char*>(block + value.offset), value.size) + 1,
                            value.size);
}

// Appends one printed value to the line.
int PrintValue(char* out, size_t size, const BlockValue& value, const BYTE* block) {
    // The returned number is the length the value needs, as snprintf reports it, even when the
    // output was cut to size. WriteBlockKey uses that to notice a full line.
    const char* text = reinterpret_cast<const char*>(block + value.offset);
    switch (value.kind) {
    case Kind::Bool32:
    case Kind::Int32:
    case Kind::CountFromFloat:
        return std::snprintf(out, size, "%d", Load<INT>(block, value.offset));
    case Kind::Bool8:
    case Kind::Byte:
        return std::snprintf(out, size, "%d", Load<BYTE>(block, value.offset));
    case Kind::Float:
        // Prints six decimals, so 0.1 becomes 0.100000 and a value such as 0.0000001 becomes
        // 0.000000. A float can thus lose precision on its way through the text.
        return std::snprintf(out, size, "%f", static_cast<double>(Load<float>(block, value.offset)));
    case Kind::ZeroInt:
    case Kind::ClearByte:
        // Does not look at the block: a ClearByte prints 0 even if its byte is set at that moment.
        return std::snprintf(out, size, "0");
    case Kind::ZeroFloat:
        return std::snprintf(out, size, "%f", 0.0);
    case Kind::RestString:
    case Kind::WordString:
    case Kind::CutRestString:
        // The precision stops the print at the end of the field, so a text that fills it without a
        // terminator is not read beyond it. An empty text prints nothing, and the line then ends
        // in the gap before it.
        return std::snprintf(out, size, "%.*s", static_cast<int>(strnlen(text, value.size)), text);
    case Kind::None:
        break;
    }
    return 0;
}

void WriteIndexed(FILE* file, const BlockKey& key, const BYTE* block) {
    const BlockValue& array = key.values[0];
    if (key.form == BlockKeyForm::IndexedDwords) {
        // Zero entries are skipped to keep the output short. Reading the lines back touches just
        // the slots listed, so the array has to start out zeroed to come back the same.
        for (size_t i = 0; i < array.count; ++i) {
            const INT entry = Load<INT>(block, array.offset + i * array.size);
            if (entry != 0) std::fprintf(file, "%s %d %d\n", key.keyword, static_cast<int>(i), entry);
        }
        return;
    }
    for (size_t i = 0; i < array.count; ++i) {
        const char* name = reinterpret_cast<const char*>(block + array.offset + i * array.size);
        // Measured within the slot, because a name without a terminator would otherwise run on
        // into the next one. Empty names are skipped, as zeros are above.
        const int length = static_cast<int>(strnlen(name, array.size));
        if (length > 0) std::fprintf(file, "%s %d %.*s\n", key.keyword, static_cast<int>(i), length, name);
    }
}

} // namespace

// The span takes its length from the array type, so a new row needs no count to be updated. The
// rows live as long as the program, which is why pointers to them can be handed out.
std::span<const BlockKey> ActionBlockKeys() {
    return action_keys::kKeys;
}

std::span<const BlockKey> DeathBlockKeys() {
    return death_keys::kKeys;
}

std::span<const BlockKey> RigidBodyKeys() {
    return rigid_body_keys::kKeys;
}

// The index is built on the first call and reused afterwards; the language runs this
// initialization once even when threads arrive together. The result points into the table, or is
// null for a keyword that is not an action key.
const BlockKey* FindActionBlockKey(const WorldLine& line) {
    static const KeywordIndex index = BuildIndex(ActionBlockKeys());
    return Find(ActionBlockKeys(), index, line);
}

// Keeps an index of its own, because ids are positions and mean nothing outside the table they
// were built from.
const BlockKey* FindDeathBlockKey(const WorldLine& line) {
    static const KeywordIndex index = BuildIndex(DeathBlockKeys());
    return Find(DeathBlockKeys(), index, line);
}

bool ReadBlockKey(const BlockKey& key, const WorldLine& line, BYTE* block) {
    // Indexed rows leave here because the loop below would see no values in them. Alias and
    // WideFirstGap rows are read like plain ones: those forms matter in writing alone.
    if (IsIndexed(key)) return ReadIndexed(key, line, block);
    // A key's values end at the first None.
    bool quiet = true;
    // The bound is tested before the kind, so a row that uses all its entries is not read past its
    // end. Value 0 takes word 1, value 1 takes word 2 and so on.
    for (int i = 0; i < MAX_BLOCK_VALUES && key.values[i].kind != Kind::None; ++i)
        quiet = ReadValue(key, key.values[i], line, i + 1, block) && quiet;
    // True when no value was refused. ReadValue stands on the left of && above so that it runs
    // even after a refusal; with the operands swapped, one bad text would leave the values after
    // it unread.
    return quiet;
}

void BlockLineMemo::Replay(BYTE* block) const {
    // The data holds three runs: the line's text, then m_PieceCount pieces, then the value bytes
    // in piece order. This holds while m_LineLength is not 0. Read leaves it 0 when it stores
    // nothing, and the remaining data may then belong to an earlier line, so a caller must match
    // the text before replaying.
    const char* pieces = m_Data + m_LineLength;
    // With a 30-character text and 2 pieces, the value bytes start at 30 + 2 * sizeof(Piece).
    const char* bytes = pieces + m_PieceCount * sizeof(Piece);
    for (WORD i = 0; i < m_PieceCount; ++i) {
        Piece piece;
        // Copied out instead of used in place, since the pieces follow a text of arbitrary length
        // and may not be aligned.
        std::memcpy(&piece, pieces + i * sizeof(Piece), sizeof piece);
        // Most pieces are one number: copied without a library call.
        if (piece.length == 4)
            std::memcpy(block + piece.offset, bytes, 4);
        else
            std::memcpy(block + piece.offset, bytes, piece.length);
        // The bytes are packed without padding, so each step is the length of the piece just
        // written.
        bytes += piece.length;
    }
}

// Whether two values of the key write to the same bytes: then the bytes left after
// the line do not tell what each value wrote.
bool ValuesOverlap(const BlockKey& key) {
    const auto span = [](const BlockValue& value) {
        // A half-open range from the first byte to one past the last, using the full field width
        // even for a short text.
        return std::pair<size_t, size_t>(value.offset, value.offset + FieldWidth(value));
    };
    for (int i = 0; i < MAX_BLOCK_VALUES && key.values[i].kind != Kind::None; ++i)
        for (int j = i + 1; j < MAX_BLOCK_VALUES && key.values[j].kind != Kind::None; ++j) {
            const auto [begin1, end1] = span(key.values[i]);
            const auto [begin2, end2] = span(key.values[j]);
            // Ranges that merely touch do not count: [4, 8) and [8, 12) are separate, while [4, 8)
            // and [6, 7) overlap. One overlapping pair is enough to keep the key out of the memo.
            if (begin1 < end2 && begin2 < end1) return true;
        }
    return false;
}

// Every value is read from the line's words, so equal lines write equal bytes.
void BlockLineMemo::Read(const BlockKey& key, const WorldLine& line, std::string_view text, BYTE* block) {
    // The block is filled in any case; the rest only decides what to remember. A refused line is
    // not stored because a replay would pass without its message. An indexed row is not stored
    // because its None entry yields no pieces, so a replay would write nothing. Both leave the
    // memo as it was, still holding its former line.
    if (!ReadBlockKey(key, line, block) || IsIndexed(key)) return;
    Piece pieces[MAX_BLOCK_VALUES];
    WORD count = 0;
    // Adds up the room needed before anything is copied. A text of 30 characters with three floats
    // needs 30 + 3 * (sizeof(Piece) + 4) bytes.
    size_t size = text.size();
    for (int i = 0; i < MAX_BLOCK_VALUES && key.values[i].kind != Kind::None; ++i) {
        const BlockValue& value = key.values[i];
        // Measured in the block after reading, so the memo captures the stored result, with flags
        // already reduced to 0 or 1 and texts already cut.
        const size_t length = WrittenLength(value, block);
        if (length == 0) continue;
        // Offsets are kept as plain numbers with no note of the key or block type. A replay is
        // therefore right only for a block of the type this line was read into.
        pieces[count++] = {value.offset, static_cast<WORD>(length)};
        size += sizeof(Piece) + length;
    }
    // Marks the memo as empty before its contents change. The returns on the next line then leave
    // no half-valid entry behind.
    m_LineLength = 0;
    // An empty text can't be stored, since length 0 is the mark for no line. Overlapping values
    // are left out because the later write may have hidden part of the earlier one.
    if (text.empty() || size > DATA_SIZE || ValuesOverlap(key)) return;
    char* out = m_Data;
    out = std::copy(text.begin(), text.end(), out);
    // The order of text, pieces and bytes has to stay the same as in Replay, which finds the parts
    // by these lengths.
    std::memcpy(out, pieces, count * sizeof(Piece));
    out += count * sizeof(Piece);
    // Copies from the block in piece order, the order in which Replay walks through the bytes.
    for (WORD i = 0; i < count; ++i) out = std::copy_n(block + pieces[i].offset, pieces[i].length, out);
    m_PieceCount = count;
    // Set last, as it is what turns the memo from empty to filled.
    m_LineLength = static_cast<WORD>(text.size());
}

void BlockValues::WriteTo(BYTE* block) const {
    // Without a line the values come from the memo, which must then be set and filled. With both,
    // the line is parsed and remembered; with a line alone it is just parsed. The key is needed in
    // the two parsing cases.
    if (!m_pLine)
        m_pMemo->Replay(block);
    else if (m_pMemo)
        m_pMemo->Read(*m_pKey, *m_pLine, m_Text, block);
    else
        ReadBlockKey(*m_pKey, *m_pLine, block);
}

void TerminateBlockTexts(std::span<const BlockKey> keys, BYTE* block) {
    // Puts a zero in the last byte of each text field so that string functions stop inside it.
    // Shorter texts are unaffected, while one that fills its field loses its last character.
    for (const BlockKey& key : keys) {
        if (key.form == BlockKeyForm::IndexedNames) {
            const BlockValue& array = key.values[0];
            // Counting from 1 makes each step land on the end of a slot: with 64-byte names, i = 1
            // clears byte 63 of the array and i = 2 clears byte 127.
            for (size_t i = 1; i <= array.count; ++i) block[array.offset + i * array.size - 1] = 0;
            continue;
        }
        if (key.form == BlockKeyForm::IndexedDwords) continue;
        // Walks all entries without stopping at None, which IsText rejects anyway. For the alias
        // rigid_body_physics_disable_collision_with_1 the size is that of the whole name array, so
        // the zero lands at the end of the last name, where the list row puts one too.
        for (const BlockValue& value : key.values)
            if (IsText(value)) block[value.offset + value.size - 1] = 0;
    }
}

void WriteBlockKey(FILE* file, const BlockKey& key, const BYTE* block) {
    switch (key.form) {
    case BlockKeyForm::Alias:
        // An alias names a field that another row already covers, as action_voice_dozov does for
        // action_voice_hero0. It is accepted when reading; writing it too would put the same value
        // out twice.
        return;
    case BlockKeyForm::IndexedDwords:
    case BlockKeyForm::IndexedNames:
        WriteIndexed(file, key, block);
        return;
    case BlockKeyForm::Plain:
    case BlockKeyForm::WideFirstGap:
        break;
    }
    char line[1024];
    // The length counts what was asked for, not what fitted, so it can exceed the buffer once a
    // print has been cut.
    size_t length = static_cast<size_t>(std::snprintf(line, sizeof(line), "%s", key.keyword));
    for (int i = 0; i < MAX_BLOCK_VALUES && key.values[i].kind != Kind::None; ++i) {
        // Needed before each print: once length passes the buffer size, sizeof(line) - length
        // would wrap to a huge unsigned number and snprintf would write past the end. A line that
        // is too long is cut to 1023 characters and stays terminated.
        if (length >= sizeof(line)) break;
        // The wide gap goes before the second value, giving a line that starts like death_params_1
        // 1    0 0, and single spaces are used elsewhere.
        const char* gap = key.form == BlockKeyForm::WideFirstGap && i == 1 ? "    " : " ";
        length += static_cast<size_t>(std::snprintf(line + length, sizeof(line) - length, "%s", gap));
        if (length >= sizeof(line)) break;
        length += static_cast<size_t>(PrintValue(line + length, sizeof(line) - length, key.values[i], block));
    }
    // The line is passed as an argument, not as the format, so a percent sign inside a stored text
    // is printed as it stands.
    std::fprintf(file, "%s\n", line);
}
