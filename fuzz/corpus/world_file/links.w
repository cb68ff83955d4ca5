; Objects linked to a socket of another object.
; The crane's model has a socket "tip".
mesh meshes\crane.x
name crane
xpos 100
rotation_angles 0 90 0

mesh meshes\box.x
name hook
link_by_socket 1 crane tip
rotation_angles 0 0 30
action_general_opt 1 0
action_rotation 0 0 90 90

mesh meshes\box.x
name swing
xpos -3000
rotation_angles 0 0 30
action_general_opt 1 0
action_rotation 0 0 90 90

mesh meshes\box.x
name lantern
link_by_socket 1 crane tip
