; One owner of each mini-game type with its success and failure targets; the
; targets set the variables <name>_won and <name>_lost.

mesh meshes\box.x
name box
xpos 0
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 0
action_mini_game_parameter 3
action_mini_game_run_after_success box_won
action_mini_game_run_after_no_success box_lost

mesh meshes\box.x
name box_won
xpos 0
zpos 500
action_general_opt 1 0
action_default_set box_won

mesh meshes\box.x
name box_lost
xpos 0
zpos 500
action_general_opt 1 0
action_default_set box_lost

mesh meshes\box.x
name padlock
xpos 100
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 1
action_mini_game_parameter 3
action_mini_game_run_after_success padlock_won
action_mini_game_run_after_no_success padlock_lost
action_mini_game_param2 000

mesh meshes\box.x
name padlock_won
xpos 100
zpos 500
action_general_opt 1 0
action_default_set padlock_won

mesh meshes\box.x
name padlock_lost
xpos 100
zpos 500
action_general_opt 1 0
action_default_set padlock_lost

mesh meshes\box.x
name lock
xpos 200
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 1
action_mini_game_parameter 3
action_mini_game_run_after_success lock_won
action_mini_game_run_after_no_success lock_lost
action_mini_game_param2 527

mesh meshes\box.x
name lock_won
xpos 200
zpos 500
action_general_opt 1 0
action_default_set lock_won

mesh meshes\box.x
name lock_lost
xpos 200
zpos 500
action_general_opt 1 0
action_default_set lock_lost

mesh meshes\box.x
name cuffs
xpos 300
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 9
action_mini_game_parameter 3
action_mini_game_run_after_success cuffs_won
action_mini_game_run_after_no_success cuffs_lost
action_mini_game_param2 123

mesh meshes\box.x
name cuffs_won
xpos 300
zpos 500
action_general_opt 1 0
action_default_set cuffs_won

mesh meshes\box.x
name cuffs_lost
xpos 300
zpos 500
action_general_opt 1 0
action_default_set cuffs_lost

mesh meshes\box.x
name temple
xpos 400
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 4
action_mini_game_parameter 3
action_mini_game_run_after_success temple_won
action_mini_game_run_after_no_success temple_lost
action_mini_game_param2 444

mesh meshes\box.x
name temple_won
xpos 400
zpos 500
action_general_opt 1 0
action_default_set temple_won

mesh meshes\box.x
name temple_lost
xpos 400
zpos 500
action_general_opt 1 0
action_default_set temple_lost

mesh meshes\box.x
name temple5
xpos 500
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 5
action_mini_game_parameter 3
action_mini_game_run_after_success temple5_won
action_mini_game_run_after_no_success temple5_lost
action_mini_game_param2 123

mesh meshes\box.x
name temple5_won
xpos 500
zpos 500
action_general_opt 1 0
action_default_set temple5_won

mesh meshes\box.x
name temple5_lost
xpos 500
zpos 500
action_general_opt 1 0
action_default_set temple5_lost

mesh meshes\box.x
name temple6
xpos 600
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 6
action_mini_game_parameter 3
action_mini_game_run_after_success temple6_won
action_mini_game_run_after_no_success temple6_lost
action_mini_game_param2 123

mesh meshes\box.x
name temple6_won
xpos 600
zpos 500
action_general_opt 1 0
action_default_set temple6_won

mesh meshes\box.x
name temple6_lost
xpos 600
zpos 500
action_general_opt 1 0
action_default_set temple6_lost

mesh meshes\box.x
name cable
xpos 700
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 2
action_mini_game_parameter 4
action_mini_game_run_after_success cable_won
action_mini_game_run_after_no_success cable_lost

mesh meshes\box.x
name cable_won
xpos 700
zpos 500
action_general_opt 1 0
action_default_set cable_won

mesh meshes\box.x
name cable_lost
xpos 700
zpos 500
action_general_opt 1 0
action_default_set cable_lost

mesh meshes\box.x
name cable2
xpos 800
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 3
action_mini_game_parameter 4
action_mini_game_run_after_success cable2_won
action_mini_game_run_after_no_success cable2_lost

mesh meshes\box.x
name cable2_won
xpos 800
zpos 500
action_general_opt 1 0
action_default_set cable2_won

mesh meshes\box.x
name cable2_lost
xpos 800
zpos 500
action_general_opt 1 0
action_default_set cable2_lost

mesh meshes\box.x
name keypad
xpos 900
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 7
action_mini_game_parameter 4
action_mini_game_run_after_success keypad_won
action_mini_game_run_after_no_success keypad_lost
action_mini_game_param2 1234

mesh meshes\box.x
name keypad_won
xpos 900
zpos 500
action_general_opt 1 0
action_default_set keypad_won

mesh meshes\box.x
name keypad_lost
xpos 900
zpos 500
action_general_opt 1 0
action_default_set keypad_lost

mesh meshes\box.x
name lever
xpos 1000
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 8
action_mini_game_parameter 3
action_mini_game_run_after_success lever_won
action_mini_game_run_after_no_success lever_lost

mesh meshes\box.x
name lever_won
xpos 1000
zpos 500
action_general_opt 1 0
action_default_set lever_won

mesh meshes\box.x
name lever_lost
xpos 1000
zpos 500
action_general_opt 1 0
action_default_set lever_lost

mesh meshes\box.x
name laptop
xpos 1100
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 10
action_mini_game_parameter 3
action_mini_game_run_after_success laptop_won
action_mini_game_run_after_no_success laptop_lost

mesh meshes\box.x
name laptop_won
xpos 1100
zpos 500
action_general_opt 1 0
action_default_set laptop_won

mesh meshes\box.x
name laptop_lost
xpos 1100
zpos 500
action_general_opt 1 0
action_default_set laptop_lost

mesh meshes\box.x
name panel
xpos 1200
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 11
action_mini_game_parameter 3
action_mini_game_run_after_success panel_won
action_mini_game_run_after_no_success panel_lost

mesh meshes\box.x
name panel_won
xpos 1200
zpos 500
action_general_opt 1 0
action_default_set panel_won

mesh meshes\box.x
name panel_lost
xpos 1200
zpos 500
action_general_opt 1 0
action_default_set panel_lost

mesh meshes\box.x
name odd
xpos 1300
action_general_opt 1 1
action_mini_game_on 1
action_mini_game_type 12
action_mini_game_parameter 3
action_mini_game_run_after_success odd_won
action_mini_game_run_after_no_success odd_lost

mesh meshes\box.x
name odd_won
xpos 1300
zpos 500
action_general_opt 1 0
action_default_set odd_won

mesh meshes\box.x
name odd_lost
xpos 1300
zpos 500
action_general_opt 1 0
action_default_set odd_lost
