; A trigger zone whose action deletes its own sector, and so the zone itself.
mesh meshes\box.x
name trap
sector_idx 5
action_general_opt 1 1
action_partner_can_use 1
action_general_2 1 0
action_render_params_delete_sector 5
action_default_set trap_fired
