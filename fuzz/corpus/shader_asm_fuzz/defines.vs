vs.1.1
#define M 2
#ifdef M
m4x4 oPos, v0, c[M]
#endif
/* c */ dst r0, v0, c1
mov oD0, r0
