; Boss arena: the first boss's teleport markers m11..m44 (row, column) and m50, its five
; switches with the objects that switch them back, and the second boss's fall point and
; stage objects. Every action sets a script variable the tests and the level can read.
global_ambient_light 6316128
farz 12000

mesh models\demo\yard.x
pesel 1 0 80100
name arena_floor
flags 13

mesh prefabs\special\marker.x
pesel 1 0 80101
name game_start_point
ypos 60
zpos -900
flags 128

; The teleport markers: row r at z = 250 r - 700, column c at x = 250 c - 625.
mesh prefabs\special\marker.x
pesel 1 0 80110
name m11
xpos -375
ypos 0
zpos -450
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80111
name m12
xpos -125
ypos 0
zpos -450
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80112
name m13
xpos 125
ypos 0
zpos -450
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80113
name m14
xpos 375
ypos 0
zpos -450
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80114
name m21
xpos -375
ypos 0
zpos -200
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80115
name m22
xpos -125
ypos 0
zpos -200
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80116
name m23
xpos 125
ypos 0
zpos -200
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80117
name m24
xpos 375
ypos 0
zpos -200
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80118
name m31
xpos -375
ypos 0
zpos 50
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80119
name m32
xpos -125
ypos 0
zpos 50
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80120
name m33
xpos 125
ypos 0
zpos 50
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80121
name m34
xpos 375
ypos 0
zpos 50
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80122
name m41
xpos -375
ypos 0
zpos 300
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80123
name m42
xpos -125
ypos 0
zpos 300
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80124
name m43
xpos 125
ypos 0
zpos 300
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80125
name m44
xpos 375
ypos 0
zpos 300
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80126
name m50
xpos 0
ypos 0
zpos 650
flags 128

; The switches 1..5 (used by the hero) and their partners below the floor, which switch
; them back when the boss hangs or switch 5 stays on too long.
mesh prefabs\special\marker.x
pesel 1 0 80127
name hal_03
xpos -900
ypos 40
zpos -600
flags 128
action_general_opt 1 1
action_default_set switch1_used

mesh prefabs\special\marker.x
pesel 1 0 80128
name hal_04
xpos -900
ypos 40
zpos -300
flags 128
action_general_opt 1 1
action_default_set switch2_used

mesh prefabs\special\marker.x
pesel 1 0 80129
name hal_05
xpos -900
ypos 40
zpos 0
flags 128
action_general_opt 1 1
action_default_set switch3_used

mesh prefabs\special\marker.x
pesel 1 0 80130
name hal_01
xpos -900
ypos 40
zpos 300
flags 128
action_general_opt 1 1
action_default_set switch4_used

mesh prefabs\special\marker.x
pesel 1 0 80131
name pr4687
xpos -900
ypos 40
zpos 600
flags 128
action_general_opt 1 1
action_default_set switch5_used

mesh prefabs\special\marker.x
pesel 1 0 80132
name wlacznik_04
xpos -900
ypos -200
zpos -600
flags 128
action_general_opt 1 0
action_give_action_to___mesh hal_03
action_default_set switch1_back
action_dest_set switch1_back

mesh prefabs\special\marker.x
pesel 1 0 80133
name wlacznik_03
xpos -900
ypos -200
zpos -300
flags 128
action_general_opt 1 0
action_give_action_to___mesh hal_04
action_default_set switch2_back
action_dest_set switch2_back

mesh prefabs\special\marker.x
pesel 1 0 80134
name wlacznik_02
xpos -900
ypos -200
zpos 0
flags 128
action_general_opt 1 0
action_give_action_to___mesh hal_05
action_default_set switch3_back
action_dest_set switch3_back

mesh prefabs\special\marker.x
pesel 1 0 80135
name wlacznik_01
xpos -900
ypos -200
zpos 300
flags 128
action_general_opt 1 0
action_give_action_to___mesh hal_01
action_default_set switch4_back
action_dest_set switch4_back

mesh prefabs\special\marker.x
pesel 1 0 80136
name wlacznik_05
xpos -900
ypos -200
zpos 600
flags 128
action_general_opt 1 0
action_give_action_to___mesh pr4687
action_default_set switch5_back
action_dest_set switch5_back

; The bosses' ends and the second boss's stages.
mesh prefabs\special\marker.x
pesel 1 0 80137
name boss1_dead
xpos 0
ypos -200
zpos 0
flags 128
action_general_opt 1 0
action_default_set boss1_dead

mesh prefabs\special\marker.x
pesel 1 0 80138
name rboss2
xpos 600
ypos 0
zpos 800
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80139
name Rovu_return
xpos 100
ypos -200
zpos 0
flags 128
action_general_opt 1 0
action_default_set Rovu_return

mesh prefabs\special\marker.x
pesel 1 0 80140
name Rovu_victory
xpos 200
ypos -200
zpos 0
flags 128
action_general_opt 1 0
action_default_set Rovu_victory

mesh prefabs\special\marker.x
pesel 1 0 80141
name atak01_jenn
xpos 400
ypos -200
zpos 0
flags 128
action_general_opt 1 0
action_default_set atak01_jenn

mesh prefabs\special\marker.x
pesel 1 0 80142
name atak02_jenn
xpos 500
ypos -200
zpos 0
flags 128
action_general_opt 1 0
action_default_set atak02_jenn

