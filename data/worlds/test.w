; Demo world: a yard with a door, a crate, a lift, a lamp, a spot light and a dark corner.
; World keys come first: fog and ambient lines close any open object.
use_sky_light 1
sky_light_direction 50 30
sky_light_color 16777215
sky_light_power 1.2
sky_light_projector 512 2048 3000 0.26
fog 8421504 6000 800 1
global_ambient_light 3158064
farz 12000
lensflare_script scripts\lensflare\sun.txt
lens_flare_direction 50 30
sky_mesh models\sky\sky.x
bloom_params 4 0.5
ambient_occlusion_depth 12
ambient_occlusion_intensity 1.5
player_data_main_hero 0

mesh models\demo\yard.x
pesel 1 0 1
name yard
flags 13
object_light_control_params 1 0
object_light_control2_light 0 lamp1
object_light_control2_light 1 spot1
object_light_control2_light 2 shadow_pocket

mesh prefabs\special\marker.x
pesel 1 0 2
name game_start_point
ypos 60
zpos -400
flags 128

mesh prefabs\special\marker.x
pesel 1 0 3
name level_start
flags 128
action_general_opt 1 0
action_general_2 0 1
action_add_new_objective OBJ01
action_give_action_to___mesh door_switch
action_push_object crate_kicked
action_push_obj_force 300

mesh prefabs\special\marker.x
pesel 1 0 4
name guard1
xpos 600
zpos 400
flags 128
action_general_opt 1 0
action_general_2 0 1
action_respawn_character_name guard
action_respawn_can_throw_grenades 1
action_respawn_params 0 1
action_respawn_character_phase0 stoi
action_respawn_character_phase1 stoi

mesh models\demo\door.x
pesel 1 0 5
name door1
xpos 256
rotation_angles 0 90 0
action_general_opt 1 1
action_door 1 1 80 80 5
action_2door_enemy_can_open_this_door 1
action_sounds_activate sounds\objects\door_open.wav
action_sounds_range 600
action_default_set door_open
action_give_action_to___mesh guard1

mesh prefabs\special\marker.x
pesel 1 0 7
name door_switch
xpos 200
ypos 40
flags 128
action_general_opt 1 1
action_give_action_to___mesh door1
action_give_action_to___delay 1.5

mesh prefabs\props\crate.x
pesel 1 0 6
name crate1
ypos 16
flag2 536870912
rigid_body_physics_general 1 8.0 1
death_params_1 1 0 0 0 0 1 1 1 1 0 10
death_params_SetWhenDead crate1_dead
sound_for_mesh 500 sounds\ambient\hum.wav

mesh prefabs\special\marker.x
pesel 1 0 15
name radio1
xpos -200
ypos 40
flags 128
action_general_opt 1 1
action_radio_radio demo_radio

mesh models\demo\lift.x
pesel 1 0 8
name lift1
xpos 900
bezier_moving_____start_node_name lift_a
bezier_moving_____params0 0 1 0 0 0 0 1
bezier_moving_____params1 0 1
action_general_opt 1 1
action_start_moving_on_different_bezier lift_a

mesh prefabs\special\marker.x
pesel 1 0 12
name yard_zone
xpos -200
zpos 200
flags 128
action_general_opt 1 1
action_general_2 1 1
action_default_set yard_entered

mesh prefabs\props\crate.x
pesel 1 0 13
name platform1
xpos -400
ypos 16
sector_idx 2
action_general_opt 1 1
action_moving 0 1 0 40 120
sound_for_mesh 400 sounds\ambient\hum.wav

mesh prefabs\props\crate.x
pesel 1 0 14
name crate2
xpos -400
ypos 48
sector_idx 2
link_by_socket 1 platform1 top

mesh models\demo\wall.x
pesel 1 0 23002
name wall1
zpos 300

mesh prefabs\props\crate.x
pesel 1 0 23003
name hidden_box
ypos 16
zpos 400

mesh models\demo\sign.x
pesel 1 0 23004
name neon_sign
ypos 110
zpos 290

mesh models\demo\fence.x
pesel 1 0 23005
name fence1
xpos -300
ypos 48
zpos 150

mesh models\demo\stain.x
pesel 1 0 23006
name oil_stain
xpos 120
ypos 1
zpos -150

