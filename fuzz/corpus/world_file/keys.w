; Object keys of every type, with the traps of the line rules.
MESH meshes\box.x
	pesel 4294967295 2147483648 7
   name   Box One   
ypos 20
xpos 10
xpos 30
zpos -5
rotation_angles 10 90 0
scaling_axis 2 3 4
flags 4294967295
flag2 2147483648
invisible_in_edytor 1
unknown_key 1 2 3
sound_for_mes_ifset before_sound
sound_for_mesh 500 sounds\hum.wav
sound_for_mes_ifset hum_on
land_mine 1
path_generation 1 96 32 1536 2000
ambient_light_idx -1
fog_idx 2
sector_idx 7
env_texture_idx 2
disappear_range 900
set_fx smoke_small
link_by_socket 1 parent_obj socket_a
mesh_light_control_light3 lost_lamp
mesh_light_control_params 1 0
mesh_light_control_light2 kept_lamp
mesh_light_control2_light 32 bad_lamp
rigid_body_physics_general 2 12.5 0
rigid_body_physics_joint_to_object ceiling
rigid_body_physics_disable_collision_with_list 3 wall
rigid_body_physics_disable_collision_with_list 25 wall
range 999

mesh x
scaling_axis 9 9 9
pesel 5 6 7

skinmesh models\hero\hero.x
name hero_model
skinmesh_sound_ifset early_var
skinmesh_sound_range_and_filename 300 sounds\step.wav
skinmesh_sound_ifset step_var
invisible_in_game 1
object_light_control_params 1 1
object_light_control2_light 31 last_slot

light
name lamp_a
power 3.5
range 450
diffuse 1 0.5 0.25
light_linear_scatter 1
scaling_axis 5 5 5
blinking1 1 0.5 0 2 0 1 0.2
fog 255 100 10 1
name renamed
pesel 9 9 9
skylight_color 3 123
skylight_color -1 123
skylight_color 2 456

projector
name spot
rotation_angles 60 0 0
cone 60
shadow_map_size 100
shadow_map_size 1024
texture_for_projector tex\grid.tga
projector_direction_width 256
ignore_calculating_player_visibility 1
surface_distance 2.5