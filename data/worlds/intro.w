; Intro world: the cut-scene "intro" plays over the yard's floor, then worlds\test.w starts.
; The level start sets start_intro; the level script starts the scene on the next frame.
global_ambient_light 6316128
farz 12000

mesh models\demo\yard.x
pesel 1 0 91000
name intro_floor
flags 13

mesh prefabs\special\marker.x
pesel 1 0 91001
name game_start_point
ypos 60
zpos -400
flags 128

mesh prefabs\special\marker.x
pesel 1 0 91002
name level_start
flags 128
action_general_opt 1 0
action_general_2 0 1
action_default_set start_intro