; Segment queries: a pane that sight passes through, a ladder that shots pass
; through, a crate that reacts to being looked at, a sign of two textures.
mesh models\demo\pane.x
pesel 1 0 24001
name glass_pane
xpos -100
zpos 250
flags 13
flag2 4096

mesh models\demo\ladder.x
pesel 1 0 24002
name ladder1
xpos 500
zpos 700
action_general_opt 1 1
action_ladder 1

mesh prefabs\props\crate.x
pesel 1 0 24003
name look_crate
xpos -560
ypos 16
zpos 640
action_general_opt 1 1
action_action_on_look 1
action_default_set crate_seen

mesh models\demo\notice_board.x
pesel 1 0 24004
name notice_board
xpos -500
zpos 600

mesh prefabs\special\visibility_blocker.x
pesel 1 0 9
xpos -600
scaling_axis 4 4 1

light
pesel 1 0 10
name lamp1
ypos 240
range 700
diffuse 1 1 1
flags 29
blinking1 1 0.5 0 2 0 1 0.2

projector
pesel 1 0 11
name spot1
xpos -300
ypos 300
rotation_angles 60 0 0
cone 45
range 800
texture_for_projector projector_grid.tga
shadow_map_size 256
flags 29

skinmesh models\guard\guard.x
pesel 1 0 22001
name guard_demo
xpos 150
zpos 100
object_light_control_params 1 0
object_light_control2_light 0 lamp1

; A negative light: a pocket of darkness in a corner of the yard.
light
pesel 1 0 30001
name shadow_pocket
xpos -400
ypos 40
zpos 400
range 250
power -0.5
flags 1

; A stone wall in the lamp's light, its blocks raised by a displace map (DrawDisplace).
mesh models\demo\relief_wall.x
pesel 1 0 31501
name relief_wall
xpos -300
zpos -300
object_light_control_params 1 0
object_light_control2_light 0 lamp1

; Loose props: bodies fall, bounce and sleep (boxes, a stack, a barrel, a ball).
mesh prefabs\props\crate.x
pesel 1 0 27001
name crate_drop
xpos 300
ypos 48
zpos 300
rigid_body_physics_general 1 8.0 1

mesh prefabs\props\crate.x
pesel 1 0 27002
name stack_low
xpos 400
ypos 16
zpos -300
rigid_body_physics_general 1 8.0 1

mesh prefabs\props\crate.x
pesel 1 0 27003
name stack_mid
xpos 400
ypos 48
zpos -300
rigid_body_physics_general 1 8.0 1

mesh prefabs\props\crate.x
pesel 1 0 27004
name stack_top
xpos 404
ypos 80
zpos -300
rigid_body_physics_general 1 8.0 1

mesh prefabs\props\crate.x
pesel 1 0 27005
name barrel1
xpos 200
ypos 16
zpos -300
rigid_body_physics_general 2 12.0 1

mesh prefabs\props\crate.x
pesel 1 0 27006
name ball1
xpos 100
ypos 16
zpos -300
rigid_body_physics_general 3 4.0 1

mesh prefabs\props\crate.x
pesel 1 0 27007
name crate_kicked
xpos 300
ypos 200
zpos -100
rigid_body_physics_general 1 8.0 1

mesh prefabs\props\crate.x
pesel 1 0 27008
name crate_clutter
xpos 500
ypos 16
zpos 300
rigid_body_physics_general 1 8.0 1
rigid_body_physics_not_important 1

; A lamp hanging on a joint under a hook.
mesh prefabs\props\crate.x
pesel 1 0 27009
name lamp_hook
xpos -300
ypos 400
zpos -300

mesh prefabs\props\lamp.x
pesel 1 0 27010
name hanging_lamp
xpos -300
ypos 372
zpos -300
rigid_body_physics_general 1 4.0 1
rigid_body_physics_joint_general 1 1.0
rigid_body_physics_joint_my_socket joint_top
rigid_body_physics_joint_to_object lamp_hook
rigid_body_physics_joint_object_socket joint_bottom

; The hero's obstacle course behind the start camera: steps of 18 and 24, ramps of 30 and
; 50 degrees, a low ceiling, a thin wall, a corner, a hurting and a killing slab, a step of 10.
mesh models\demo\step18.x
pesel 1 0 26001
name step18
xpos -900
zpos -940

