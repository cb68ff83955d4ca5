mesh meshes\box.x
name keypad
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 7
action_mini_game_parameter 99
action_mini_game_param2 9x
action_mini_game_run_after_success nowhere

mesh meshes\box.x
name cables
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 2
action_mini_game_parameter -5

mesh meshes\box.x
name box
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 0
action_mini_game_parameter 12

mesh meshes\box.x
name unknown
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type -3