mesh prefabs\special\marker.x
pesel 1 0 80143
name atak03_jenn
xpos 600
ypos -200
zpos 0
flags 128
action_general_opt 1 0
action_default_set atak03_jenn

; The bosses come at the level start: boss 1 at m50 (it teleports at once), boss 2 at rboss2.
mesh prefabs\special\marker.x
pesel 1 0 80144
name boss1_spawn
xpos 0
ypos 0
zpos 650
flags 128
action_general_opt 1 0
action_general_2 0 1
action_respawn_character_name boss1
action_respawn_params 0 1
action_respawn_character_phase0 czeka
action_respawn_character_phase1 czeka
action_give_action_to___mesh boss2_spawn

mesh prefabs\special\marker.x
pesel 1 0 80145
name boss2_spawn
xpos 600
ypos 0
zpos 800
flags 128
action_general_opt 1 0
action_general_2 0 1
action_respawn_character_name boss2
action_respawn_params 0 1
action_respawn_character_phase0 czeka
action_respawn_character_phase1 czeka

mesh prefabs\special\marker.x
pesel 1 0 80146
name level_start
xpos 0
ypos -200
zpos -900
flags 128
action_general_opt 1 0
action_general_2 0 1
action_give_action_to___mesh boss1_spawn

; Console drivers for tests and players: "action arenaswitchN" uses switch N.
mesh prefabs\special\marker.x
pesel 1 0 80150
name arenaswitch1
xpos -950
ypos -200
zpos -600
flags 128
action_general_opt 1 0
action_give_action_to___mesh hal_03

mesh prefabs\special\marker.x
pesel 1 0 80151
name arenaswitch2
xpos -950
ypos -200
zpos -300
flags 128
action_general_opt 1 0
action_give_action_to___mesh hal_04

mesh prefabs\special\marker.x
pesel 1 0 80152
name arenaswitch3
xpos -950
ypos -200
zpos 0
flags 128
action_general_opt 1 0
action_give_action_to___mesh hal_05

mesh prefabs\special\marker.x
pesel 1 0 80153
name arenaswitch4
xpos -950
ypos -200
zpos 300
flags 128
action_general_opt 1 0
action_give_action_to___mesh hal_01

mesh prefabs\special\marker.x
pesel 1 0 80154
name arenaswitch5
xpos -950
ypos -200
zpos 600
flags 128
action_general_opt 1 0
action_give_action_to___mesh pr4687

; Turrets, 90 units from where they aim, each firing three shots of "arena_cannon" (one
; shot ends a stage): "action arenaturret1" at boss 1 standing at m50, 2..4 at boss 2's
; statue targets of stages 0, 1 and 2 while it stands at rboss2 facing north.
mesh prefabs\special\marker.x
pesel 1 0 80160
name arenaturret1
xpos 0
ypos 90
zpos 560
flags 128
action_general_opt 1 0
action_shoot_general 1 3 0
action_shoot_target arenaturret1_aim
action_shoot_weapon arena_cannon

mesh prefabs\special\marker.x
pesel 1 0 80161
name arenaturret1_aim
xpos 0
ypos 90
zpos 650
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80162
name arenaturret2
xpos 600
ypos 84
zpos 900
flags 128
action_general_opt 1 0
action_shoot_general 1 3 0
action_shoot_target arenaturret2_aim
action_shoot_weapon arena_cannon

mesh prefabs\special\marker.x
pesel 1 0 80163
name arenaturret2_aim
xpos 600
ypos 84
zpos 810
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80164
name arenaturret3
xpos 600
ypos 74
zpos 900
flags 128
action_general_opt 1 0
action_shoot_general 1 3 0
action_shoot_target arenaturret3_aim
action_shoot_weapon arena_cannon

mesh prefabs\special\marker.x
pesel 1 0 80165
name arenaturret3_aim
xpos 600
ypos 74
zpos 810
flags 128

mesh prefabs\special\marker.x
pesel 1 0 80166
name arenaturret4
xpos 611
ypos 94
zpos 896
flags 128
action_general_opt 1 0
action_shoot_general 1 3 0
action_shoot_target arenaturret4_aim
action_shoot_weapon arena_cannon

mesh prefabs\special\marker.x
pesel 1 0 80167
name arenaturret4_aim
xpos 611
ypos 94
zpos 806
flags 128

; The characters' path generator: its graph covers the arena floor.
mesh prefabs\special\generator_sciezek.x
pesel 1 0 80170
name arena_paths
ypos 40
flags 128
path_generation 1 96 32 1536 2000

; A rocket turret in the south-east corner: each "action arenarocket" fires one rocket of
; "rlauncher" at the floor below its aim marker, where it bursts, 800 east of the start.
mesh prefabs\special\marker.x
pesel 1 0 80171
name arenarocket
xpos 800
ypos 90
zpos -1000
flags 128
action_general_opt 1 0
action_shoot_general 1 1 0
action_shoot_target arenarocket_aim
action_shoot_weapon rlauncher

mesh prefabs\special\marker.x
pesel 1 0 80172
name arenarocket_aim
xpos 800
ypos -10
zpos -850
flags 128