mesh models\demo\step24.x
pesel 1 0 26002
name step24
xpos -780
zpos -940

mesh models\demo\ramp30.x
pesel 1 0 26003
name ramp30
xpos -660
zpos -940

mesh models\demo\ramp50.x
pesel 1 0 26004
name ramp50
xpos -540
zpos -940

mesh models\demo\low_ceiling.x
pesel 1 0 26005
name low_ceiling
xpos -420
zpos -940

mesh models\demo\thin_wall.x
pesel 1 0 26006
name thin_wall
xpos -300
zpos -940

mesh models\demo\corner.x
pesel 1 0 26007
name corner
xpos -180
zpos -940

mesh models\demo\spikes.x
pesel 1 0 26008
name spikes
xpos -60
zpos -940
flag2 67108864

mesh models\demo\lava.x
pesel 1 0 26009
name lava
xpos 60
zpos -940
flag2 4194304

mesh models\demo\step10.x
pesel 1 0 26010
name step10
xpos 180
zpos -940

; A gate behind the start: two wall pieces with a doorway between them, and a laser
; mine whose beam crosses the doorway from the west piece to the east one.
mesh models\demo\wall.x
pesel 1 0 33001
name gate_west
xpos 400
zpos -650

mesh models\demo\wall.x
pesel 1 0 33002
name gate_east
xpos 800
zpos -650

mesh prefabs\props\mine.x
pesel 1 0 33003
name gate_mine
xpos 536
ypos 24
zpos -650
rotation_angles 0 90 0
land_mine 1

; World effects: a lawn on the yard's tiles at its far end (their texture grows grass),
; and behind the start a window that breaks into shards bouncing on the floor, and rain.
mesh prefabs\special\marker.x
pesel 1 0 34001
name grass
xpos -480
ypos 50
zpos 880
scaling_axis 960 200 240
flags 128

mesh models\demo\pane.x
pesel 1 0 34002
name window1
xpos 300
zpos -900
flags 13
death_params_1 1 0 0 0 0 1 1 1 1 0 10
death_params_pane_crash_on 1
death_params_pane_crash_params 1 1 0 2.0 1.0 1.8 1.0 0.2

mesh prefabs\special\marker.x
pesel 1 0 34003
name Rain
flags 128

; Sunlight: a terrace lit by the sky alone (it lists no lights, and nothing collides
; with it), with a static crate on it; the static lamp hook and the hanging lamp above
; lay their sun shadows on it, through the static and the detailed sky slots.
mesh models\demo\yard.x
pesel 1 0 29001
name sun_terrace
xpos -100
ypos 1
zpos 60
flags 9
scaling_axis 0.12 0.1 0.12

mesh prefabs\props\crate.x
pesel 1 0 29002
name sun_crate
xpos -100
ypos 17
zpos 140

; A black-and-white corner: walking into it greys the picture but for its crate.
mesh prefabs\props\crate.x
pesel 1 0 32001
name bw_crate
xpos -650
ypos 16
zpos -650

mesh prefabs\special\marker.x
pesel 1 0 32002
name bw_corner
xpos -600
zpos -600
flags 128
action_general_opt 1 1
action_general_2 1 1
action_player_move_and_view_turn_on_bw_postprocess 1
action_player_move_and_view_add_object_to_bw_postprocess bw_crate

; A pool at the yard's east corner that mirrors the world above it (the object named
; water sets the mirror's height), and beside it a strip of drifting lava.
mesh models\demo\pool.x
pesel 1 0 31001
name water
xpos 800
ypos 2
zpos 800

mesh models\demo\magma_strip.x
pesel 1 0 31002
name magma_strip
xpos 800
ypos 1
zpos 560

; Game flow west of the start: walking into the first zone saves a checkpoint, into the
; second ends the game (the end-game picture and the credits).
mesh prefabs\special\marker.x
pesel 1 0 90000
name checkpoint1
xpos -850
zpos -460
flags 128
action_general_opt 1 1
action_general_2 1 1
action_checkpoint_checkpoint 1

