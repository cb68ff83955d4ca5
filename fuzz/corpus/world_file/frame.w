; Trigger zones and sectors.
mesh meshes\box.x
name plate
action_general_opt 1 1
action_partner_can_use 1
action_general_2 1 0

skinmesh models\hero\hero.x
name field
xpos 1000
action_general_opt 1 1
action_general_2 1 0

mesh meshes\box.x
name hall
xpos 5000
sector_idx 3
death_params_1 1 0 0 0 0 0 0 0 0 0 10

light
name hall_lamp
xpos 5000
sector_idx 3

mesh meshes\box.x
name yard
xpos 6000
sector_idx 4

mesh meshes\box.x
name street
xpos 7000

mesh meshes\box.x
name switch
xpos 8000
action_general_opt 1 0
action_render_params_use_render_params 1
action_render_params_hide_sectors 0 3
