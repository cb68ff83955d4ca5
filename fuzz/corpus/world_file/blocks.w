; Action and death blocks: switch lines, their order traps and the value forms.
mesh meshes\box.x
name early_keys
action_ifset lost_var
death_params_HitAnimName lost_anim
action_general_opt 1 1
action_ifset kept_var
death_params_1 1 0 1 0 1 1 0 1 0 1 25.5
death_params_HitAnimName kept_anim

mesh meshes\box.x
name switched_off
action_general_opt 1 1
action_ifset gone
action_general_opt 0 0
death_params_1 1
death_params_1 0

mesh meshes\box.x
name values
action_general_opt 1 0
action_voice_dozov first_voice
action_voice_hero0 second_voice
action_respawn_params 5.5 2.9
action_render_params_hide_sectors 3 17
action_render_params_hide_sectors 5 4294967295
action_render_params_show_sectors 32 5
action_render_params_show_sectors -1 5
action_camera_positioning 7 2 3 4 5 6 7 0
action_constant_shake_screen 1
action_constant_shake_params 1 2 3 4 5 6
action_short_shake_params 1 2 3 4 5 6 7 8
action_render_params_states 1 0 1 0 1 0 300 1
action_mini_game_type 4
action_door 1 0 95.5
death_params_1 1 0 0 0 0 0 0 0 0 0 3
death_params_2 9 1 9 0 1
death_params_6 1 1 0.5 0.25 0.125
death_params_teleport_objects_here_list 9 last
death_params_teleport_objects_here_list 10 beyond
death_params_pane_crash_on 1
death_params_pane_crash_params 7 0 1 2.5 3.5 4.5 5.5 6.5
death_params_pane_crash_parameters2 11 12
death_params_HitGroundAnimName ground_anim
death_params_remove_joints_when_dead 1