mesh prefabs\special\marker.x
pesel 1 0 90001
name endgame1
xpos -850
zpos -340
flags 128
action_general_opt 1 1
action_general_2 1 1
action_end_game 1
; Walking up to the guard starts his dialogue; its end opens door1.
mesh prefabs\special\marker.x
pesel 1 0 91003
name guard_talk_zone
xpos 600
ypos 40
zpos 250
scaling_axis 40 20 40
flags 128
action_general_opt 1 1
action_general_2 1 1
action_start_dialogue0 demo_talk
action_start_dialogue_actor0 guard1
; The puzzle corner: one owner of each mini-game type; solving one runs <name>_won,
; leaving it unsolved <name>_lost, each setting the variable of its name.

mesh models\demo\puzzles\puzzle_box.x
pesel 1 0 100000
name tilebox1
xpos 50
ypos 40
zpos 650
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 0
action_mini_game_parameter 3
action_mini_game_run_after_success tilebox1_won
action_mini_game_run_after_no_success tilebox1_lost

mesh prefabs\special\marker.x
pesel 1 0 100001
name tilebox1_won
xpos 50
ypos -40
zpos 650
action_general_opt 1 0
action_default_set tilebox1_won

mesh prefabs\special\marker.x
pesel 1 0 100002
name tilebox1_lost
xpos 50
ypos -40
zpos 650
action_general_opt 1 0
action_default_set tilebox1_lost

mesh models\demo\puzzles\padlock.x
pesel 1 0 100003
name padlock1
xpos 150
ypos 40
zpos 650
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 1
action_mini_game_parameter 3
action_mini_game_run_after_success padlock1_won
action_mini_game_run_after_no_success padlock1_lost
action_mini_game_param2 527

mesh prefabs\special\marker.x
pesel 1 0 100004
name padlock1_won
xpos 150
ypos -40
zpos 650
action_general_opt 1 0
action_default_set padlock1_won

mesh prefabs\special\marker.x
pesel 1 0 100005
name padlock1_lost
xpos 150
ypos -40
zpos 650
action_general_opt 1 0
action_default_set padlock1_lost

mesh models\demo\puzzles\handcuffs.x
pesel 1 0 100006
name handcuffs1
xpos 250
ypos 40
zpos 650
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 9
action_mini_game_parameter 3
action_mini_game_run_after_success handcuffs1_won
action_mini_game_run_after_no_success handcuffs1_lost
action_mini_game_param2 123

mesh prefabs\special\marker.x
pesel 1 0 100007
name handcuffs1_won
xpos 250
ypos -40
zpos 650
action_general_opt 1 0
action_default_set handcuffs1_won

mesh prefabs\special\marker.x
pesel 1 0 100008
name handcuffs1_lost
xpos 250
ypos -40
zpos 650
action_general_opt 1 0
action_default_set handcuffs1_lost

mesh models\demo\puzzles\temple.x
pesel 1 0 100009
name temple1
xpos 350
ypos 10
zpos 650
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 4
action_mini_game_parameter 3
action_mini_game_run_after_success temple1_won
action_mini_game_run_after_no_success temple1_lost
action_mini_game_param2 445

mesh prefabs\special\marker.x
pesel 1 0 100010
name temple1_won
xpos 350
ypos -40
zpos 650
action_general_opt 1 0
action_default_set temple1_won

mesh prefabs\special\marker.x
pesel 1 0 100011
name temple1_lost
xpos 350
ypos -40
zpos 650
action_general_opt 1 0
action_default_set temple1_lost

mesh models\demo\puzzles\cables.x
pesel 1 0 100012
name cables1
xpos 50
ypos 40
zpos 780
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 2
action_mini_game_parameter 4
action_mini_game_run_after_success cables1_won
action_mini_game_run_after_no_success cables1_lost

mesh prefabs\special\marker.x
pesel 1 0 100013
name cables1_won
xpos 50
ypos -40
zpos 780
action_general_opt 1 0
action_default_set cables1_won

mesh prefabs\special\marker.x
pesel 1 0 100014
name cables1_lost
xpos 50
ypos -40
zpos 780
action_general_opt 1 0
action_default_set cables1_lost

mesh models\demo\puzzles\cables.x
pesel 1 0 100015
name cables2
xpos 150
ypos 40
zpos 780
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 3
action_mini_game_parameter 4
action_mini_game_run_after_success cables2_won
action_mini_game_run_after_no_success cables2_lost

