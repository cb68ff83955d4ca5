; Action guards, step order, doors, deaths and explosions.
mesh meshes\box.x
name once
action_general_opt 1 1
action_general_2 0 1
action_add_new_hint HINT1
action_add_new_objective OBJ1
action_play_music music\a.ogg
action_default_set once_ran

mesh meshes\box.x
name timed
action_general_opt 1 1
action_next_run_after 5

mesh meshes\box.x
name ping
action_general_opt 1 0
action_give_action_to___mesh pong

mesh meshes\box.x
name pong
action_general_opt 1 0
action_give_action_to___mesh ping

mesh meshes\box.x
name door
action_general_opt 1 1
action_door 1 0 80 80 0

mesh meshes\box.x
name crate
xpos 100
death_params_1 1 0 0 0 1 1 1 1 1 0 10
death_params_DestroyObjectName lid
death_params_DestroyOtherPause 0.5
death_params_CreateMeshOnDeath meshes\box.x
death_params_created_mesh_name crate_broken
death_params_SetWhenDead crate_dead

mesh meshes\box.x
name lid
xpos 319
death_params_1 1 0 0 0 0 1 1 1 1 0 10

mesh meshes\box.x
name far
xpos 320
death_params_1 1 0 0 0 0 1 1 1 1 0 10
