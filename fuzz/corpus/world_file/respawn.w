; A respawner with two characters and a final action, and a blinking light.
mesh meshes\box.x
name guard
xpos 10
action_general_opt 1 0
action_respawn_character_name soldier
action_respawn_params 2 2
action_respawn_character_action_after_last_respawn after

mesh meshes\box.x
name after
action_general_opt 1 0

light
name lamp
blinking1 1 0 0 2 0 1 0