mesh prefabs\special\marker.x
pesel 1 0 100016
name cables2_won
xpos 150
ypos -40
zpos 780
action_general_opt 1 0
action_default_set cables2_won

mesh prefabs\special\marker.x
pesel 1 0 100017
name cables2_lost
xpos 150
ypos -40
zpos 780
action_general_opt 1 0
action_default_set cables2_lost

mesh models\demo\puzzles\keypad.x
pesel 1 0 100018
name keypad1
xpos 250
ypos 40
zpos 780
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 7
action_mini_game_parameter 4
action_mini_game_run_after_success keypad1_won
action_mini_game_run_after_no_success keypad1_lost
action_mini_game_param2 1234

mesh prefabs\special\marker.x
pesel 1 0 100019
name keypad1_won
xpos 250
ypos -40
zpos 780
action_general_opt 1 0
action_default_set keypad1_won

mesh prefabs\special\marker.x
pesel 1 0 100020
name keypad1_lost
xpos 250
ypos -40
zpos 780
action_general_opt 1 0
action_default_set keypad1_lost

mesh models\demo\puzzles\brake_lever.x
pesel 1 0 100021
name lever1
xpos 350
ypos 30
zpos 780
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 8
action_mini_game_parameter 3
action_mini_game_run_after_success lever1_won
action_mini_game_run_after_no_success lever1_lost

mesh prefabs\special\marker.x
pesel 1 0 100022
name lever1_won
xpos 350
ypos -40
zpos 780
action_general_opt 1 0
action_default_set lever1_won

mesh prefabs\special\marker.x
pesel 1 0 100023
name lever1_lost
xpos 350
ypos -40
zpos 780
action_general_opt 1 0
action_default_set lever1_lost

mesh models\demo\puzzles\laptop.x
pesel 1 0 100024
name laptop1
xpos 50
ypos 40
zpos 910
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 10
action_mini_game_parameter 3
action_mini_game_run_after_success laptop1_won
action_mini_game_run_after_no_success laptop1_lost

mesh prefabs\special\marker.x
pesel 1 0 100025
name laptop1_won
xpos 50
ypos -40
zpos 910
action_general_opt 1 0
action_default_set laptop1_won

mesh prefabs\special\marker.x
pesel 1 0 100026
name laptop1_lost
xpos 50
ypos -40
zpos 910
action_general_opt 1 0
action_default_set laptop1_lost

mesh models\demo\puzzles\brake_panel.x
pesel 1 0 100027
name panel1
xpos 150
ypos 30
zpos 910
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 11
action_mini_game_parameter 3
action_mini_game_run_after_success panel1_won
action_mini_game_run_after_no_success panel1_lost

mesh prefabs\special\marker.x
pesel 1 0 100028
name panel1_won
xpos 150
ypos -40
zpos 910
action_general_opt 1 0
action_default_set panel1_won

mesh prefabs\special\marker.x
pesel 1 0 100029
name panel1_lost
xpos 150
ypos -40
zpos 910
action_general_opt 1 0
action_default_set panel1_lost

mesh models\demo\puzzles\temple.x
pesel 1 0 100030
name temple2
xpos 250
ypos 10
zpos 910
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 5
action_mini_game_parameter 3
action_mini_game_run_after_success temple2_won
action_mini_game_run_after_no_success temple2_lost
action_mini_game_param2 107

mesh prefabs\special\marker.x
pesel 1 0 100031
name temple2_won
xpos 250
ypos -40
zpos 910
action_general_opt 1 0
action_default_set temple2_won

mesh prefabs\special\marker.x
pesel 1 0 100032
name temple2_lost
xpos 250
ypos -40
zpos 910
action_general_opt 1 0
action_default_set temple2_lost

mesh models\demo\puzzles\temple.x
pesel 1 0 100033
name temple3
xpos 350
ypos 10
zpos 910
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 6
action_mini_game_parameter 3
action_mini_game_run_after_success temple3_won
action_mini_game_run_after_no_success temple3_lost
action_mini_game_param2 713

mesh prefabs\special\marker.x
pesel 1 0 100034
name temple3_won
xpos 350
ypos -40
zpos 910
action_general_opt 1 0
action_default_set temple3_won

mesh prefabs\special\marker.x
pesel 1 0 100035
name temple3_lost
xpos 350
ypos -40
zpos 910
action_general_opt 1 0
action_default_set temple3_lost

