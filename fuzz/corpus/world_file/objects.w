; Turrets, land mines, object sounds, copies and objects brought to a dying object.
mesh meshes\box.x
name gun
action_general_opt 1 0
action_shoot_general 1 3 0
action_shoot_target target
action_shoot_weapon rifle

mesh meshes\box.x
name gun_FastShot
xpos 500
action_general_opt 1 0
action_shoot_general 1 1 0
action_shoot_target target
action_shoot_weapon rifle

mesh meshes\box.x
name target
zpos 1000

; The mine's model has a socket "laser"; the dud's has none.
mesh meshes\mine.x
name mine
zpos -500
land_mine 1
death_params_1 1 0 0 0 0 0 0 0 0 0 10

mesh meshes\box.x
name dud
xpos -500
land_mine 1

mesh meshes\box.x
name wall
zpos -200

skinmesh models\hero\hero.x
name hero

mesh meshes\box.x
name hum
xpos 2000
sound_for_mesh 500 sounds\hum.wav

mesh meshes\box.x
name alarm
xpos 2600
sound_for_mesh 500 sounds\alarm.wav
sound_for_mes_ifset alarm_on

mesh meshes\crate.x
name crate
xpos 100
rotation_angles 0 90 0
set_fx sparks
blinking1 1 0 0 2 0 1 0
action_general_opt 1 0
action_moving 0 1 0 10 50
death_params_1 1 0 0 0 0 0 0 0 0 0 25
object_light_control_params 1 0
object_light_control2_light 0 lamp
sound_for_mesh 300 sounds\creak.wav

mesh meshes\box.x
name bomb
xpos 1000
zpos 1000
rotation_angles 0 45 0
death_params_1 1 0 0 0 0 0 0 0 0 0 10
death_params_teleport_objects_here_use 1
death_params_teleport_objects_here_list 0 crate
death_params_teleport_objects_here_list 1 ghost

mesh meshes\box.x
name bomb_copy
xpos 2000
zpos 1000
rotation_angles 0 -45 0
death_params_1 1 0 0 0 0 0 0 0 0 0 10
death_params_teleport_objects_here_use 1
death_params_teleport_objects_here_list 0 crate
death_params_teleport_objects_here_copy 1
death_params_physics_hit_teleported_objects_on 1
death_params_physics_hit_teleported_objects_hit_force 0 500 0
