; Floor lights and lights assigned by distance.
light
name lamp1
range 300

light
name lamp2
xpos 1000
range 100

light
name lamp3
xpos 900
range 10

mesh meshes\box.x
name floor
ambient_light_idx 3
fog_idx 2
object_light_control_params 1 1
object_light_control2_light 0 lamp1
object_light_control2_light 1 lamp2

mesh meshes\box.x
name crate
ypos 50
flag2 536870912

mesh meshes\box.x
name other_crate
xpos 300
flag2 536870912

skinmesh models\hero\hero.x
name hero

mesh meshes\box.x
name statue
xpos 900