; The shooting range's counter (the level script names it), between its two targets at
; the north wall: every bullet that hits a target sets range_hit, which the level script
; turns into a point of wynik_strzelnica (the counter's score).
mesh models\demo\puzzles\range_counter.x
pesel 1 0 100036
name range_counter
xpos 200
ypos 60
zpos 990

mesh prefabs\props\crate.x
pesel 1 0 100037
name range_target1
xpos 150
ypos 64
zpos 1005
scaling_axis 3 4 0.5
death_params_1 1 0 0 0 0 0 0 0 1 0 1000000
death_params_SetWhenHit range_hit

mesh prefabs\props\crate.x
pesel 1 0 100038
name range_target2
xpos 250
ypos 64
zpos 1005
scaling_axis 3 4 0.5
death_params_1 1 0 0 0 0 0 0 0 1 0 1000000
death_params_SetWhenHit range_hit

; Walking into the puzzle corner (a strip across its entrance) starts the heroes' talk
; hd_start, once.
mesh prefabs\special\marker.x
pesel 1 0 91004
name hd_start_zone
xpos 200
ypos 60
zpos 610
scaling_axis 100 20 5
flags 128
action_general_opt 1 1
action_general_2 1 1
action_start_hero_dialogue hd_start
; The hint trigger of the game flow area, 100 units across at the hero's height: walking
; in adds the hint IH20 (named with the keys of the sidestep commands) to the hero's list
; and opens the hint frame.
mesh prefabs\special\marker.x
pesel 1 0 90500
name hint_zone
xpos -850
ypos 60
zpos -200
scaling_axis 25 25 25
flags 128
action_general_opt 1 1
action_general_2 1 1
action_add_new_hint IH20
; The hero's stations beside the obstacle course: zones on the 18 step, behind the 24
; step and under the low ceiling (only a crouching hero passes through it); the 18 step
; starts a countdown of 5 s; a tall ladder to a metal landing 360 up, with a zone on it.
mesh prefabs\special\marker.x
pesel 1 0 70001
name hero_step18
xpos -900
ypos 78
zpos -940
scaling_axis 24 10 10
flags 128
action_general_opt 1 1
action_general_2 1 1
action_default_set step18_reached
action_countdown_turn_on 1
action_countdown_time_in_seconds 5
action_countdown_action_on_finish hero_countdown_end

mesh prefabs\special\marker.x
pesel 1 0 70002
name hero_countdown_end
xpos -900
ypos 40
zpos -860
flags 128
action_general_opt 1 0
action_default_set countdown_done

mesh prefabs\special\marker.x
pesel 1 0 70003
name hero_step24
xpos -780
ypos 84
zpos -960
scaling_axis 24 10 10
flags 128
action_general_opt 1 1
action_general_2 1 1
action_default_set step24_passed

mesh prefabs\special\marker.x
pesel 1 0 70004
name hero_ceiling
xpos -420
ypos 25
zpos -960
scaling_axis 24 7.5 10
flags 128
action_general_opt 1 1
action_general_2 1 1
action_default_set crouched_under_ceiling

mesh models\demo\ladder_tall.x
pesel 1 0 70005
name ladder2
xpos -540
ypos 200
zpos -700
action_general_opt 1 1
action_ladder 1

mesh models\demo\landing.x
pesel 1 0 70006
name landing
xpos -540
ypos 360
zpos -656

mesh prefabs\special\marker.x
pesel 1 0 70007
name hero_landing
xpos -540
ypos 419
zpos -670
scaling_axis 24 15 10
flags 128
action_general_opt 1 1
action_general_2 1 1
action_default_set landing_reached

; Item pick-ups west of the yard's middle: the pistol (taking it runs pistol_taken) and
; two hand grenades. Their meshes become items when the world starts.
mesh prefabs\pickup\pistol_drop.x
pesel 1 0 71000
name pistol_pickup
xpos -850
ypos 2
zpos 60
action_general_opt 1 0
action_after_pickup pistol_taken

mesh prefabs\special\marker.x
pesel 1 0 71001
name pistol_taken
xpos -850
ypos -40
zpos 60
action_general_opt 1 1
action_default_set pistol_taken
action_switch_to_combat_mode 1

mesh prefabs\pickup\m67_low.x
pesel 1 0 71002
name grenade_pickup1
xpos -760
ypos 3
zpos 40

mesh prefabs\pickup\m67_low.x
pesel 1 0 71003
name grenade_pickup2
xpos -760
ypos 3
zpos 110

mesh prefabs\props\crate.x
pesel 1 0 71100
name wcrate1
xpos -850
ypos 16
zpos 250
death_params_1 1 0 0 0 0 1 1 1 1 0 10
death_params_SetWhenDead wcrate1_dead

mesh prefabs\props\crate.x
pesel 1 0 71101
name wcrate2
xpos -780
ypos 16
zpos 200
death_params_1 1 0 0 0 0 1 1 1 1 0 10
death_params_SetWhenDead wcrate2_dead

mesh models\demo\wall.x
pesel 1 0 71102
name hole_wall
xpos -850
zpos 390
; Cover: a tall wall open at both ends, its marker on the north side facing south,
; and a low wall whose marker faces north. Entering either cover runs the hidden
; object named by its marker's action_after_herostick, which sets a variable.
mesh models\demo\wall.x
pesel 1 0 70100
name cover_tall_wall
xpos -770
zpos 620
scaling_axis 0.5 1 1

mesh prefabs\special\hero_stick.x
pesel 1 0 70101
name cover_tall
xpos -770
ypos 72
zpos 640
rotation_angles 0 180 0
scaling_axis 1 1.5 1
flags 8320
action_general_opt 1 0
action_after_herostick cover_tall_taken

mesh prefabs\special\marker.x
pesel 1 0 70102
name cover_tall_taken
xpos -770
ypos -100
zpos 640
flags 128
action_general_opt 1 0
action_general_2 0 0
action_default_set stick_tall_taken

mesh models\demo\wall.x
pesel 1 0 70103
name cover_low_wall
xpos -940
zpos 620
scaling_axis 0.5 0.4 1

mesh prefabs\special\hero_stick.x
pesel 1 0 70104
name cover_low
xpos -940
ypos 72
zpos 600
scaling_axis 1 1.5 1
flags 8320
action_general_opt 1 0
action_after_herostick cover_low_taken

mesh prefabs\special\marker.x
pesel 1 0 70105
name cover_low_taken
xpos -940
ypos -100
zpos 600
flags 128
action_general_opt 1 0
action_general_2 0 0
action_default_set stick_low_taken

; The civilian who calls security: "action civilian1" brings the worker, facing south;
; alarmed, it calls three guards of the security description to the post "post1".
mesh prefabs\special\marker.x
pesel 1 0 80200
name civilian1
xpos 930
zpos -450
rotation_angles 0 180 0
flags 128
action_general_opt 1 0
action_general_2 0 1
action_respawn_character_name worker
action_respawn_params 0 1
action_respawn_character_phase0 stoi
action_respawn_character_phase1 stoi
action_respawn_on_alert_action post1
action_respawn_enemy_type security
action_respawn_num_enemies 3

mesh prefabs\special\marker.x
pesel 1 0 80201
name post1
xpos 930
zpos -300
rotation_angles 0 180 0
flags 128

; Characters: the path generator (its graph covers most of the yard and reaches the
; cover markers), a metal plate that rings under steps, and a zone that sends guard1
; along the ground bezier guard_route over the plate to guard_run_target.
mesh prefabs\special\generator_sciezek.x
pesel 1 0 80000
name generator_sciezek
xpos 250
ypos 40
zpos 525
flags 128
path_generation 1 96 32 1536 2000

mesh models\demo\metal_plate.x
pesel 1 0 80001
name metal_plate
xpos 250
ypos 1
zpos 515

mesh prefabs\special\marker.x
pesel 1 0 80002
name guardrun
xpos 360
ypos 40
zpos 570
scaling_axis 12 20 12
flags 128
action_general_opt 1 0
action_general_2 1 1
action_character_name_runs_to guard1
action_character_runs_to_target guard_run_target
action_character_uses_bezier guard_route
action_character_set_phase_on_target nuda
action_character_runs_to_animation_name biegnie

mesh prefabs\special\marker.x
pesel 1 0 80003
name guard_run_target
xpos 130
ypos 40
zpos 590
flags 128
