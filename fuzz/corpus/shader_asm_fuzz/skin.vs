vs.1.1
; skin
mul r0, v2.zyxw, c0.wwww
mov a0.x, r0.x
m4x3 r1.xyz, v0, c[a0.x + 24]
mov r1.w, c0.x
m4x4 oPos, r1, c2
lit r2, v1
expp r3, v1.x
logp r4, v1.y
frc r5.xy, v1
mov oT0, r2
mov oFog.x, r3.y
